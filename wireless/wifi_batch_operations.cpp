/*
 * Runs a Wi-Fi batch against cameras and the host network, around the pure checks. DryRunWifiBatch
 * checks the plan, reads each Ready camera many at a time and checks its reads, then probes the
 * planned fixed addresses. ApplyWifiBatch sends each Ready row's update in order, waits for the
 * cameras to join, then verifies the sent rows against a follow-up search. All network access goes
 * through hook structs, so each step can be replaced. SystemWifiProbeHooks and
 * SystemWifiApplyHooks supply the hooks that use the host and the cameras.
 */
#include "wireless/wifi_batch_operations.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "base/at_most_at_once.h"
#include "base/fixed_text.h"
#include "camhttp/camera_operations.h"
#include "camhttp/http_requests.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"

namespace seekmark {

namespace {

// The dry run's reads go out this many cameras at a time, as the wired dry run's logins: each
// worker takes the next camera as soon as it is done with one.
constexpr std::size_t kConcurrentReads = 24;
// The address probes this many at a time: each waits up to a second for an answer that a free
// address never gives.
constexpr std::size_t kConcurrentProbes = 32;
// The wait is slept in slices this long, the stop asked between them.
constexpr int kWaitSliceMs = 100;

// The same site-survey request the survey page sends.
constexpr std::string_view kSurveyPath = "/cgi-bin/test.cgi?action=get_ap_info";

// Reads `path` into `text`; false (and `reads` says which read) when it did not end Ok.
bool Read(CameraSession& session, std::string_view path, const char* what, std::string& text,
          WifiCameraReads& reads, bool* mayBeCut = nullptr) {
    // Each read gets a fresh buffer. On failure, reads.outcome keeps the failing outcome, because
    // ReadCamera stops at the first false.
    std::vector<char> storage(kWirelessReplySize);
    ReplyBuffer reply(storage);
    reads.outcome = CameraGet(session, path, reply);
    if (reads.outcome != CameraGetOutcome::Ok) {
        reads.failedRead = what;
        return false;
    }
    text = std::string(reply.Text());
    // A full buffer (Room() 0) tells ParseSurvey that the survey's last line may have been cut.
    if (mayBeCut)
        *mayBeCut = reply.Room() == 0;
    return true;
}

WifiCameraReads ReadCamera(const ListedCamera& camera, const std::string& userName,
                           const std::string& password) {
    WifiCameraReads reads;
    // When the camera has no address on the host's links, beyondRouter is set and nothing is sent.
    const auto record =
        OnLinkRecord(camera.device, [](Ipv4 address) { return IsOnHostLink(address); });
    if (!record) {
        reads.beyondRouter = true;
        return reads;
    }
    DeviceRecord device = *record;
    // States of this camera's own: several cameras are read at once.
    HostNetState hostState = TheHostNetState();
    CameraHttpState httpState = TheCameraHttpState();
    // The address as the survey page chooses it: IpAddress when it answers echo, else the
    // link-local one of the firmware that has it; without one, IpAddress all the same.
    const CameraAddressChoice choice = ChooseCameraAddress(device, SystemHostNetwork(), hostState);
    // The address is chosen as on the survey page. A non-primary choice on "02" firmware that is
    // not LinkLocal fails as "no answer to echo".
    device.UsePrimaryAddress = 1;
    if (choice != CameraAddressChoice::Primary && FieldEquals(device.HeaderVersion, "02")) {
        if (choice != CameraAddressChoice::LinkLocal) {
            reads.outcome = CameraGetOutcome::Failed;
            reads.failedRead = "no answer to echo";
            return reads;
        }
        device.UsePrimaryAddress = 0;
    }
    CameraHooks hooks;
    hooks.credentials = [userName, password] { return CameraCredentials{userName, password}; };
    CameraSession session{SystemCameraNetwork(), httpState, device, hooks, CameraGetOptions{}};
    // The reads are chained with &&, so the first failure skips the later reads and leaves the
    // outcome and failedRead that Read set.
    if (Read(session, kSurveyPath, "the site survey", reads.survey, reads, &reads.surveyMayBeCut) &&
        Read(session, ListPath(device, "Network.Wireless"), "the wireless settings", reads.wireless,
             reads) &&
        Read(session, ListPath(device, "Network.Interface"), "the interface settings",
             reads.interfaceSettings, reads)) {
        reads.outcome = CameraGetOutcome::Ok;
    }
    // The record and auth mode are returned even after a failure; CheckWifiReads uses them only
    // for rows that read Ok.
    reads.device = device;
    reads.useDigestAuth = httpState.UseDigestAuth;
    return reads;
}

} // namespace

WifiProbeHooks SystemWifiProbeHooks() {
    WifiProbeHooks hooks;
    hooks.readCamera = ReadCamera;
    hooks.addressAnswers = [](Ipv4 address) {
        std::string source;
        // The host's local address is passed as the source of the ARP probe.
        GetLocalAddress(source);
        return ArpProbeAnswered(FormatIpv4(address), source);
    };
    hooks.addressSetAnswers = [](std::span<const Ipv4> addresses) {
        std::string source;
        GetLocalAddress(source);
        return ArpProbeSetAnswered(addresses, source);
    };
    return hooks;
}

std::vector<WifiBatchRow> DryRunWifiBatch(const WifiPlan& plan,
                                          std::span<const ListedCamera> listed,
                                          const BatchLogin& login, const WifiProbeHooks& hooks) {
    std::vector<WifiBatchRow> rows = CheckWifiPlan(plan, listed, login);

    std::vector<std::size_t> toRead;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].status == BatchStatus::Ready && FindListedCamera(rows[i].mac, listed))
            toRead.push_back(i);
    const auto check = [&](std::size_t i) {
        WifiBatchRow& row = rows[i];
        WifiCameraReads reads;
        // A missing readCamera hook counts as a failed site survey.
        if (hooks.readCamera) {
            reads =
                hooks.readCamera(*FindListedCamera(row.mac, listed), row.userName, row.password);
        } else {
            reads.outcome = CameraGetOutcome::Failed;
            reads.failedRead = "the site survey";
        }
        if (reads.beyondRouter) {
            row.status = BatchStatus::Refused;
            row.detail = row.listedIp == 0 ? "listed at 0.0.0.0, with no link-local address on "
                                             "this host's links: nothing was asked"
                                           : std::string(kBeyondRouter);
            return;
        }
        CheckWifiReads(row, plan.entries[i], reads);
    };
    // Each task writes only its own row, rows[toRead[k]], and reads the matching plan entry.
    RunAtMostAtOnce(toRead.size(), kConcurrentReads, [&](std::size_t k) { check(toRead[k]); });

    std::vector<std::size_t> toProbe;
    std::vector<Ipv4> addresses;
    // Probes follow the reads, since only rows still Ready after them can need one.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (WifiAddressNeedsProbe(rows[i])) {
            toProbe.push_back(i);
            addresses.push_back(rows[i].ip);
        }
    if (toProbe.empty())
        return rows;
    // Together where the hooks can (the helper's set of probes), else many at a time.
    std::optional<std::vector<std::optional<bool>>> answers;
    // The set probe is used when there is a hook for it. A missing answer, or one of the wrong
    // size, falls back to one probe per address; without an addressAnswers hook, an address counts
    // as not answered.
    if (hooks.addressSetAnswers)
        answers = hooks.addressSetAnswers(addresses);
    if (!answers || answers->size() != addresses.size()) {
        answers.emplace(addresses.size());
        RunAtMostAtOnce(addresses.size(), kConcurrentProbes, [&](std::size_t k) {
            (*answers)[k] = hooks.addressAnswers ? hooks.addressAnswers(addresses[k])
                                                 : std::optional<bool>(false);
        });
    }
    // answers[k] belongs to row toProbe[k], since both were filled in the same order.
    for (std::size_t k = 0; k < toProbe.size(); ++k)
        CheckWifiAddress(rows[toProbe[k]], (*answers)[k]);
    return rows;
}

WifiApplyHooks SystemWifiApplyHooks() {
    WifiApplyHooks hooks;
    hooks.sendUpdate = [](const WifiBatchRow& row) {
        DeviceRecord device = row.device;
        CameraHttpState state;
        // The update goes out with the auth mode the reads found, to the address recorded in
        // row.device.
        state.UseDigestAuth = row.useDigestAuth;
        CameraHooks cameraHooks;
        cameraHooks.credentials = [&row] { return CameraCredentials{row.userName, row.password}; };
        CameraSession session{SystemCameraNetwork(), state, device, cameraHooks,
                              CameraGetOptions{}};
        return SendCameraUpdate(session, row.updatePath);
    };
    return hooks;
}

void SendWifiBatch(std::vector<WifiBatchRow>& rows, const WifiApplyHooks& hooks) {
    // total counts the Ready rows before sending, so progress reports, for example, 2 of 5 after
    // the second send. A stop breaks before the next send and leaves the rest Ready. A missing or
    // failing sendUpdate refuses the row.
    const int total = static_cast<int>(std::count_if(
        rows.begin(), rows.end(), [](const auto& r) { return r.status == BatchStatus::Ready; }));
    int handled = 0;
    for (WifiBatchRow& row : rows) {
        if (row.status != BatchStatus::Ready)
            continue;
        if (hooks.stopRequested && hooks.stopRequested())
            break;
        if (hooks.sendUpdate && hooks.sendUpdate(row)) {
            row.status = BatchStatus::Sent;
            row.detail.clear();
        } else {
            row.status = BatchStatus::Refused;
            row.detail = "Connect fail: nothing was sent";
        }
        ++handled;
        if (hooks.progress)
            hooks.progress(handled, total);
    }
}

std::vector<WifiBatchRow> ApplyWifiBatch(std::vector<WifiBatchRow> rows,
                                         const WifiApplyHooks& hooks) {
    SendWifiBatch(rows, hooks);
    for (WifiBatchRow& row : rows) {
        // A row still Ready after sending was never sent, because a stop came first.
        if (row.status == BatchStatus::Ready) {
            row.status = BatchStatus::Refused;
            row.detail = "cancelled before it was sent";
        }
    }
    // With nothing sent there is no wait and no search.
    if (std::none_of(rows.begin(), rows.end(),
                     [](const auto& r) { return r.status == BatchStatus::Sent; }))
        return rows;

    if (hooks.announceWait)
        hooks.announceWait(WifiJoinWaitNotice(rows, hooks.joinWaitMs));
    const auto stopped = [&hooks] { return hooks.stopRequested && hooks.stopRequested(); };
    // Waits joinWaitMs in slices of at most kWaitSliceMs, checking for a stop between them. For
    // example, 250 ms sleeps 100, 100 and 50.
    for (int waited = 0; waited < hooks.joinWaitMs; waited += kWaitSliceMs) {
        if (stopped())
            break;
        const int slice = std::min(kWaitSliceMs, hooks.joinWaitMs - waited);
        if (hooks.sleep)
            hooks.sleep(slice);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
    // This check also catches a stop during the last slice; sent rows are then marked as not
    // confirmed.
    if (stopped()) {
        MarkWifiSentNotConfirmed(rows, "stopped during the wait for the cameras to join: "
                                       "not looked for on Wi-Fi");
        return rows;
    }
    FollowUpSearchResult search;
    if (hooks.search)
        search = hooks.search();
    // A search failure marks the sent rows as not confirmed instead of verifying them against an
    // incomplete list.
    if (!search.failure.empty()) {
        MarkWifiSentNotConfirmed(rows, search.failure);
        return rows;
    }
    VerifyWifiBatch(rows, search.listed);
    return rows;
}

} // namespace seekmark
