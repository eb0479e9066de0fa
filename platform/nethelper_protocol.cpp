/*
 * Builds and checks the one-line text messages between the program and its network helper. Format
 * writes a Request as a verb line (ADD, DEL, ARP, ARPS, ECHO) and Parse rebuilds one, refusing any
 * word out of shape or range. The helper's replies are "R", "E" and "S" lines, each with its own
 * Format and Parse pair. The file also holds the pacing arithmetic for ARP probes, counted in
 * 32-bit turns of kProbeTurnMs that wrap, and the rules for which addresses may be aliases, probe
 * destinations or the program's own link-local addresses.
 */
#include "platform/nethelper_protocol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace seekmark::nethelper {

namespace {

constexpr std::string_view kMark = ":sm";
constexpr std::size_t kMaxLabel = 15;

// Splits on every single space, so doubled, leading or trailing spaces yield empty words, which
// Number and Dotted refuse. An empty line still yields one empty word, so words[0] always exists.
// When no space is left, substr takes the rest: "R 0" gives {"R", "0"}.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        words.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos)
            return words;
        start = space + 1;
    }
}

// Plain decimal: digits only, no sign, no leading zero, at most `max`.
std::optional<std::uint64_t> Number(std::string_view word, std::uint64_t max) {
    // The ten-digit cap keeps value * 10 well inside 64 bits before the range check. "0" alone
    // passes and "01" does not.
    if (word.empty() || word.size() > 10 || (word.size() > 1 && word[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> Dotted(std::string_view word) {
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = word.find('.');
        // Exactly three dots, each octet between them.
        if ((part < 3) != (dot != std::string_view::npos))
            return std::nullopt;
        const auto octet = Number(word.substr(0, dot), 255);
        if (!octet)
            return std::nullopt;
        value = value << 8 | static_cast<std::uint32_t>(*octet);
        word.remove_prefix(dot == std::string_view::npos ? word.size() : dot + 1);
    }
    return htonl(value);
}

std::string DottedText(std::uint32_t address) {
    const std::uint32_t v = ntohl(address);
    return std::to_string(v >> 24) + "." + std::to_string(v >> 16 & 0xFF) + "." +
           std::to_string(v >> 8 & 0xFF) + "." + std::to_string(v & 0xFF);
}

std::optional<std::vector<std::uint8_t>> Hex(std::string_view word) {
    if (word == "-")
        return std::vector<std::uint8_t>{};
    // "-" stands for an empty payload, since Format writes it so that an ECHO line keeps four
    // words. Otherwise the word must be an even number of hex digits, at most kMaxEchoData bytes.
    if (word.empty() || word.size() % 2 != 0 || word.size() / 2 > kMaxEchoData)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < word.size(); i += 2) {
        std::uint8_t byte = 0;
        const auto [end, error] = std::from_chars(word.data() + i, word.data() + i + 2, byte, 16);
        // The end check refuses a pair that from_chars reads only in part, such as "a-".
        if (error != std::errc() || end != word.data() + i + 2)
            return std::nullopt;
        bytes.push_back(byte);
    }
    return bytes;
}

bool IsUnicastSource(std::uint32_t address) {
    return address == 0 || IsProbeDestination(address);
}

} // namespace

std::uint32_t ProbeTurnAt(std::uint64_t milliseconds) {
    // The turn is the count of whole kProbeTurnMs periods, cut to 32 bits, so it wraps; the
    // comparisons below allow for that.
    return static_cast<std::uint32_t>(milliseconds / kProbeTurnMs);
}

std::optional<std::uint32_t> FirstFreeProbeTurn(std::uint32_t now,
                                                const std::vector<std::uint32_t>& booked) {
    // Tries now, now + 1, and on through now + kProbeTurnsAhead - 1, and returns the first turn
    // not in booked. It gives none when every turn of that window is booked.
    for (std::uint32_t ahead = 0; ahead < kProbeTurnsAhead; ++ahead) {
        const std::uint32_t turn = now + ahead; // wraps with the count
        if (std::find(booked.begin(), booked.end(), turn) == booked.end())
            return turn;
    }
    return std::nullopt;
}

std::uint32_t ProbeSetSendingMs(std::size_t count) {
    // Counts two frames for each destination, with the count capped at kMaxProbeSet, and two turns
    // for each frame, plus one second. Three destinations make 6 frames, so 12 * kProbeTurnMs +
    // 1000.
    const auto frames = 2 * static_cast<std::uint32_t>(std::min(count, kMaxProbeSet));
    return frames * kProbeTurnMs * 2 + 1000;
}

bool IsSpentProbeTurn(std::uint32_t turn, std::uint32_t now) {
    // How far the turn lies ahead of now, modulo 2^32: a turn in the past lies almost 2^32 ahead.
    const std::uint32_t ahead = turn - now;
    // A turn is spent when it lies kProbeTurnsAhead or more ahead, or kProbeTurnsKept or more
    // behind. Turns inside the booking window, or fewer than kProbeTurnsKept behind, are kept.
    return ahead >= kProbeTurnsAhead && ahead <= 0u - kProbeTurnsKept;
}

bool IsLateProbeTurn(std::uint32_t turn, std::uint32_t now) {
    const std::uint32_t behind = now - turn;
    // Late means now is two or more turns past it. With turn 5, now 7 is late and now 6 is not.
    // Turn 8 with now 7 gives behind 0xFFFFFFFF, which the 2^31 bound keeps from counting as late.
    return behind >= 2 && behind < 0x80000000u;
}

bool IsAliasAddress(std::uint32_t address) {
    const std::uint32_t v = ntohl(address);
    const std::uint32_t third = v >> 8 & 0xFF;
    // 169.254.169.254 is where cloud hosts and some appliances answer for their metadata
    // service: an alias there would cut the host's users off from it or pose as it.
    return (v >> 16) == 0xA9FE && third >= 1 && third <= 254 && v != 0xA9FEA9FE;
}

bool IsProbeDestination(std::uint32_t address) {
    const std::uint32_t v = ntohl(address);
    const std::uint32_t first = v >> 24;
    // Refuses a first octet of 0, 127 (loopback), or 224 and above (multicast and reserved).
    return first != 0 && first != 127 && first < 224;
}

std::string LinkLocalLabel(std::string_view interfaceName) {
    // Cuts the interface name to 12 characters before appending ":sm", so the label never exceeds
    // kMaxLabel (15). For example, "enp0s31f6" becomes "enp0s31f6:sm".
    return std::string(interfaceName.substr(0, kMaxLabel - kMark.size())) + std::string(kMark);
}

bool IsOurLinkLocal(std::uint32_t address, unsigned prefixLength, std::string_view label,
                    std::string_view interfaceName) {
    return (ntohl(address) >> 16) == 0xA9FE && prefixLength == 16 && !interfaceName.empty() &&
           label == LinkLocalLabel(interfaceName);
}

std::string Format(const Request& request) {
    switch (request.kind) {
    case Kind::Add:
    case Kind::Delete:
        // Format checks no limits; the receiving side's Parse applies them. Addresses go through
        // DottedText, whose output Dotted reads back.
        return std::string(request.kind == Kind::Add ? "ADD " : "DEL ") +
               std::to_string(request.interfaceIndex) + " " + DottedText(request.address);
    case Kind::Arp:
        return "ARP " + std::to_string(request.interfaceIndex) + " " + DottedText(request.address) +
               " " + DottedText(request.source);
    case Kind::ArpSet: {
        std::string line =
            "ARPS " + std::to_string(request.interfaceIndex) + " " + DottedText(request.source);
        for (const std::uint32_t destination : request.destinations)
            line += " " + DottedText(destination);
        return line;
    }
    case Kind::Echo: {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint8_t byte : request.data) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
        return "ECHO " + DottedText(request.address) + " " + std::to_string(request.timeoutMs) +
               " " + (hex.empty() ? "-" : hex);
    }
    }
    // This is reached only for a Kind outside the enum; the empty line it returns is refused by
    // Parse.
    return {};
}

std::optional<Request> Parse(std::string_view line) {
    if (line.empty() || line.size() > kMaxMessage)
        return std::nullopt;
    const auto words = Words(line);
    Request request;
    const std::string_view verb = words[0];
    if ((verb == "ADD" || verb == "DEL") && words.size() == 3) {
        request.kind = verb == "ADD" ? Kind::Add : Kind::Delete;
        // The 0x7FFFFFFF bound keeps the index inside positive int range, and the check below
        // refuses 0.
        const auto index = Number(words[1], 0x7FFFFFFF);
        const auto address = Dotted(words[2]);
        if (!index || *index == 0 || !address || !IsAliasAddress(*address))
            return std::nullopt;
        request.interfaceIndex = static_cast<unsigned>(*index);
        request.address = *address;
        return request;
    }
    if (verb == "ARP" && words.size() == 4) {
        request.kind = Kind::Arp;
        const auto index = Number(words[1], 0x7FFFFFFF);
        const auto destination = Dotted(words[2]);
        const auto source = Dotted(words[3]);
        if (!index || *index == 0 || !destination || !IsProbeDestination(*destination) || !source ||
            !IsUnicastSource(*source))
            return std::nullopt;
        request.interfaceIndex = static_cast<unsigned>(*index);
        request.address = *destination;
        request.source = *source;
        return request;
    }
    // The word count allows from one to kMaxProbeSet destinations after the verb, the index and
    // the source.
    if (verb == "ARPS" && words.size() >= 4 && words.size() <= 3 + kMaxProbeSet) {
        request.kind = Kind::ArpSet;
        const auto index = Number(words[1], 0x7FFFFFFF);
        const auto source = Dotted(words[2]);
        if (!index || *index == 0 || !source || !IsUnicastSource(*source))
            return std::nullopt;
        for (std::size_t i = 3; i < words.size(); ++i) {
            const auto destination = Dotted(words[i]);
            if (!destination || !IsProbeDestination(*destination))
                return std::nullopt;
            request.destinations.push_back(*destination);
        }
        // Each destination once: a probe asked twice is a turn of the user's pace spent twice.
        std::vector<std::uint32_t> sorted = request.destinations;
        // Duplicates are found in a sorted copy, so request.destinations keeps the caller's order,
        // the order the set's results come back in.
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return std::nullopt;
        request.interfaceIndex = static_cast<unsigned>(*index);
        request.source = *source;
        return request;
    }
    if (verb == "ECHO" && words.size() == 4) {
        request.kind = Kind::Echo;
        const auto destination = Dotted(words[1]);
        const auto timeout = Number(words[2], kMaxEchoTimeoutMs);
        auto data = Hex(words[3]);
        // The timeout must be from 1 to kMaxEchoTimeoutMs. Data of "-" parses to an empty payload.
        if (!destination || !IsProbeDestination(*destination) || !timeout || *timeout == 0 || !data)
            return std::nullopt;
        request.address = *destination;
        request.timeoutMs = static_cast<int>(*timeout);
        request.data = std::move(*data);
        return request;
    }
    return std::nullopt;
}

std::string FormatResult(int error) {
    return "R " + std::to_string(error);
}

std::optional<int> ParseResult(std::string_view line) {
    const auto words = Words(line);
    if (words.size() != 2 || words[0] != "R")
        return std::nullopt;
    // Results are non-negative errno values up to 4095, with 0 for success.
    const auto error = Number(words[1], 4095);
    if (!error)
        return std::nullopt;
    return static_cast<int>(*error);
}

std::string FormatEcho(const EchoResult& result) {
    return "E " + std::to_string(result.started ? 1 : 0) + " " + std::to_string(result.replies) +
           " " + std::to_string(result.error);
}

std::optional<EchoResult> ParseEcho(std::string_view line) {
    const auto words = Words(line);
    if (words.size() != 4 || words[0] != "E")
        return std::nullopt;
    const auto started = Number(words[1], 1);
    // A reply count is accepted only as 0 or 1.
    const auto replies = Number(words[2], 1);
    const auto error = Number(words[3], 4095);
    if (!started || !replies || !error)
        return std::nullopt;
    EchoResult result;
    result.started = *started == 1;
    result.replies = static_cast<int>(*replies);
    result.error = static_cast<int>(*error);
    return result;
}

std::string FormatProbeSet(const std::vector<int>& results) {
    std::string line = "S";
    for (const int result : results)
        line += " " + std::to_string(result);
    return line;
}

std::optional<std::vector<int>> ParseProbeSet(std::string_view line, std::size_t count) {
    // A helper that refuses a whole set answers with an "R" line, and its errno is given to every
    // destination: "R 13" with count 3 gives {13, 13, 13}. "R 0" is no valid answer to a set.
    if (const auto refused = ParseResult(line)) {
        if (*refused == 0)
            return std::nullopt;
        return std::vector<int>(count, *refused);
    }
    const auto words = Words(line);
    // Otherwise the line must be "S" followed by exactly one number per destination; a count of 0
    // never matches.
    if (count == 0 || words.size() != count + 1 || words[0] != "S")
        return std::nullopt;
    std::vector<int> results;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto result = Number(words[i], 4095);
        if (!result)
            return std::nullopt;
        results.push_back(static_cast<int>(*result));
    }
    return results;
}

} // namespace seekmark::nethelper
