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
// (kStreamUnauthorized and the other CheckCameraLogin results), or kLoginBeyondRouter when none
// went because the camera is on none of the host's links. `userName` and `password` are camera
// bytes.
using BatchLoginCheck = std::function<int(const ListedCamera& camera, const std::string& userName,
                                          const std::string& password)>;

// A password never goes through a router: what answers for the address a camera's (unchecked)
// answer named may be anything. The login check's answer for a camera on none of the host's
// links, neither by its address nor by its link-local one:
inline constexpr int kLoginBeyondRouter = -2;
// and what its row says: a web-form camera is refused (its form would go the same way); a
// set-packet camera, whose packet goes out on the link itself, stays ready, its login unchecked.
inline constexpr std::string_view kBeyondRouter =
    "reached only through a router: no password is sent to it";
inline constexpr std::string_view kLoginNotCheckedBeyondRouter =
    "password not checked: the camera is reached only through a router";

// The camera's record with only its addresses on the host's links (`onLink`): its own address,
// else its link-local one (HeaderVersion "02") in its place; nothing when neither is. What a
// login or a form post is given, so that it can reach the camera by no other way.
std::optional<DeviceRecord> OnLinkRecord(const DeviceRecord& device,
                                         const std::function<bool(Ipv4)>& onLink);

// How the dry run reaches the network. Empty hooks: nothing answers, no login is checked. The
// dry run calls them from several threads at once.
struct BatchProbeHooks {
    // Whether a host answers for the address (an ARP probe from this host's address).
    AddressProbe addressAnswers;
    // The same for several addresses asked together, the answers in their order; nothing where
    // they are not asked together, and `addressAnswers` asks each. Empty: each is asked alone.
    std::function<std::optional<std::vector<std::optional<bool>>>(std::span<const Ipv4>)>
        addressSetAnswers;
    BatchLoginCheck checkLogin;
    // Where a form post would reach the camera (FormPostAddress), nothing when it would not.
    std::function<std::optional<Ipv4>(const ListedCamera& camera)> formPostAddress;
    // Whether an address is on one of the host's own links (IsOnHostLink). Empty: every one is.
    std::function<bool(Ipv4 address)> onHostLink;
};

// This host's: the ARP probe from the local address (a set of them through the network helper
// together, ArpProbeSetAnswered), CheckCameraLogin over HTTP(S) and a
// connection to port 80 for the form post's address, both only at the camera's addresses on the
// host's links (OnLinkRecord; kLoginBeyondRouter, no address), and IsOnHostLink.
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
// takes none is refused, as Apply could send it nothing. A camera on none of the host's links
// (`hooks.onHostLink`, or the login check's kLoginBeyondRouter) is neither connected to nor
// logged in to: its row says kBeyondRouter or kLoginNotCheckedBeyondRouter. Sends nothing that
// sets anything, but the login check sends the password: by Digest, and in clear (Basic) to a
// camera that refuses Digest, as the single-camera flows do.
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
// and SendConfigMngRequest, the latter only to an address on one of the host's own links
// (IsOnHostLink): to any other nothing is sent.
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
// reaches nothing: such rows end NotConfirmed, as do those whose camera is reached only through a
// router (kLoginBeyondRouter), with that reason.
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
