#pragma once
// Applying a batch set-up on the wire: the dry run's probes and login checks, one pass that sends
// every Ready row its settings (the set packet broadcast by MAC, or the form post to its
// address), one follow-up search, and the check of each camera by MAC against its plan. Nothing
// is retried. The window runs the steps itself (the sending through RunBlockingToEnd, its own
// search in between); the command line runs ApplyBatch with a search of its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lan/batch_check.h"
#include "lan/batch_plan.h"
#include "lan/batch_result.h"
#include "lan/lan_operations.h"
#include "lan/range_plan.h"

namespace seekmark {

// A login at a camera with an address of its own: 1 accepted, 0 refused, -1 unreachable
// (kStreamUnauthorized and the other CheckCameraLogin results). `userName` and `password` are
// camera bytes.
using BatchLoginCheck = std::function<int(const ListedCamera& camera, const std::string& userName,
                                          const std::string& password)>;

// How the dry run reaches the network. Empty hooks: nothing answers, no login is checked. The
// dry run calls them from several threads at once.
struct BatchProbeHooks {
    // Whether a host answers for the address (an ARP probe from this host's address).
    AddressProbe addressAnswers;
    BatchLoginCheck checkLogin;
    // Where a form post would reach the camera (FormPostAddress), nothing when it would not.
    std::function<std::optional<Ipv4>(const ListedCamera& camera)> formPostAddress;
};

// This host's: the ARP probe from the local address, CheckCameraLogin over HTTP(S), a connection
// to port 80 for the form post's address.
BatchProbeHooks SystemBatchProbeHooks();

// MakeRangePlan where an address counts as answered when a listed camera reports it or
// `hooks.addressAnswers` says a host answers for it. The candidates are probed many at a time
// (a free address costs the probe's whole wait), so a range for N cameras takes a few probe
// waits, not N.
RangePlanResult MakeRangePlanOnNetwork(std::span<const MacBytes> cameras,
                                       const RangeRequest& request,
                                       std::span<const ListedCamera> listed,
                                       const BatchProbeHooks& hooks);

// CheckBatchPlan with `hooks.addressAnswers`, then a login check of every Ready row
// LoginCheckApplies to, a few cameras at a time: refused "Password is incorrect" when the camera
// refuses the login. A
// form post row is first tried the way Apply sends it, by a connection to port 80
// (`hooks.formPostAddress`): its form post goes to the address that took it, and a camera that
// takes none is refused, as Apply could send it nothing. Sends nothing that sets anything.
std::vector<BatchRow> DryRunBatch(const BatchPlan& plan, std::span<const ListedCamera> listed,
                                  const BatchLogin& login, const BatchProbeHooks& hooks);

// How the settings go out. Empty hooks send nothing (a test's recorder fills them).
struct BatchSendHooks {
    std::function<void(std::span<const std::uint8_t> packet)> sendPacket; // broadcast
    std::function<ConfigMngDelivery(Ipv4 address, std::string_view request)> sendFormPost;
    // After each row: how many of `total` Ready rows have been handled. Optional.
    std::function<void(int handled, int total)> progress;
    // Asked before each row: true stops the pass (a cancel, a close); the rows not reached stay
    // Ready. Optional.
    std::function<bool()> stopRequested;
};

// BroadcastLanSetPacketOn (out of `interfaceName` only, or every interface when it is empty)
// and SendConfigMngRequest.
BatchSendHooks SystemBatchSendHooks(std::string interfaceName = {});

// One pass over the rows: each Ready row's settings go out once, by its channel, and it becomes
// Sent; a form post that made no connection sent nothing, and the row is Refused ("Connect fail:
// nothing was sent"). Other rows are left alone, and so are the Ready rows after a stop. Returns
// the form posts' answers by row index (empty for the packet and for rows not sent), for
// VerifyBatch.
std::vector<std::string> SendBatch(std::vector<BatchRow>& rows, const BatchSendHooks& hooks);

// How long to wait after sending before the follow-up search, as the wizard waits: 8 s when any
// row went by the packet, 4 s when only form posts went, 0 when nothing was sent.
int BatchSearchDelayMs(std::span<const BatchRow> rows);

// After VerifyBatch: each Done row that changes the password is checked by a login with the new
// password (NewPasswordLogin) at the address the follow-up search `listed` gives for its MAC,
// where NewPasswordCheckOf allows one, and ConfirmNewPassword decides. An empty `checkLogin`
// reaches nothing: such rows end NotConfirmed.
void ConfirmNewPasswords(std::vector<BatchRow>& rows, std::span<const ListedCamera> listed,
                         const BatchLoginCheck& checkLogin);

// What the follow-up search saw: every camera it listed, or why it did not run to its end.
struct FollowUpSearchResult {
    std::vector<ListedCamera> listed;
    std::string failure; // empty when the search ran to its end
};

struct BatchApplyHooks {
    BatchSendHooks send;
    // Waits `delayMs`, then searches once. Empty: the search lists nothing.
    std::function<FollowUpSearchResult(int delayMs)> followUpSearch;
    // The login that confirms a new password (ConfirmNewPasswords).
    BatchLoginCheck checkLogin;
};

// SendBatch, then (when anything was sent) one follow-up search, VerifyBatch and
// ConfirmNewPasswords. Rows a stop kept from being sent are Refused ("cancelled before it was
// sent"). A follow-up search that did not run to its end checks nothing: every row that was sent
// becomes NotConfirmed with its failure as the reason (MarkSentNotConfirmed). `rows` is the dry
// run's table; returns the result table. The window runs it on its own thread, its hooks waiting
// off it; the command line runs it as it is.
std::vector<BatchRow> ApplyBatch(std::vector<BatchRow> rows, const BatchApplyHooks& hooks);

} // namespace seekmark
