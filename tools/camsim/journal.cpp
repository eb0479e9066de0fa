/*
 * Turns journal entries into text and appends them to the journal file, one object per line.
 * JsonObject gathers comma-separated key:value pairs in the order added, passing every key and
 * string value through JsonString. Journal::Write wraps the object in braces, adds a newline and
 * appends it to the file opened by the constructor.
 */
#include "tools/camsim/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace seekmark::camsim {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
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
            if (byte < 0x20 || byte >= 0x7F) {
                // Bytes outside ASCII are written one by one, so that a reader sees exactly what
                // arrived even when it is not valid UTF-8.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        // High nibble first: byte 0x3A gives "3a", and an empty span gives an empty string.
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

void JsonObject::Key(std::string_view key) {
    // No comma goes before the first key, so Add("a", "b").AddInt("n", 2) gives {"a":"b","n":2}
    // from Text.
    if (!body_.empty())
        body_ += ',';
    body_ += JsonString(key);
    body_ += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    body_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::AddInt(std::string_view key, std::int64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    body_ += json;
    return *this;
}

Journal::Journal(const std::string& path) {
    if (path.empty())
        return;
    // O_APPEND puts each write at the file's current end; a failed open throws, so construction
    // fails for a path that cannot be opened.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error("cannot open journal " + path + ": " + std::strerror(errno));
}

Journal::~Journal() {
    if (fd_ >= 0)
        ::close(fd_);
}

void Journal::Write(const JsonObject& object) {
    if (fd_ < 0)
        return;
    const std::string line = object.Text() + "\n";
    const char* data = line.data();
    std::size_t left = line.size();
    // A partial write advances past the bytes taken and loops for the rest. An interrupted call is
    // retried; any other error is reported and the rest of the line is dropped.
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "camsim: journal write failed: %s\n", std::strerror(errno));
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace seekmark::camsim
