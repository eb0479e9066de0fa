/*
 * Turns the two ways of changing a camera's LAN settings, a LAN set datagram and the ConfigMng
 * form post, into one LanChange and applies it to a CameraConfig. The datagram goes through
 * DecodeLanSetPacket, LanSetRefusal and LanChangeOf. The form goes through DecodeForm and
 * ReadConfigMng, which checks the form and builds the change in one pass. Both use AddressRefusal,
 * where an empty string means allowed, and ApplyLanChange itself checks nothing.
 */
#include "tools/camsim/lan_settings.h"

#include <algorithm>
#include <cstring>

#include "tools/camsim/cgi_store.h"
#include "tools/camsim/text.h"

namespace seekmark::camsim {

namespace {

// substr clamps, so a stored value shorter than the limit is compared whole. A longer one is
// compared by its first 32 (user) or 16 (password) characters.
std::string Prefix(std::string_view text, std::size_t length) {
    return std::string(text.substr(0, length));
}

// Returns the first item of that name, so later items with a repeated name are never seen.
const FormItem* FindItem(const std::vector<FormItem>& items, std::string_view name) {
    for (const auto& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

} // namespace

bool IsLanSetCommand(std::span<const std::uint8_t> datagram) {
    return datagram.size() >= kLanSet.Magic.End() &&
           FieldEquals(datagram, kLanSet.Magic, kLanSetMagic);
}

std::optional<LanSetPacket> DecodeLanSetPacket(std::span<const std::uint8_t> datagram) {
    // Only a datagram of exactly kLanSetPacketSize decodes; a shorter or longer one gives nullopt
    // even with the right magic.
    if (datagram.size() != kLanSetPacketSize || !IsLanSetCommand(datagram))
        return std::nullopt;
    LanSetPacket packet;
    const auto target = FieldBytes(datagram, kLanSet.TargetMac);
    std::copy(target.begin(), target.end(), packet.target.begin());
    packet.user = GetText(datagram, kLanSet.UserName);
    packet.password = GetText(datagram, kLanSet.Password);
    packet.new_user = GetText(datagram, kLanSet.NewUserName);
    packet.new_password_raw = GetText(datagram, kLanSet.NewPassword);
    // new_password_raw keeps the text as sent, for the journal. new_password is percent-decoded,
    // so "ab%00cd" becomes a, b, NUL, c, d, and the line below cuts it to "ab".
    packet.new_password = PercentDecode(packet.new_password_raw);
    // The camera keeps its password as a C string: a decoded NUL ends it.
    packet.new_password.resize(std::strlen(packet.new_password.c_str()));
    packet.change_password = GetLittleEndian(datagram, kLanSet.ChangePassword);
    packet.static_address = GetLittleEndian(datagram, kLanSet.StaticAddress);
    packet.ip = GetFirstOctetFirst(datagram, kLanSet.IpAddress);
    packet.mask = GetFirstOctetFirst(datagram, kLanSet.SubnetMask);
    packet.gateway = GetFirstOctetFirst(datagram, kLanSet.Gateway);
    packet.dns1 = GetFirstOctetFirst(datagram, kLanSet.Dns1);
    packet.dns2 = GetFirstOctetFirst(datagram, kLanSet.Dns2);
    return packet;
}

void AddLanSetFields(JsonObject& entry, const LanSetPacket& packet) {
    entry.Add("target_mac", FormatMac(packet.target))
        .Add("user", packet.user)
        .Add("password", packet.password)
        .Add("new_user", packet.new_user)
        .Add("new_password_raw", packet.new_password_raw)
        .Add("new_password", packet.new_password)
        .AddInt("change_password", packet.change_password)
        .AddInt("static", packet.static_address)
        .Add("ip", FormatIpv4(packet.ip))
        .Add("mask", FormatIpv4(packet.mask))
        .Add("gateway", FormatIpv4(packet.gateway))
        .Add("dns1", FormatIpv4(packet.dns1))
        .Add("dns2", FormatIpv4(packet.dns2));
}

// Checks the MAC, the user, the password and then the addresses, returning the first failure; an
// empty string means the command may be applied.
std::string LanSetRefusal(const CameraConfig& camera, const LanSetPacket& packet) {
    if (packet.target != camera.AnnouncedMac())
        return "not this camera's MAC address";
    if (packet.user != Prefix(camera.user, 32))
        return "wrong user name";
    if (packet.password != Prefix(camera.password, 16))
        return "wrong password";
    return AddressRefusal(LanChangeOf(packet));
}

LanChange LanChangeOf(const LanSetPacket& packet) {
    LanChange change;
    change.dhcp = packet.static_address == 0;
    change.ip = packet.ip;
    change.mask = packet.mask;
    change.gateway = packet.gateway;
    change.dns1 = packet.dns1;
    change.dns2 = packet.dns2;
    if (packet.change_password != 0) {
        // The command carries the user name again; an empty one leaves the name as it is.
        if (!packet.new_user.empty())
            change.user = packet.new_user;
        // With change_password set, the password is always replaced, even by an empty one.
        change.password = packet.new_password;
    }
    return change;
}

std::string FormDecode(std::string_view text) {
    // Plus signs become spaces before percent-decoding, so a literal plus must arrive as %2B:
    // "a+b%2B" decodes to "a b+".
    std::string blanks(text);
    for (char& ch : blanks)
        if (ch == '+')
            ch = ' ';
    return PercentDecode(blanks);
}

std::vector<FormItem> DecodeForm(std::string_view body) {
    // The post's body ends with a line end; stripping it keeps that line end out of the last
    // value.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.remove_suffix(1);
    std::vector<FormItem> items;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const auto item = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        // Empty pieces, such as the one between the two ampersands of "a=1&&b=2", are skipped.
        if (item.empty())
            continue;
        const auto eq = item.find('=');
        // An item without '=' gets an empty raw and value. The name is decoded, but raw stays as
        // sent.
        const std::string_view raw =
            eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        items.push_back({FormDecode(item.substr(0, eq)), std::string(raw), FormDecode(raw)});
    }
    return items;
}

std::string FormItemsJson(const std::vector<FormItem>& items) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        JsonObject item;
        item.Add("name", items[i].name).Add("raw", items[i].raw).Add("value", items[i].value);
        json += (i == 0 ? "" : ",") + item.Text();
    }
    return json + "]";
}

// Checks run in a fixed order and return at the first refusal, leaving later fields unset. user is
// filled in before the password check, so a refused request still names who tried.
ConfigMngRequest ReadConfigMng(const CameraConfig& camera, const std::vector<FormItem>& items) {
    ConfigMngRequest request;
    const FormItem* authorization = FindItem(items, "Authorization");
    if (authorization == nullptr) {
        request.refusal = "no Authorization";
        return request;
    }
    const auto credentials = Base64Decode(authorization->value);
    // A failed Base64 decode and decoded text without a colon get the same refusal. The split is
    // at the first colon, so "admin:a:b" gives user admin and password a:b.
    const auto colon = credentials ? credentials->find(':') : std::string::npos;
    if (colon == std::string::npos) {
        request.refusal = "Authorization is not Base64 of user:password";
        return request;
    }
    request.user = credentials->substr(0, colon);
    request.verified =
        request.user == camera.user && credentials->substr(colon + 1) == camera.password;
    if (!request.verified) {
        request.refusal = "wrong user name or password";
        return request;
    }

    const FormItem* type = FindItem(items, "IPType");
    // Only the exact values "0" and "1" pass, and "1" means a static address.
    if (type == nullptr || (type->value != "0" && type->value != "1")) {
        request.refusal = "IPType is not 0 or 1";
        return request;
    }
    request.ip_type = type->value == "1" ? 1 : 0;
    LanChange& change = request.change;
    change.dhcp = request.ip_type == 0;
    if (!change.dhcp) {
        struct Field {
            const char* name;
            Ipv4* address;
        };
        // Each of the five static fields must be present and parse as a dotted address; the
        // refusal names the first one that does not.
        for (const Field field : {Field{"IPAddr", &change.ip}, Field{"Netmask", &change.mask},
                                  Field{"Gateway", &change.gateway}, Field{"DNS1", &change.dns1},
                                  Field{"DNS2", &change.dns2}}) {
            const FormItem* item = FindItem(items, field.name);
            const auto address = item ? ParseIpv4(item->value) : std::nullopt;
            if (!address) {
                request.refusal = std::string(field.name) + " is not a dotted address";
                return request;
            }
            *field.address = *address;
        }
        request.refusal = AddressRefusal(change);
        if (!request.refusal.empty())
            return request;
    }
    // usr and paswd become the credentials; an absent or empty user name leaves the name alone.
    if (const FormItem* user = FindItem(items, "usr"); user != nullptr && !user->value.empty())
        change.user = user->value;
    // A paswd item that is present but empty sets an empty password; only an absent one leaves the
    // password alone.
    if (const FormItem* password = FindItem(items, "paswd"); password != nullptr)
        change.password = password->value;
    return request;
}

std::string AddressRefusal(const LanChange& change) {
    if (change.dhcp)
        return {};
    const Ipv4 first = change.ip >> 24;
    if (change.ip == 0 || change.ip == 0xFFFFFFFFu || first == 127 || first >= 224)
        return "IP address " + FormatIpv4(change.ip) + " cannot be a camera's";
    const auto prefix = MaskPrefix(change.mask);
    // A mask that MaskPrefix gives no prefix for is refused, and so is one whose prefix is 0, such
    // as 0.0.0.0.
    if (!prefix || *prefix == 0)
        return "subnet mask " + FormatIpv4(change.mask) + " is not a mask";
    return {};
}

AddressMove ApplyLanChange(CameraConfig& camera, const LanChange& change) {
    AddressMove move;
    if (change.dhcp) {
        // For DHCP only the flag changes; the address and the other network fields keep their
        // values.
        camera.dhcp = true;
        move.note = "DHCP: no server answers here, the current address stays";
    } else {
        // MoveAddress gets the old camera.ip before the lines below overwrite it.
        move = MoveAddress(camera.ip, change.ip, change.mask, camera.autoip);
        camera.dhcp = false;
        camera.ip = change.ip;
        camera.mask = change.mask;
        camera.gateway = change.gateway;
        camera.dns1 = change.dns1;
        camera.dns2 = change.dns2;
    }
    // Credentials change for DHCP and static alike, each one only when the change carries it.
    if (change.user)
        camera.user = *change.user;
    if (change.password)
        camera.password = *change.password;
    return move;
}

} // namespace seekmark::camsim
