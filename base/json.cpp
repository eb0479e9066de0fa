/*
 * JsonReader parses one top-level array of flat objects whose values are strings or null.
 * JsonObjectRules supplies the item name used in messages, the accepted keys, the object limit and
 * the message for exceeding it. Each object is returned with the line it starts on. Null values
 * are left out of the fields but still count for duplicate keys. JsonString goes the other way,
 * quoting Latin-1 text as a JSON string.
 */
#include "base/json.h"

#include <cstdio>
#include <set>

#include "base/message_text.h"
#include "base/utf8.h"

namespace seekmark {

namespace {

TextReadError Error(int line, std::string message) {
    return TextReadError{line, std::move(message)};
}

class JsonReader {
public:
    JsonReader(std::string_view text, const JsonObjectRules& rules) : text_(text), rules_(rules) {}

    // SkipSpace runs before each token, so whitespace and newlines may appear anywhere between
    // tokens.
    std::optional<TextReadError> Read(std::vector<std::pair<int, JsonFields>>& objects) {
        SkipSpace();
        if (!Take('['))
            return Error(line_, "expected '[' to start the array of " + rules_.item + "s");
        SkipSpace();
        // An empty array yields no objects, but text after its ] is still an error.
        if (Take(']'))
            return TrailingText();
        while (true) {
            SkipSpace();
            // Taken before reading, so errors about the whole object, such as exceeding the limit,
            // name the line where it begins.
            const int objectLine = line_;
            JsonFields fields;
            if (auto error = ReadObject(fields))
                return error;
            // The limit is checked after the object is read: with maxObjects 2, a third object's
            // syntax errors are reported first, and otherwise the count error names its line.
            if (objects.size() >= rules_.maxObjects)
                return Error(objectLine, rules_.tooMany);
            objects.emplace_back(objectLine, std::move(fields));
            SkipSpace();
            if (Take(','))
                continue;
            if (Take(']'))
                return TrailingText();
            return Error(line_, "expected ',' or ']' after a " + rules_.item + "'s object");
        }
    }

private:
    std::optional<TextReadError> TrailingText() {
        SkipSpace();
        if (pos_ != text_.size())
            return Error(line_, "text after the array's closing ']'");
        return std::nullopt;
    }

    std::optional<TextReadError> ReadObject(JsonFields& fields) {
        if (!Take('{'))
            return Error(line_, "expected '{' to start a " + rules_.item + "'s object");
        SkipSpace();
        if (Take('}'))
            return std::nullopt;
        while (true) {
            SkipSpace();
            const int keyLine = line_;
            std::string key;
            if (auto error = ReadString(key))
                return error;
            // Without an isKnownKey callback every key is rejected.
            if (!rules_.isKnownKey || !rules_.isKnownKey(key))
                return Error(keyLine, "unknown key (known: " + rules_.knownKeys + ")");
            // nulls_ holds the keys given as null, which fields lacks, so {"a":null,"a":"x"} is
            // still caught as a duplicate.
            if (fields.count(key) || nulls_.count(key))
                return Error(keyLine, "key \"" + key + "\" given twice");
            SkipSpace();
            if (!Take(':'))
                return Error(line_, "expected ':' after a key");
            SkipSpace();
            // Only the literal null is taken besides strings; numbers, booleans and nested values
            // fall to the error below.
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
                // nulls_ covers one object only, so the next object may reuse the same keys.
                nulls_.clear();
                return std::nullopt;
            }
            return Error(line_, "expected ',' or '}' in a " + rules_.item + "'s object");
        }
    }

    std::optional<std::uint32_t> ReadHex4() {
        // Fewer than four characters left means a truncated escape.
        if (text_.size() - pos_ < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            // Each digit shifts the value by four bits, so "00e9" builds 0xE9.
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

    std::optional<TextReadError> ReadString(std::string& out) {
        if (!Take('"'))
            return Error(line_, "expected a string");
        while (true) {
            if (pos_ >= text_.size())
                return Error(line_, "a string is not closed");
            const auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"')
                return std::nullopt;
            // Raw bytes below 0x20, a literal newline among them, are refused, so line_ never
            // changes inside a string. Bytes at 0x80 and above are copied as they are.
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

    // Newlines between tokens advance line_, which every error message uses.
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
    const JsonObjectRules& rules_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // Keys set to null in the object being read, cleared at each object's closing brace.
    std::set<std::string, std::less<>> nulls_;
};

} // namespace

// Objects read before an error stay in `objects`.
std::optional<TextReadError> ReadJsonObjects(std::string_view text, const JsonObjectRules& rules,
                                             std::vector<std::pair<int, JsonFields>>& objects) {
    return JsonReader(text, rules).Read(objects);
}

std::string JsonString(std::string_view latin1) {
    std::string out = "\"";
    // Each byte is taken as one Latin-1 character.
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                // DEL and the C1 range are legal in JSON as they are, but a terminal showing
                // the output could act on them.
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                // Printable ASCII and the bytes from 0xA0 to 0xFF reach here.
                AppendLatin1AsUtf8(out, c);
            }
        }
    }
    out += '"';
    return out;
}

} // namespace seekmark
