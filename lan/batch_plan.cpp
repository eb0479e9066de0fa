#include "lan/batch_plan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace seekmark {

namespace {

constexpr std::array<std::string_view, 7> kRequiredColumns = {"mac",     "mode", "ip",  "mask",
                                                              "gateway", "dns1", "dns2"};
constexpr std::array<std::string_view, 3> kOptionalColumns = {"user", "password", "new_password"};

bool IsKnownColumn(std::string_view name) {
    return std::find(kRequiredColumns.begin(), kRequiredColumns.end(), name) !=
               kRequiredColumns.end() ||
           std::find(kOptionalColumns.begin(), kOptionalColumns.end(), name) !=
               kOptionalColumns.end();
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// One entry's values by column name, as read; a missing or null value is absent.
using Fields = std::map<std::string, std::string, std::less<>>;

PlanParseError Error(int line, std::string message) {
    return PlanParseError{line, std::move(message)};
}

std::optional<std::string> Field(const Fields& fields, std::string_view name) {
    const auto it = fields.find(name);
    if (it == fields.end())
        return std::nullopt;
    return it->second;
}

// Parses one entry's values; shared by the CSV and the JSON form.
std::optional<PlanParseError> EntryFromFields(const Fields& fields, int line, PlanEntry& entry) {
    entry = PlanEntry{};
    entry.line = line;
    for (const auto& [name, value] : fields) {
        if (!IsUtf8(value))
            return Error(line, name + ": not UTF-8 text");
    }
    const auto mac = ParseMacText(Field(fields, "mac").value_or(""));
    if (!mac)
        return Error(line, "mac: not a MAC address such as 02-1A-2B-3C-4D-5E");
    entry.mac = *mac;

    const std::string mode = Field(fields, "mode").value_or("");
    if (mode == "static")
        entry.staticIp = true;
    else if (mode != "dhcp")
        return Error(line, "mode: not \"static\" or \"dhcp\"");

    for (const auto& [name, target] : {std::pair<std::string_view, Ipv4*>{"ip", &entry.ip},
                                       {"mask", &entry.mask},
                                       {"gateway", &entry.gateway}}) {
        const std::string text = Field(fields, name).value_or("");
        if (!entry.staticIp) {
            if (!text.empty())
                return Error(line, std::string(name) + ": must be empty with dhcp");
            continue;
        }
        const auto address = ParseIpv4(text);
        if (!address)
            return Error(line, std::string(name) + ": not a dotted address such as 10.1.2.100");
        if (*address == 0)
            return Error(line, std::string(name) + ": 0.0.0.0 is not a usable address");
        *target = *address;
    }
    for (const auto& [name, target] :
         {std::pair<std::string_view, std::optional<Ipv4>*>{"dns1", &entry.dns1},
          {"dns2", &entry.dns2}}) {
        const std::string text = Field(fields, name).value_or("");
        if (text.empty())
            continue; // keep what the camera has
        const auto address = ParseIpv4(text);
        if (!address)
            return Error(line, std::string(name) +
                                   ": not a dotted address such as 10.1.2.1 (empty: keep)");
        *target = *address;
    }
    for (const auto& [name, target] :
         {std::pair<std::string_view, std::optional<std::string>*>{"user", &entry.userName},
          {"password", &entry.password},
          {"new_password", &entry.newPassword}}) {
        std::string text = Field(fields, name).value_or("");
        if (!text.empty())
            *target = std::move(text);
    }
    return std::nullopt;
}

// Refuses a MAC address named twice and a fixed address planned twice, naming the later line
// and the earlier one.
std::optional<PlanParseError> FindDuplicate(const std::vector<PlanEntry>& entries) {
    std::map<MacBytes, int> macs;
    std::map<Ipv4, int> addresses;
    for (const PlanEntry& e : entries) {
        if (const auto [it, added] = macs.emplace(e.mac, e.line); !added)
            return Error(e.line, "MAC address " + FormatMacBytes(e.mac) + " also on line " +
                                     std::to_string(it->second));
        if (!e.staticIp)
            continue;
        if (const auto [it, added] = addresses.emplace(e.ip, e.line); !added)
            return Error(e.line, "address " + FormatIpv4(e.ip) + " also planned on line " +
                                     std::to_string(it->second));
    }
    return std::nullopt;
}

PlanParseResult Refused(PlanParseError error) {
    return PlanParseResult{std::nullopt, std::move(error)};
}

PlanParseResult Finish(std::vector<PlanEntry> entries) {
    if (entries.empty())
        return Refused(Error(0, "the plan names no camera"));
    if (auto duplicate = FindDuplicate(entries))
        return Refused(std::move(*duplicate));
    return PlanParseResult{BatchPlan{std::move(entries)}, {}};
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return text;
}

// ---------------------------------------------------------------------------------------------
// CSV

struct CsvRecord {
    int line = 0;
    std::vector<std::string> fields;
    bool blank = false; // an empty line
};

class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // The next record, or an error naming the line.
    std::optional<PlanParseError> Next(CsvRecord& record) {
        record = CsvRecord{};
        record.line = line_;
        std::string field;
        bool quotedField = false;
        while (true) {
            if (pos_ >= text_.size()) {
                record.fields.push_back(std::move(field));
                break;
            }
            const char c = text_[pos_];
            if (c == '"' && field.empty() && !quotedField) {
                const int startLine = line_;
                ++pos_;
                while (true) {
                    if (pos_ >= text_.size())
                        return Error(startLine, "a quoted field is not closed");
                    const char q = text_[pos_++];
                    if (q == '"') {
                        if (pos_ < text_.size() && text_[pos_] == '"') {
                            field += '"';
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    if (q == '\n')
                        ++line_;
                    field += q;
                }
                quotedField = true;
                if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n' &&
                    !(text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'))
                    return Error(line_, "text after a quoted field's closing quote");
                continue;
            }
            if (c == ',') {
                record.fields.push_back(std::move(field));
                field.clear();
                quotedField = false;
                ++pos_;
                continue;
            }
            if (c == '\n' || (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')) {
                pos_ += c == '\n' ? 1 : 2;
                ++line_;
                record.fields.push_back(std::move(field));
                break;
            }
            if (c == '"')
                return Error(line_, "a quote inside an unquoted field");
            if (c == '\r')
                return Error(line_, "a carriage return not followed by a line feed");
            field += c;
            ++pos_;
        }
        record.blank = record.fields.size() == 1 && record.fields[0].empty() && !quotedField;
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// ---------------------------------------------------------------------------------------------
// JSON: an array of flat objects whose values are strings or null.

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    std::optional<PlanParseError> Read(std::vector<std::pair<int, Fields>>& objects) {
        SkipSpace();
        if (!Take('['))
            return Error(line_, "expected '[' to start the array of cameras");
        SkipSpace();
        if (Take(']'))
            return TrailingText();
        while (true) {
            SkipSpace();
            const int objectLine = line_;
            Fields fields;
            if (auto error = ReadObject(fields))
                return error;
            if (objects.size() >= kMaxPlanEntries)
                return Error(objectLine, "more than " + std::to_string(kMaxPlanEntries) +
                                             " cameras in one plan");
            objects.emplace_back(objectLine, std::move(fields));
            SkipSpace();
            if (Take(','))
                continue;
            if (Take(']'))
                return TrailingText();
            return Error(line_, "expected ',' or ']' after a camera's object");
        }
    }

private:
    std::optional<PlanParseError> TrailingText() {
        SkipSpace();
        if (pos_ != text_.size())
            return Error(line_, "text after the array's closing ']'");
        return std::nullopt;
    }

    std::optional<PlanParseError> ReadObject(Fields& fields) {
        if (!Take('{'))
            return Error(line_, "expected '{' to start a camera's object");
        SkipSpace();
        if (Take('}'))
            return std::nullopt;
        while (true) {
            SkipSpace();
            const int keyLine = line_;
            std::string key;
            if (auto error = ReadString(key))
                return error;
            if (!IsKnownColumn(key))
                return Error(keyLine, "unknown key (known: mac, mode, ip, mask, gateway, dns1, "
                                      "dns2, user, password, new_password)");
            if (fields.count(key) || nulls_.count(key))
                return Error(keyLine, "key \"" + key + "\" given twice");
            SkipSpace();
            if (!Take(':'))
                return Error(line_, "expected ':' after a key");
            SkipSpace();
            if (text_.substr(pos_).starts_with("null")) {
                pos_ += 4;
                nulls_.insert(key);
            } else {
                std::string value;
                if (pos_ >= text_.size() || text_[pos_] != '"')
                    return Error(line_, "\"" + key + "\": the value must be a string or null");
                if (auto error = ReadString(value))
                    return error;
                fields.emplace(std::move(key), std::move(value));
            }
            SkipSpace();
            if (Take(','))
                continue;
            if (Take('}')) {
                nulls_.clear();
                return std::nullopt;
            }
            return Error(line_, "expected ',' or '}' in a camera's object");
        }
    }

    static void AppendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<std::uint32_t> ReadHex4() {
        if (text_.size() - pos_ < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= static_cast<std::uint32_t>(h - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    std::optional<PlanParseError> ReadString(std::string& out) {
        if (!Take('"'))
            return Error(line_, "expected a string");
        while (true) {
            if (pos_ >= text_.size())
                return Error(line_, "a string is not closed");
            const auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"')
                return std::nullopt;
            if (c < 0x20)
                return Error(line_, "a control character inside a string (write it escaped)");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= text_.size())
                return Error(line_, "a string is not closed");
            const char e = text_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto cp = ReadHex4();
                if (!cp)
                    return Error(line_, "\\u is not followed by four hex digits");
                if (*cp >= 0xDC00 && *cp <= 0xDFFF)
                    return Error(line_, "a lone low surrogate in \\u escapes");
                if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                    if (!text_.substr(pos_).starts_with("\\u"))
                        return Error(line_, "a high surrogate without its low surrogate");
                    pos_ += 2;
                    const auto low = ReadHex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return Error(line_, "a high surrogate without its low surrogate");
                    cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                }
                AppendUtf8(out, *cp);
                break;
            }
            default:
                return Error(line_, "an unknown escape in a string");
            }
        }
    }

    void SkipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++pos_;
        }
    }

    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::set<std::string, std::less<>> nulls_;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string DescribePlanError(const PlanParseError& error) {
    if (error.line == 0)
        return error.message;
    return "line " + std::to_string(error.line) + ": " + error.message;
}

PlanParseResult ParsePlanCsv(std::string_view text) {
    if (text.size() > kMaxPlanFileBytes)
        return Refused(
            Error(0, "the plan is larger than " + std::to_string(kMaxPlanFileBytes) + " bytes"));
    CsvReader reader(WithoutByteOrderMark(text));
    CsvRecord record;
    std::vector<std::string> columns;
    while (columns.empty()) {
        if (reader.AtEnd())
            return Refused(Error(0, "the plan is empty: it needs the header line "
                                    "mac,mode,ip,mask,gateway,dns1,dns2"));
        if (auto error = reader.Next(record))
            return Refused(std::move(*error));
        if (record.blank)
            continue;
        columns = record.fields;
    }
    const int headerLine = record.line;
    if (columns.size() < kRequiredColumns.size() ||
        !std::equal(kRequiredColumns.begin(), kRequiredColumns.end(), columns.begin()))
        return Refused(Error(headerLine, "the header must start with "
                                         "mac,mode,ip,mask,gateway,dns1,dns2"));
    for (std::size_t i = kRequiredColumns.size(); i < columns.size(); ++i) {
        if (std::find(kOptionalColumns.begin(), kOptionalColumns.end(), columns[i]) ==
            kOptionalColumns.end())
            return Refused(Error(headerLine, "unknown column (known after dns2: user, password, "
                                             "new_password)"));
        if (std::find(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(i),
                      columns[i]) != columns.begin() + static_cast<std::ptrdiff_t>(i))
            return Refused(Error(headerLine, "column \"" + columns[i] + "\" given twice"));
    }

    std::vector<PlanEntry> entries;
    while (!reader.AtEnd()) {
        if (auto error = reader.Next(record))
            return Refused(std::move(*error));
        if (record.blank)
            continue;
        if (record.fields.size() != columns.size())
            return Refused(Error(record.line, "expected " + std::to_string(columns.size()) +
                                                  " fields, found " +
                                                  std::to_string(record.fields.size())));
        if (entries.size() >= kMaxPlanEntries)
            return Refused(Error(record.line, "more than " + std::to_string(kMaxPlanEntries) +
                                                  " cameras in one plan"));
        Fields fields;
        for (std::size_t i = 0; i < columns.size(); ++i)
            fields.emplace(columns[i], std::move(record.fields[i]));
        PlanEntry entry;
        if (auto error = EntryFromFields(fields, record.line, entry))
            return Refused(std::move(*error));
        entries.push_back(std::move(entry));
    }
    return Finish(std::move(entries));
}

PlanParseResult ParsePlanJson(std::string_view text) {
    if (text.size() > kMaxPlanFileBytes)
        return Refused(
            Error(0, "the plan is larger than " + std::to_string(kMaxPlanFileBytes) + " bytes"));
    std::vector<std::pair<int, Fields>> objects;
    if (auto error = JsonReader(WithoutByteOrderMark(text)).Read(objects))
        return Refused(std::move(*error));
    std::vector<PlanEntry> entries;
    for (const auto& [line, fields] : objects) {
        PlanEntry entry;
        if (auto error = EntryFromFields(fields, line, entry))
            return Refused(std::move(*error));
        entries.push_back(std::move(entry));
    }
    return Finish(std::move(entries));
}

PlanParseResult ParsePlan(std::string_view text) {
    if (text.size() > kMaxPlanFileBytes)
        return Refused(
            Error(0, "the plan is larger than " + std::to_string(kMaxPlanFileBytes) + " bytes"));
    const std::string_view body = WithoutByteOrderMark(text);
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (body[first] == '[' || body[first] == '{'))
        return ParsePlanJson(text);
    return ParsePlanCsv(text);
}

std::optional<MacBytes> ParseMacText(std::string_view text) {
    if (text.size() != 17)
        return std::nullopt;
    const char separator = text[2];
    if (separator != '-' && separator != ':')
        return std::nullopt;
    MacBytes mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = i * 3;
        if (i > 0 && text[at - 1] != separator)
            return std::nullopt;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

std::string FormatMacBytes(const MacBytes& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

MacBytes MacBytesOf(const std::uint8_t (&mac)[6]) {
    MacBytes bytes{};
    std::copy(std::begin(mac), std::end(mac), bytes.begin());
    return bytes;
}

RangePlanResult MakeRangePlan(std::span<const MacBytes> cameras, const RangeRequest& request,
                              const AddressAnswers& answers) {
    const std::uint32_t first = Ipv4ToHostValue(request.first);
    const std::uint32_t mask = Ipv4ToHostValue(request.mask);
    const std::uint32_t gateway = Ipv4ToHostValue(request.gateway);
    if (first == 0 || mask == 0 || gateway == 0)
        return {std::nullopt, "The data is invalid! (the first address, mask and gateway must "
                              "not be 0.0.0.0)"};
    const std::uint32_t hostBits = ~mask;
    if ((hostBits & (hostBits + 1)) != 0)
        return {std::nullopt, "the mask " + FormatIpv4(request.mask) + " is not contiguous"};
    const std::uint32_t network = first & mask;
    const std::uint32_t broadcast = network | hostBits;
    if ((gateway & mask) != network)
        return {std::nullopt, "the gateway " + FormatIpv4(request.gateway) +
                                  " is outside the subnet of " + FormatIpv4(request.first)};
    if (hostBits < 3)
        return {std::nullopt, "the mask " + FormatIpv4(request.mask) + " leaves no addresses"};

    BatchPlan plan;
    std::uint64_t candidate = std::max(first, network + 1);
    for (const MacBytes& mac : cameras) {
        while (candidate < broadcast) {
            const auto value = static_cast<std::uint32_t>(candidate);
            const Ipv4 address = Ipv4FromHostValue(value);
            if (value != gateway && !(answers && answers(address)))
                break;
            ++candidate;
        }
        if (candidate >= broadcast)
            return {std::nullopt, "the subnet runs out of free addresses from " +
                                      FormatIpv4(request.first) + " after " +
                                      std::to_string(plan.entries.size()) + " of " +
                                      std::to_string(cameras.size()) + " cameras"};
        PlanEntry entry;
        entry.mac = mac;
        entry.staticIp = true;
        entry.ip = Ipv4FromHostValue(static_cast<std::uint32_t>(candidate));
        entry.mask = request.mask;
        entry.gateway = request.gateway;
        entry.dns1 = request.dns1;
        entry.dns2 = request.dns2;
        plan.entries.push_back(std::move(entry));
        ++candidate;
    }
    return {std::move(plan), {}};
}

} // namespace seekmark
