/*
 * Keeps a camera's parameters as an ordered list of name/value pairs and answers CGI requests
 * against that list. CgiStore builds the list from fixed defaults, then the wireless defaults when
 * the camera has that feature, then the camera config. It serves lookups, replacements and prefix
 * listings by linear scan. RunCgi splits a request target into script and query, routes the site
 * survey, and rejects any other script than the camera's dialect with 404. It turns list and
 * update actions into a CgiResult while changing the store, and PercentDecode serves the query
 * parsing of both actions.
 */
#include "tools/camsim/cgi_store.h"

#include <charconv>

#include "tools/camsim/wireless.h"

namespace seekmark::camsim {

namespace {

// The parameters of a camera fresh from the factory, as far as the client reads them.
const std::vector<std::pair<std::string, std::string>>& Defaults() {
    // Built once on first call and shared; the constructor copies the vector into params_, so one
    // store's changes never reach another store.
    static const std::vector<std::pair<std::string, std::string>> defaults = {
        {"Network.Bonjour.Enabled", "yes"},      {"Properties.Firmware.Version", "5.2.0"},
        {"Image.I0.Appearance1.Enabled", "yes"}, {"Image.I0.Appearance2.Enabled", "yes"},
        {"Image.I0.Appearance3.Enabled", "yes"}, {"Image.I0.Appearance4.Enabled", "no"},
        {"Image.I0.Appearance5.Enabled", "no"},  {"Image.I0.Appearance6.Enabled", "no"},
        {"Image.I0.Appearance7.Enabled", "no"},  {"Image.I0.Appearance8.Enabled", "no"},
        {"Image.I0.Appearance9.Enabled", "no"},
    };
    return defaults;
}

// The value of `key` in a query "a=1&b=2", decoded; empty when absent.
std::string QueryValue(std::string_view query, std::string_view key) {
    // Items are walked left to right and the first matching name returns, so "group=a&group=b"
    // yields "a". Only the value is decoded; the key is compared as it came. An item with no '='
    // yields an empty string, the same as absence.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        const auto eq = item.find('=');
        if (item.substr(0, eq) == key)
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecode(item.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

} // namespace

// A config parameter whose name is already present replaces the value in place and keeps its
// position, while a new name is appended. Removals run last, so a name that is both set and
// omitted ends up absent.
CgiStore::CgiStore(const CameraConfig& camera) : params_(Defaults()) {
    if (camera.wireless)
        for (auto& parameter : WirelessDefaults(camera))
            params_.push_back(std::move(parameter));
    for (const auto& [name, value] : camera.params)
        Set(name, value);
    for (const std::string& omitted : camera.omitted_params)
        std::erase_if(params_, [&](const auto& parameter) { return parameter.first == omitted; });
}

// Only the first entry with this name is changed; appending keeps earlier entries in their listing
// order.
void CgiStore::Set(std::string_view name, std::string_view value) {
    for (auto& [n, v] : params_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    params_.emplace_back(std::string(name), std::string(value));
}

// The pointer points into params_, so a later Set that appends can invalidate it through vector
// reallocation.
const std::string* CgiStore::Find(std::string_view name) const {
    for (const auto& [n, v] : params_)
        if (n == name)
            return &v;
    return nullptr;
}

std::string CgiStore::List(std::string_view group) const {
    std::string text;
    for (const auto& [name, value] : params_) {
        // The group is a prefix of the name's text, not a whole number of its parts: the group
        // Network.Interface lists Network.InterfaceSelectMode too, as the cameras do.
        if (std::string_view(name).starts_with(group))
            text.append(name).append("=").append(value).append("\r\n");
    }
    return text;
}

std::string_view CgiScript(const CameraConfig& camera) {
    // InfoGeneration 4 gets "/config.cgi"; every other generation gets "/param.cgi".
    return camera.InfoGeneration() == 4 ? "/config.cgi" : "/param.cgi";
}

CgiResult RunCgi(const CameraConfig& camera, CgiStore& store, std::string_view target) {
    CgiResult result;
    const auto question = target.find('?');
    const auto script = target.substr(0, question);
    const auto query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    // The site survey: the same script in both dialects, on cameras with the wireless feature.
    if (script == kSurveyScript && camera.wireless &&
        query.substr(0, query.find('&')) == kSurveyAction) {
        result.action = "get_ap_info";
        result.body = SurveyReply(camera);
        return result;
    }
    // Checked after the survey, so the survey is answered in either dialect. Any other script, the
    // other dialect's included, gets 404.
    if (script != CgiScript(camera)) {
        result.status = 404;
        result.body = "Error: not found\r\n";
        return result;
    }

    // The action is the query's first item; an update's pairs follow it directly.
    const auto first = query.substr(0, query.find('&'));
    // The action must be exactly the first item: "group=x&action=list" falls through to the 400
    // reply.
    if (first == "action=list") {
        result.action = "list";
        result.group = QueryValue(query, "group");
        result.body = store.List(result.group);
        // A missing or empty group, or one that prefixes no name, gets an error text but keeps
        // status 200.
        if (result.group.empty() || result.body.empty())
            result.body = "Error: unknown group " + result.group + "\r\n";
        return result;
    }
    if (first == "action=update") {
        result.action = "update";
        // rest starts at the '&' after the action, e.g. "&a=1&b=2" for "action=update&a=1&b=2".
        // Each pass drops the leading '&', takes the item up to the next '&', and keeps that '&'
        // for the next pass. A trailing or doubled '&' therefore gives an empty item, which is
        // skipped.
        std::string_view rest = query.substr(first.size());
        while (!rest.empty()) {
            rest.remove_prefix(1); // the '&'
            const auto amp = rest.find('&');
            const auto item = rest.substr(0, amp);
            rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp);
            if (item.empty())
                continue;
            const auto eq = item.find('=');
            // Name and value are decoded only after splitting, so an encoded "%26" or "%3D" cannot
            // split an item. raw keeps the undecoded value for the journal.
            const std::string name = PercentDecode(item.substr(0, eq));
            const std::string raw =
                eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
            const std::string value = PercentDecode(raw);
            // A camera changes only parameters it has.
            const bool known = store.Find(name) != nullptr;
            result.items.push_back({name, raw, value, known});
            if (!known) {
                result.unknown.push_back(name);
                continue;
            }
            // A repeated name is applied in order, so the last value wins, while items and updated
            // record each occurrence.
            store.Set(name, value);
            result.updated.emplace_back(name, value);
        }
        // The reply starts with OK even when some names were unknown; each unknown name adds an
        // error line after it, and the status stays 200.
        result.body = "OK\r\n";
        for (const auto& name : result.unknown)
            result.body += "Error: unknown parameter " + name + "\r\n";
        return result;
    }
    result.status = 400;
    result.body = "Error: unknown action\r\n";
    return result;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // Two characters must follow the '%', so a "%4" at the end stays as text. from_chars must
        // consume both, so "%4g" fails and is copied character by character, while "a%20b" becomes
        // "a b".
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto [ptr, ec] =
                std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (ec == std::errc() && ptr == text.data() + i + 3) {
                // Any byte value is accepted, so "%00" puts a NUL into the result.
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace seekmark::camsim
