// The site survey reply, the camera's current wireless settings, and the form rules that follow
// a read or a picked survey row.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/fixed_text.h"
#include "discovery/device_table.h"
#include "wireless/survey_parser.h"
#include "wireless/wireless_settings.h"

namespace seekmark {
namespace {

using namespace std::string_literals;

// A complete header block ending in its blank line. Reading starts at the first MAC:, so the
// header lines are never taken as survey lines.
constexpr const char* kHttpHead =
    "HTTP/1.1 200 OK\r\nServer: cam\r\nContent-Type: text/plain\r\n\r\n";

// Builds one network in the eight-line layout, each line ending in CRLF. Only the MAC, SSID,
// encryption, WPA method and cipher mode vary, and an empty method or cipher still keeps its
// labelled line.
std::string EightLineNetwork(const std::string& mac, const std::string& ssid,
                             const std::string& encryption, const std::string& method,
                             const std::string& cipher) {
    return "MAC:" + mac + "\r\nSSID:" + ssid + "\r\nMODE:Infrastructure\r\nCHANNEL:6\r\n" +
           "ENCRYPTION:" + encryption + "\r\nSIGNAL:78\r\nWPAMETHOD:" + method +
           "\r\nCIPHERMODE:" + cipher + "\r\n";
}

// Builds one network in the six-line layout, with bare LF endings and no WPAMETHOD or CIPHERMODE
// lines.
std::string SixLineNetwork(const std::string& mac, const std::string& ssid) {
    return "MAC:" + mac + "\nSSID:" + ssid +
           "\nMODE:Ad-Hoc\nCHANNEL:11\nENCRYPTION:Off\nSIGNAL:40\n";
}

// Rows come out in the order the networks appear, one field per line of the group. An empty WPA
// method or cipher mode reads as an empty string.
TEST(SurveyParser, EightLineNetworksInReplyOrder) {
    const std::string reply =
        kHttpHead + EightLineNetwork("00:11:22:33:44:55", "HomeNet", "WPA2-PSK", "WPA2", "AES") +
        EightLineNetwork("66:77:88:99:AA:BB", "Cafe", "WEP", "", "");
    const auto rows = ParseSurvey(reply);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bssid, "00:11:22:33:44:55");
    EXPECT_EQ(rows[0].ssid, "HomeNet");
    EXPECT_EQ(rows[0].mode, "Infrastructure");
    EXPECT_EQ(rows[0].channel, "6");
    EXPECT_EQ(rows[0].encryption, "WPA2-PSK");
    EXPECT_EQ(rows[0].signal, "78");
    EXPECT_EQ(rows[0].wpaMethod, "WPA2");
    EXPECT_EQ(rows[0].cipherMode, "AES");
    EXPECT_EQ(rows[1].bssid, "66:77:88:99:AA:BB");
    EXPECT_EQ(rows[1].ssid, "Cafe");
    EXPECT_EQ(rows[1].encryption, "WEP");
    EXPECT_EQ(rows[1].wpaMethod, "");
    EXPECT_EQ(rows[1].cipherMode, "");
}

// The number of lines per network is fixed once, from the first network, and the lines are then
// cut into groups of that size. A trailing group with fewer lines is dropped, and fewer lines than
// one full group give no rows.
TEST(SurveyParser, GroupSizeAndLeftOverLines) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<std::string> bssids;
    };
    // Two six-line networks, twelve lines in all.
    const std::string six = SixLineNetwork("AA", "one") + SixLineNetwork("BB", "two");
    // In the blank-line case the second group starts at the blank line, so its BSSID is empty, and
    // BB's SIGNAL line is left over and dropped.
    const Case cases[] = {
        {"no MAC: at all", kHttpHead + "SSID:x\r\nMODE:y\r\n"s, {}},
        {"empty reply", "", {}},
        {"13 lines in 6-line groups: the 13th is ignored", six + "MAC:CC\n", {"AA", "BB"}},
        {"5 lines make no network", "MAC:AA\nSSID:a\nMODE:b\nCHANNEL:1\nENCRYPTION:Off\n", {}},
        // The group size comes from the first network's labels: the word in a name, anywhere,
        // does not make 8-line groups of a 6-line survey.
        {"WPAMETHOD inside an SSID",
         SixLineNetwork("AA", "WPAMETHOD") + SixLineNetwork("BB", "x"),
         {"AA", "BB"}},
        {"WPAMETHOD: as a later network's name",
         SixLineNetwork("AA", "a") + SixLineNetwork("BB", "WPAMETHOD:x") +
             SixLineNetwork("CC", "c"),
         {"AA", "BB", "CC"}},
        {"WPAMETHOD only in the headers", "X-Note: WPAMETHOD\r\n\r\n" + six, {"AA", "BB"}},
        // The first network's seventh line labelled WPAMETHOD: 8-line groups, an empty method too.
        {"8 lines with an empty method",
         EightLineNetwork("AA", "a", "Off", "", "") + EightLineNetwork("BB", "b", "Off", "", ""),
         {"AA", "BB"}},
        {"8 lines and an incomplete last group",
         EightLineNetwork("AA", "a", "Off", "", "") + "MAC:BB\r\nSSID:b\r\nMODE:x\r\n",
         {"AA"}},
        {"the label in lower case is no label",
         SixLineNetwork("AA", "a") + "wpamethod:x\n",
         {"AA"}},
        // Reading starts at "MAC:" itself, even in the middle of a line.
        {"MAC: in the middle of a line",
         "list: MAC:AA\nSSID:a\nMODE:b\nCHANNEL:1\nENC\nSIG\n",
         {"AA"}},
        // Blank lines are lines: here they shift the second group.
        {"blank line counts",
         SixLineNetwork("AA", "a") + "\n" + SixLineNetwork("BB", "b"),
         {"AA", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the BSSIDs are compared, which is enough to show where each group starts.
        std::vector<std::string> bssids;
        for (const SurveyRow& row : ParseSurvey(c.reply))
            bssids.push_back(row.bssid);
        EXPECT_EQ(bssids, c.bssids);
    }
}

// A reply that filled its buffer may have been cut anywhere: a last line without its line end
// is then no value to keep (the hidden cipher mode would go to the camera cut short), and its
// network is left out. A reply that ended by itself keeps such a line.
TEST(SurveyParser, CutLastLineDropsItsNetwork) {
    // mayBeCut says whether the reply filled its buffer; ciphers lists the cipher mode of every
    // row kept.
    struct Case {
        const char* name;
        std::string tail; // after one complete 8-line network "AA"
        bool mayBeCut;
        std::vector<std::string> ciphers;
    };
    // Network BB up to its WPA method line. Each case's tail supplies, or cuts, the CIPHERMODE
    // line that completes its eight lines.
    const std::string second = "MAC:BB\r\nSSID:b\r\nMODE:Infrastructure\r\nCHANNEL:1\r\n"
                               "ENCRYPTION:WPA2-PSK\r\nSIGNAL:5\r\nWPAMETHOD:WPA2PSK\r\n";
    // A lone CR already ends the last line, so TKIP survives a cut between CR and LF. A cut
    // anywhere before the line end drops BB and leaves only AA's AES.
    const Case cases[] = {
        {"cut inside the cipher mode", second + "CIPHERMODE:AE", true, {"AES"}},
        {"cut right after the label", second + "CIPHERMODE:", true, {"AES"}},
        {"cut between CR and LF", second + "CIPHERMODE:TKIP\r", true, {"AES", "TKIP"}},
        {"full to the last line end", second + "CIPHERMODE:TKIP\r\n", true, {"AES", "TKIP"}},
        {"ended by the camera without a line end",
         second + "CIPHERMODE:TKIP",
         false,
         {"AES", "TKIP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply =
            kHttpHead + EightLineNetwork("AA", "a", "WPA2-PSK", "WPA2PSK", "AES") + c.tail;
        std::vector<std::string> ciphers;
        // The second argument passes each case's cut flag.
        for (const SurveyRow& row : ParseSurvey(reply, c.mayBeCut))
            ciphers.push_back(row.cipherMode);
        EXPECT_EQ(ciphers, c.ciphers);
    }
}

// Each line is read by dropping as many leading characters as its label has, then keeping at most
// a fixed number after that: 20 for the MAC and mode, 32 for the SSID, and 10 for encryption and
// WPA method. The label text itself is never checked, so eleven x's, the length of CIPHERMODE:,
// leave AES. The seventh line starts with WPAMETHOD, which makes this an eight-line group, and the
// one-argument call keeps the last line although it has no line end.
TEST(SurveyParser, FixedDropsAndCaps) {
    const std::string reply = "MAC:" + std::string(25, 'M') + "\r\n" +  // kept 20
                              "SSID:" + std::string(40, 'S') + "\r\n" + // kept 32
                              "MODE:" + std::string(25, 'O') + "\r\n" + // kept 20
                              "CHANNEL:" + "\r\n" +                     // nothing after the drop
                              "ENCRYPTION:WPA2-PSK-TKIP-AES\r\n" +      // kept 10
                              "SIG\r\n" +                               // shorter than its drop
                              "WPAMETHOD:WPA-PSK/WPA2-PSK\r\n" +        // kept 10
                              "xxxxxxxxxxxAES";                         // labels are not read
    const auto rows = ParseSurvey(reply);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].bssid, std::string(20, 'M'));
    EXPECT_EQ(rows[0].ssid, std::string(32, 'S'));
    EXPECT_EQ(rows[0].mode, std::string(20, 'O'));
    // CHANNEL: is exactly its label, leaving nothing. SIG is shorter than the seven characters of
    // SIGNAL:, which also gives an empty value rather than dropping the row.
    EXPECT_EQ(rows[0].channel, "");
    EXPECT_EQ(rows[0].encryption, "WPA2-PSK-T");
    EXPECT_EQ(rows[0].signal, "");
    EXPECT_EQ(rows[0].wpaMethod, "WPA-PSK/WP");
    EXPECT_EQ(rows[0].cipherMode, "AES");
}

// The same six-line network is rebuilt with LF, CR and CRLF endings and must give the same row
// each time.
TEST(SurveyParser, EveryLineEndReadsAlike) {
    const std::string crlf =
        "MAC:AA\r\nSSID:net\r\nMODE:Infrastructure\r\nCHANNEL:6\r\nENCRYPTION:Off\r\nSIGNAL:9\r\n";
    for (const std::string& ending : {"\n"s, "\r"s, "\r\n"s}) {
        std::string reply;
        for (char ch : crlf) {
            // Dropping each CR and replacing each LF with the chosen ending turns the CRLF
            // template into one uniform ending.
            if (ch == '\r')
                continue;
            reply += ch == '\n' ? ending : std::string(1, ch);
        }
        const auto rows = ParseSurvey(reply);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].ssid, "net");
        EXPECT_EQ(rows[0].signal, "9");
    }
}

// The WEP keys from the reply go into the device record's four slots, and every other value goes
// into the form.
TEST(WirelessSettingsReply, ReadsEveryKeyOfATypicalReply) {
    const std::string reply = std::string(kHttpHead) +
                              "Network.Wireless.ESSID=Home Net & Co\r\n"
                              "Network.Wireless.BSSID=00:11:22:33:44:55\r\n"
                              "Network.Wireless.Mode=ad-hoc\r\n"
                              "Network.Wireless.Channel=11\r\n"
                              "Network.Wireless.SecurityMode=wep\r\n"
                              "Network.Wireless.W0.SecurityMode=TKIP\r\n"
                              "Network.Wireless.WEP.Authentication=open\r\n"
                              "Network.Wireless.WEP.ActiveKey=3\r\n"
                              "Network.Wireless.WEP.Key1=0123456789\r\n"
                              "Network.Wireless.WEP.Key2=abcde\r\n"
                              "Network.Wireless.WEP.Key3=0123456789abcdef0123456789\r\n"
                              "Network.Wireless.WEP.Key4=\r\n"
                              "Network.Wireless.W0.Key=my \"wpa\" key\r\n"
                              "Network.Wireless.W0.Method=WPA2\r\n"
                              "Network.Wireless.Unknown=1\r\n";
    WirelessForm form;
    form.cipherMode = "CCMP";
    form.bssidTyped = true;
    DeviceRecord device{};
    // The reply's empty Key4 value must overwrite this old text rather than be skipped.
    SetFieldText(device.WepKey4, "old");
    ApplyWirelessSettingsReply(reply, form, device);

    EXPECT_EQ(form.ssid, "Home Net & Co");
    EXPECT_EQ(form.bssid, "00:11:22:33:44:55");
    EXPECT_FALSE(form.bssidTyped);
    EXPECT_EQ(form.mode, kModeAdhoc);
    EXPECT_EQ(form.channel, 11);
    EXPECT_EQ(form.security, kSecurityWep);
    EXPECT_EQ(form.wpaMode, kWpaModeTkip);
    EXPECT_EQ(form.auth, kAuthOpen);
    // ActiveKey is one-based in the reply and zero-based in the form: 3 becomes 2.
    EXPECT_EQ(form.defaultKey, 2);
    EXPECT_EQ(FieldText(device.WepKey1), "0123456789");
    EXPECT_EQ(FieldText(device.WepKey2), "abcde");
    EXPECT_EQ(FieldText(device.WepKey3), "0123456789abcdef0123456789");
    EXPECT_EQ(FieldText(device.WepKey4), "");
    EXPECT_EQ(form.wpa, "my \"wpa\" key");
    EXPECT_EQ(form.wpaMethod, "WPA2");
    EXPECT_EQ(form.cipherMode, "CCMP") << "the settings never fill the cipher mode";
    EXPECT_EQ(form.key, "") << "the key field is filled from the stored key by the caller";
    // Active key 3: the key field shows the third stored key.
    EXPECT_EQ(StoredWepKey(device, form.defaultKey), "0123456789abcdef0123456789");
}

// Each line sets one int field of a fresh form, chosen through a member pointer, and matching is
// exact and case-sensitive. Mode is 1 only for ad-hoc and 0 otherwise, even when empty. Security
// is 0 for none, 1 for wep and 2 for anything else. WPA mode is 1 only for TKIP, and auth is 0
// only for open. Only channel and active key can leave the field at -1.
TEST(WirelessSettingsReply, ChoiceValuesExactAndCaseSensitive) {
    struct Case {
        const char* name;
        std::string line;
        int WirelessForm::*field;
        int expected; // -1: the list keeps its (empty) selection
    };
    // Channel takes auto as 0 and a plain decimal 0 to 14 as itself. A blank, a sign, an overflow,
    // 15 or an empty value leaves -1. Active key maps 1 to 4 onto 0 to 3 and leaves -1 for
    // anything else.
    const Case cases[] = {
        {"mode ad-hoc", "Network.Wireless.Mode=ad-hoc", &WirelessForm::mode, 1},
        {"mode in capitals", "Network.Wireless.Mode=AD-HOC", &WirelessForm::mode, 0},
        {"mode managed", "Network.Wireless.Mode=managed", &WirelessForm::mode, 0},
        {"mode empty", "Network.Wireless.Mode=", &WirelessForm::mode, 0},
        {"channel auto", "Network.Wireless.Channel=auto", &WirelessForm::channel, 0},
        {"channel 6", "Network.Wireless.Channel=6", &WirelessForm::channel, 6},
        {"channel 14", "Network.Wireless.Channel=14", &WirelessForm::channel, 14},
        {"channel 0", "Network.Wireless.Channel=0", &WirelessForm::channel, 0},
        {"channel 15 is beyond the list", "Network.Wireless.Channel=15", &WirelessForm::channel,
         -1},
        {"channel AUTO is no number", "Network.Wireless.Channel=AUTO", &WirelessForm::channel, -1},
        {"channel with a blank", "Network.Wireless.Channel= 6", &WirelessForm::channel, -1},
        {"channel negative", "Network.Wireless.Channel=-1", &WirelessForm::channel, -1},
        {"channel huge", "Network.Wireless.Channel=99999999999999999999", &WirelessForm::channel,
         -1},
        {"channel empty", "Network.Wireless.Channel=", &WirelessForm::channel, -1},
        {"security none", "Network.Wireless.SecurityMode=none", &WirelessForm::security, 0},
        {"security wep", "Network.Wireless.SecurityMode=wep", &WirelessForm::security, 1},
        {"security WEP in capitals", "Network.Wireless.SecurityMode=WEP", &WirelessForm::security,
         2},
        {"security wpa2", "Network.Wireless.SecurityMode=wpa2-psk", &WirelessForm::security, 2},
        {"WPA mode TKIP", "Network.Wireless.W0.SecurityMode=TKIP", &WirelessForm::wpaMode, 1},
        {"WPA mode AES", "Network.Wireless.W0.SecurityMode=AES", &WirelessForm::wpaMode, 0},
        {"WPA mode tkip", "Network.Wireless.W0.SecurityMode=tkip", &WirelessForm::wpaMode, 0},
        {"auth open", "Network.Wireless.WEP.Authentication=open", &WirelessForm::auth, 0},
        {"auth shared", "Network.Wireless.WEP.Authentication=shared", &WirelessForm::auth, 1},
        {"auth Open", "Network.Wireless.WEP.Authentication=Open", &WirelessForm::auth, 1},
        {"active key 1", "Network.Wireless.WEP.ActiveKey=1", &WirelessForm::defaultKey, 0},
        {"active key 4", "Network.Wireless.WEP.ActiveKey=4", &WirelessForm::defaultKey, 3},
        {"active key 0", "Network.Wireless.WEP.ActiveKey=0", &WirelessForm::defaultKey, -1},
        {"active key 5", "Network.Wireless.WEP.ActiveKey=5", &WirelessForm::defaultKey, -1},
        {"active key x", "Network.Wireless.WEP.ActiveKey=x", &WirelessForm::defaultKey, -1},
        // The W0 key is not the plain security mode key: "SecurityMode=" does not follow
        // "Network.Wireless." there.
        {"W0 line leaves security", "Network.Wireless.W0.SecurityMode=none",
         &WirelessForm::security, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirelessForm form;
        DeviceRecord device{};
        // The line end is appended so that each value forms a complete line.
        ApplyWirelessSettingsReply(c.line + "\r\n", form, device);
        // .* applies the case's member pointer to the form, so one check serves every field.
        EXPECT_EQ(form.*c.field, c.expected);
    }
}

// Overlong values are cut: SSID and BSSID at 32 characters, the WPA key at 64 and the method at
// 10. WEP keys are cut at 26, the room a slot has before its terminator.
TEST(WirelessSettingsReply, TextCapsAndWepKeySlots) {
    const std::string reply = "Network.Wireless.ESSID=" + std::string(40, 's') + "\n" +
                              "Network.Wireless.BSSID=" + std::string(40, 'b') + "\n" +
                              "Network.Wireless.W0.Key=" + std::string(70, 'k') + "\n" +
                              "Network.Wireless.W0.Method=WPA2PSKLONGER\n" +
                              "Network.Wireless.WEP.Key1=" + std::string(30, '1') + "\n" +
                              "Network.Wireless.WEP.Key2=" + std::string(26, '2') + "\n";
    WirelessForm form;
    DeviceRecord device{};
    // Filling slot 1 with x first shows that the terminator at index 26 is written by the reply,
    // not left over from zero-initialisation.
    std::memset(device.WepKey1, 'x', sizeof device.WepKey1);
    ApplyWirelessSettingsReply(reply, form, device);
    EXPECT_EQ(form.ssid, std::string(32, 's'));
    EXPECT_EQ(form.bssid, std::string(32, 'b'));
    EXPECT_EQ(form.wpa, std::string(64, 'k'));
    EXPECT_EQ(form.wpaMethod, "WPA2PSKLON");
    // A slot holds 26 characters and its terminator.
    EXPECT_EQ(FieldText(device.WepKey1), std::string(26, '1'));
    EXPECT_EQ(device.WepKey1[26], '\0');
    EXPECT_EQ(FieldText(device.WepKey2), std::string(26, '2'));
    EXPECT_EQ(device.WepKey2[26], '\0');
}

// Each line is first checked for ESSID, then matched against one ordered list of keys, of which
// only the first found takes effect. A key is found wherever it sits on the line, and its value
// runs to the line end. In the second case Mode comes before Channel in that list, so mode reads
// the empty value as 0 and channel stays untouched. A later line replaces an earlier one only when
// its value reads.
TEST(WirelessSettingsReply, OneDecisionPerLineAndLaterLinesWin) {
    struct Case {
        const char* name;
        std::string reply;
        std::string ssid, bssid;
        int mode, channel;
    };
    const Case cases[] = {
        // The SSID is read on its own first; one further key then decides.
        {"SSID and BSSID on one line", "Network.Wireless.ESSID=Network.Wireless.BSSID=x\n",
         "Network.Wireless.BSSID=x", "x", -1, -1},
        {"the first key of the list decides", "Network.Wireless.Channel=Network.Wireless.Mode=\n",
         "", "", 0, -1},
        {"later line wins", "Network.Wireless.Channel=6\nNetwork.Wireless.Channel=9\n", "", "", -1,
         9},
        {"an unreadable later channel keeps the earlier",
         "Network.Wireless.Channel=6\nNetwork.Wireless.Channel=abc\n", "", "", -1, 6},
        {"lone CR line ends", "Network.Wireless.Mode=ad-hoc\rNetwork.Wireless.Channel=3\r", "", "",
         1, 3},
        {"nothing before Network", "HTTP/1.1 200 OK\r\n\r\nNo settings here\r\n", "", "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirelessForm form;
        DeviceRecord device{};
        ApplyWirelessSettingsReply(c.reply, form, device);
        EXPECT_EQ(form.ssid, c.ssid);
        EXPECT_EQ(form.bssid, c.bssid);
        EXPECT_EQ(form.mode, c.mode);
        EXPECT_EQ(form.channel, c.channel);
    }
}

// No selection yields no value at all. None turns off the WEP key, the WPA key and the hint. WEP
// and WPA each turn on their own key field, plus a hint text giving the lengths
// ValidateWirelessKey accepts.
TEST(WirelessForm, SecurityModeControlsAndHints) {
    EXPECT_FALSE(SecurityControlsFor(-1).has_value()) << "no selection changes nothing";

    const auto none = SecurityControlsFor(kSecurityNone).value();
    EXPECT_FALSE(none.wep || none.wpa || none.hint);

    const auto wep = SecurityControlsFor(kSecurityWep).value();
    EXPECT_TRUE(wep.wep && wep.hint);
    EXPECT_FALSE(wep.wpa);
    EXPECT_EQ(wep.hintText, "(HEX: 10 or 26 Digits; ASCII: 5 or 13 Digits)");

    const auto wpa = SecurityControlsFor(kSecurityWpa).value();
    EXPECT_TRUE(wpa.wpa && wpa.hint);
    EXPECT_FALSE(wpa.wep);
    EXPECT_EQ(wpa.hintText, "(ASCII: 8~63 Digits; HEX: 64 Digits)");
}

// Infrastructure forces the channel to auto and returns false. Ad-hoc and no selection leave
// channel 6 in place and return true.
TEST(WirelessForm, NetworkTypeRuleLocksTheChannelForInfrastructure) {
    struct Case {
        int mode;
        int channelAfter;
        bool enabled;
    };
    const Case cases[] = {
        {kModeInfrastructure, kChannelAuto, false}, {kModeAdhoc, 6, true}, {-1, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WirelessForm form;
        form.mode = c.mode;
        form.channel = 6;
        EXPECT_EQ(ApplyNetworkTypeRule(form), c.enabled);
        EXPECT_EQ(form.channel, c.channelAfter);
    }
}

// A picked row copies BSSID, SSID, WPA method and cipher mode verbatim and clears bssidTyped. Mode
// is Infrastructure only for that exact text, and Ad-hoc for anything else. Security is none only
// for Off in that case, WEP for WEP, and WPA otherwise, even when empty. The row's channel is
// never copied: Infrastructure sets auto, and Ad-hoc keeps the form's 9.
TEST(WirelessForm, PickingASurveyRow) {
    struct Case {
        const char* name;
        SurveyRow row;
        int mode, security, channel;
    };
    const Case cases[] = {
        {"infrastructure WPA from an 8-line survey",
         {"00:11:22:33:44:55", "Home", "Infrastructure", "6", "WPA2-PSK", "80", "WPA2", "AES"},
         kModeInfrastructure,
         kSecurityWpa,
         kChannelAuto},
        {"ad-hoc WEP keeps the channel",
         {"AA", "Cafe", "Ad-Hoc", "11", "WEP", "40", "", ""},
         kModeAdhoc,
         kSecurityWep,
         9},
        {"mode text in other case is Adhoc",
         {"AA", "x", "infrastructure", "1", "Off", "1", "", ""},
         kModeAdhoc,
         kSecurityNone,
         9},
        {"encryption off in lower case is WPA",
         {"AA", "x", "Infrastructure", "1", "off", "1", "", ""},
         kModeInfrastructure,
         kSecurityWpa,
         kChannelAuto},
        {"empty encryption is WPA",
         {"AA", "x", "", "", "", "", "", ""},
         kModeAdhoc,
         kSecurityWpa,
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WirelessForm form;
        // Every field the row must not touch gets a distinct value first, so any overwrite would
        // show.
        form.channel = 9;
        form.key = "kept-key";
        form.wpa = "kept-wpa";
        form.auth = kAuthShared;
        form.wpaMode = kWpaModeTkip;
        form.defaultKey = 2;
        form.wpaMethod = "OLD";
        form.cipherMode = "OLD";
        form.bssidTyped = true;
        ApplySurveyRow(c.row, form);
        EXPECT_EQ(form.bssid, c.row.bssid);
        EXPECT_EQ(form.ssid, c.row.ssid);
        EXPECT_FALSE(form.bssidTyped);
        EXPECT_EQ(form.mode, c.mode);
        EXPECT_EQ(form.security, c.security);
        EXPECT_EQ(form.channel, c.channel);
        // Rows from a 6-line survey empty the hidden carriers.
        EXPECT_EQ(form.wpaMethod, c.row.wpaMethod);
        EXPECT_EQ(form.cipherMode, c.row.cipherMode);
        // Keys, authentication, WPA mode and default key are not taken from a row.
        EXPECT_EQ(form.key, "kept-key");
        EXPECT_EQ(form.wpa, "kept-wpa");
        EXPECT_EQ(form.auth, kAuthShared);
        EXPECT_EQ(form.wpaMode, kWpaModeTkip);
        EXPECT_EQ(form.defaultKey, 2);
    }
}

// Indexes 0 to 3 read slots 1 to 4. Any other index, here -1 and 4, falls back to slot 1.
TEST(WirelessForm, StoredWepKeyOfTheDefaultKeyIndex) {
    DeviceRecord device{};
    SetFieldText(device.WepKey1, "key-one");
    SetFieldText(device.WepKey2, "key-two");
    SetFieldText(device.WepKey3, "key-three");
    SetFieldText(device.WepKey4, std::string(26, '4')); // a full slot up to its terminator
    const std::pair<int, std::string> cases[] = {
        {-1, "key-one"},           {0, "key-one"}, {1, "key-two"}, {2, "key-three"},
        {3, std::string(26, '4')}, {4, "key-one"}};
    for (const auto& [index, key] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(StoredWepKey(device, index), key);
    }
}

} // namespace
} // namespace seekmark
