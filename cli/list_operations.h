#pragma once
// One search without a window, for `--list`: the request broadcast out of every interface (or
// one), every answer taken for as long as the listening time lasts, however many cameras answer.
// The temporary link-local address is arranged and removed as the window does it.

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/found_cameras.h"

namespace seekmark {

struct HeadlessSearchResult {
    CameraList cameras{CameraList::kUnbounded};
    SearchObservations seen;
    // Why the search could not run (no socket, an interface that cannot broadcast); one line.
    std::string error;
    bool interrupted = false;
};

// What becomes of the temporary link-local address when the search ends: removed, or kept for
// the work that follows (a batch reaches its cameras there until it has verified them, and the
// caller removes it then).
enum class AutoIpAliasAfterSearch { kRemove, kKeep };

// `interrupted` is polled a few times a second; once it says so, the search ends early (still
// removing the temporary address, unless it is to be kept).
HeadlessSearchResult
RunHeadlessSearch(const CommandLine& command, const std::function<bool()>& interrupted,
                  AutoIpAliasAfterSearch alias = AutoIpAliasAfterSearch::kRemove);

// The host firewalls that are running and may drop the replies ("firewalld", "ufw"), found by
// reading only: the process list and ufw's configuration. Nothing is run or changed.
std::vector<std::string> ActiveHostFirewalls();

} // namespace seekmark
