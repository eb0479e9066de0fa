/*
 * Orders two device-list cell texts by column: addresses as parsed IPv4 values, ports as integers,
 * and every other column as text with only a to z folded to upper case, then negates the result
 * for a descending sort.
 */
#include "discovery/list_compare.h"

#include <charconv>
#include <cstdint>

#include "base/ipv4.h"

namespace seekmark {

namespace {

int CompareCaseInsensitive(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u >= 'a' && u <= 'z') ? u - 'a' + 'A' : u;
        };
        // Bytes compare as unsigned, so "abc" against "ABD" gives 'C' minus 'D', -1. Equal
        // prefixes fall through to the length test, which puts "AB" before "ABC".
        const int d = fold(a[i]) - fold(b[i]);
        if (d != 0)
            return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Text that does not parse reads as 0, as a camera's list never holds anything else.
std::uint32_t AddressValue(std::string_view text) {
    const auto address = ParseIpv4(text);
    return address ? Ipv4ToHostValue(*address) : 0;
}

long long NumberValue(std::string_view text) {
    long long value = 0;
    // On text that does not start with a digit or minus sign, including empty text, from_chars
    // leaves value at 0. Digits stop at the first other character, so "80x" reads as 80.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

template <typename T> int Order(T a, T b) {
    return a == b ? 0 : (a > b ? 1 : -1);
}

} // namespace

int CompareListTexts(int column, std::string_view a, std::string_view b, bool descending) {
    int result = 0;
    switch (column) {
    case kAddressColumn:
        result = Order(AddressValue(a), AddressValue(b));
        break;
    case kPortColumn:
        result = Order(NumberValue(a), NumberValue(b));
        break;
    default:
        result = CompareCaseInsensitive(a, b);
        break;
    }
    return descending ? -result : result;
}

} // namespace seekmark
