#pragma once
// The camera's named parameters and the CGI that lists and updates them. Pure: no I/O.
//
// A parameter's name is a dotted path beginning with its group ("Network.Bonjour.Enabled"). A
// list request names a subtree or a single parameter; an update request sets parameters the
// camera has. Each camera speaks one dialect, "/config.cgi" or "/param.cgi", and answers the
// other with 404 as a real camera of the other generation would.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/camsim/camera_config.h"

namespace seekmark::camsim {

class CgiStore {
public:
    // The defaults every camera has, then the config's parameters in order.
    explicit CgiStore(const CameraConfig& camera);

    // Replaces the value of `name`, or adds the parameter at the end.
    void Set(std::string_view name, std::string_view value);
    const std::string* Find(std::string_view name) const;
    // "name=value\r\n" for each parameter whose name begins with `group`, in store order.
    std::string List(std::string_view group) const;

    const std::vector<std::pair<std::string, std::string>>& Parameters() const { return params_; }

private:
    std::vector<std::pair<std::string, std::string>> params_;
};

// What a CGI request did, for the reply and the journal.
struct CgiResult {
    int status = 200;
    std::string body;
    std::string action; // "list", "update", "get_ap_info" (the survey) or empty
    std::string group;  // of a list request
    std::vector<std::pair<std::string, std::string>> updated; // of an update request
    std::vector<std::string> unknown;                         // names an update did not have
    // Every item of an update in order, the unknown ones and repeated names included.
    struct Item {
        std::string name;  // decoded
        std::string raw;   // the value as it came
        std::string value; // decoded
        bool known = false;
    };
    std::vector<Item> items;
};

// The script the camera answers: "/config.cgi" for InfoVersion 4, "/param.cgi" otherwise. A
// camera with the wireless feature also answers the site survey (wireless.h).
std::string_view CgiScript(const CameraConfig& camera);

// Runs the request target (path and query) against the store.
CgiResult RunCgi(const CameraConfig& camera, CgiStore& store, std::string_view target);

// %XX decoded; anything else, '+' included, stays as it is. A malformed escape is kept as text.
std::string PercentDecode(std::string_view text);

} // namespace seekmark::camsim
