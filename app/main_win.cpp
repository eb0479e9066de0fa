// Start-up on Windows: the command line only (--list, --help, --version). The window needs Qt,
// which the Windows build does not have yet; the command line says so when asked for it.

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/command_line.h"
#include "cli/command_line_operations.h"

int main(int argc, char* argv[]) {
    // The listing is the same bytes as on Linux: no line ending is turned into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return seekmark::RunCommandLine(argc, argv).value_or(seekmark::kExitError);
}
