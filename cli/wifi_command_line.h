#pragma once
// The command line's Wi-Fi batch, `--wifi-apply PLAN`: its part of `--help`.

#include <string>

namespace seekmark {

// The paragraph of `--help` on --wifi-apply and --key-file, each line ending in a line break.
std::string WifiUsageText();

} // namespace seekmark
