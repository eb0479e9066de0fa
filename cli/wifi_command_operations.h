#pragma once
// `--wifi-apply PLAN`: many cameras put on Wi-Fi from the command line.

#include <string>

#include "cli/command_line.h"

namespace seekmark {

// Reads the plan (and the key file and password), searches, runs the dry run, and unless
// --dry-run sends each Ready camera its update, waits once, searches again and verifies; writes
// the report to standard output and a summary to standard error. Returns the exit status: 0 when
// every camera was done (with --dry-run: is ready), 1 when some were not, 2 on an error (nothing
// was sent then).
int RunWifiBatch(const CommandLine& command, const std::string& program);

} // namespace seekmark
