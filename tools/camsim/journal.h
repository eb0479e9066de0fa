#pragma once
// The record of everything a simulated camera received, one JSON object a line, so that a test
// asserts what reached the camera rather than what the program meant to send.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace seekmark::camsim {

// Builds one JSON object, field by field, in the order given.
class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view value);
    JsonObject& AddInt(std::string_view key, std::int64_t value);
    JsonObject& AddBool(std::string_view key, bool value);
    // `json` must already be valid JSON (a nested object or array).
    JsonObject& AddRaw(std::string_view key, std::string_view json);
    std::string Text() const { return "{" + body_ + "}"; }

private:
    void Key(std::string_view key);
    std::string body_;
};

std::string JsonString(std::string_view text);
std::string HexBytes(std::span<const std::uint8_t> bytes);

class Journal {
public:
    // An empty path records nothing.
    explicit Journal(const std::string& path);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Appends the object and a newline with a single write, so a reader never sees half a line
    // and lines from several writers do not interleave.
    void Write(const JsonObject& object);

private:
    int fd_ = -1;
};

} // namespace seekmark::camsim
