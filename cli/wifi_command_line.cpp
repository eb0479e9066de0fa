/*
 * Builds the --help paragraph for the Wi-Fi batch as one string: fixed prose on the plan format
 * and the run, then the lines OptionLines gives, then a closing sentence about keys.
 */
#include "cli/wifi_command_line.h"

#include "cli/command_options.h"

namespace seekmark {

std::string WifiUsageText() {
    // OptionLines is given kForWifiApply and the kForList | kForApply mask, and its text is
    // spliced between the prose and the last sentence, so each piece has to end in its own line
    // break.
    return "--wifi-apply puts the cameras a plan names on Wi-Fi: CSV with the header\n"
           "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode, optionally followed by\n"
           "bssid,wep_index,wpa_method,cipher, or a JSON array of objects with those keys; mac\n"
           "is the camera's wired MAC address, security none, wep or wpa, mode dhcp or static,\n"
           "interface_mode auto (wired is refused, as by the window). It searches, reads each\n"
           "camera's site survey and wireless settings and refuses, with the reason, a camera\n"
           "that does not see the network or sees it with another security; sends each other\n"
           "camera one update (what the plan does not name goes back as the camera reported\n"
           "it), waits 35 s once for all of them to join (unplug their LAN cables then),\n"
           "searches again and reports each camera as done (on Wi-Fi at its address), not\n"
           "taken, refused, not found or sent, not confirmed. It takes --json, --csv,\n"
           "--timeout, --interface, --dry-run, --user, --password-file, and:\n" +
           OptionLines(kForWifiApply, kForList | kForApply) +
           "Keys are never taken from the command line; the report never shows them.\n";
}

} // namespace seekmark
