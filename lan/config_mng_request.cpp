/*
 * Builds the ConfigMng form post and decides whether an input can go out at all. SentAccount picks
 * the name and password placed in usr and paswd, so the refusal checks exactly the values the
 * request will carry. ConfigMngRefusal builds the whole request to measure it, so callers ask it
 * first and build only for accepted input.
 */
#include "lan/config_mng_request.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/message_text.h"
#include "camhttp/base64.h"

namespace seekmark {

namespace {

struct Account {
    std::string_view name;
    std::string_view password;
};

// The usr and paswd values the request carries.
Account SentAccount(const ConfigMngInput& input) {
    // When changing the password, the new name and password travel as usr and paswd. The
    // Authorization item still uses the current account.
    if (input.changePassword)
        return {input.newName, input.newPassword};
    return {input.userName, input.password};
}

// Names the characters of `value` that the camera's form decoding would change or split on, in
// a fixed order, each once: "'&', blank". Empty when there are none.
std::string FormSpecialCharacters(std::string_view value) {
    return NameCharacters(value, "&+%=;# ");
}

} // namespace

std::optional<std::string> ConfigMngRefusal(const ConfigMngInput& input) {
    const Account account = SentAccount(input);
    const std::string_view nameField = input.changePassword ? "new user name" : "user name";
    const std::string_view passwordField = input.changePassword ? "new password" : "password";
    // The name is checked before the password. Only the first field holding such characters is
    // named in the message.
    const std::pair<std::string_view, std::string_view> values[] = {
        {nameField, account.name}, {passwordField, account.password}};
    for (const auto& [field, value] : values) {
        const std::string found = FormSpecialCharacters(value);
        if (!found.empty())
            return "The " + std::string(field) + " holds characters this camera cannot take (" +
                   found + "). Use one without &, +, %, =, ;, #, blanks and control characters.";
    }
    // The length is checked only once the characters pass. A request of exactly
    // kConfigMngRequestLimit bytes is refused too, since the text must stay below the camera's
    // buffer.
    if (BuildConfigMngRequest(input).size() >= kConfigMngRequestLimit)
        return "The user name and passwords are too long to be sent to this camera: the request "
               "must stay under " +
               std::to_string(kConfigMngRequestLimit) + " bytes.";
    return std::nullopt;
}

std::string BuildConfigMngRequest(const ConfigMngInput& input) {
    // Authorization is always Base64 of the current "user:password", whether or not a new account
    // is sent.
    std::string credentials = input.userName;
    credentials.append(":").append(input.password);

    // The header block is empty: no Host or Content-Length line, and the body follows the blank
    // line directly.
    std::string text = "POST /goform/ConfigMng HTTP/1.1\r\n\r\n";
    text.append("Authorization=").append(Base64EncodeBytes(credentials));
    // For a fixed address the items go in the order IPAddr, Gateway, Netmask, DNS1, DNS2. DHCP
    // sends none of them.
    if (input.staticIp) {
        text.append("&IPType=1");
        text.append("&IPAddr=").append(FormatIpv4(input.ip));
        text.append("&Gateway=").append(FormatIpv4(input.gateway));
        text.append("&Netmask=").append(FormatIpv4(input.mask));
        text.append("&DNS1=").append(FormatIpv4(input.dns1));
        text.append("&DNS2=").append(FormatIpv4(input.dns2));
    } else {
        text.append("&IPType=0");
    }
    // Only networkType 2 adds NetStatus. Any other value sends nothing for it.
    if (input.networkType == 2)
        text.append("&NetStatus=1");
    const Account account = SentAccount(input);
    text.append("&usr=").append(account.name);
    text.append("&paswd=").append(account.password);
    text.append("&Submit=Submit\r\n");
    return text;
}

} // namespace seekmark
