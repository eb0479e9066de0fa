#pragma once
// How the device list orders two rows by one of its columns.

#include <string_view>

namespace seekmark {

enum DeviceListColumn { kTitleColumn = 0, kAddressColumn = 1, kPortColumn = 2, kMacColumn = 3 };

// Negative, zero or positive as row a sorts before, with or after row b, ascending. Title and
// MAC compare without regard to the case of A to Z; addresses compare as unsigned 32-bit numbers
// with the first octet most significant; ports compare as numbers. `descending` flips the sign.
int CompareListTexts(int column, std::string_view a, std::string_view b, bool descending = false);

} // namespace seekmark
