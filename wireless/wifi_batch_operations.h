#pragma once
// Putting many cameras on Wi-Fi at once, on the wire: the dry run reads every camera (its site
// survey, its wireless and interface settings) a few at a time and probes the planned fixed
// addresses; Apply sends each Ready camera its one update, waits once for all of them to join
// (the single-camera flow's 35 s), searches once and finds each camera by its wireless MAC address
// (the WLAN test). Nothing is retried. The cameras come from the caller (a search's list), never
// from a table of the window's.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "lan/batch_check.h"
#include "lan/batch_operations.h"
#include "lan/batch_result.h"
#include "wireless/wifi_batch_check.h"
#include "wireless/wifi_batch_result.h"
#include "wireless/wifi_plan.h"

namespace seekmark {

// The single-camera flow's waits after its update, one camera at a time: the countdown (35 ticks
// of Timer1), then the WLAN test's pause and its listening.
inline constexpr int kWlanJoinWaitMs = 35000;
inline constexpr int kWlanTestSettleMs = 3000;
inline constexpr int kWlanTestListenMs = 5000;

// Reads one camera as the wireless pages do (WifiCameraReads), logging in with `userName` and
// `password` (camera bytes). Called from several threads at once.
using WifiCameraReader = std::function<WifiCameraReads(
    const ListedCamera& camera, const std::string& userName, const std::string& password)>;

// How the dry run reaches the network. Empty hooks: every read fails, nothing answers a probe.
struct WifiProbeHooks {
    WifiCameraReader readCamera;
    AddressProbe addressAnswers; // a host answers for the address (the form's ARP probe)
    // The same for several addresses asked together, in their order; nothing where they are not
    // asked together, and `addressAnswers` asks each. Empty: each is asked alone.
    std::function<std::optional<std::vector<std::optional<bool>>>(std::span<const Ipv4>)>
        addressSetAnswers;
};

// This host's: the reads over HTTP(S) only at the camera's addresses on the host's links
// (OnLinkRecord; beyondRouter, nothing asked, else), at the address that answers echo as the
// survey page chooses it; the ARP probe from the local address.
WifiProbeHooks SystemWifiProbeHooks();

// CheckWifiPlan, then the reads of every Ready row, a few cameras at a time (an unreachable camera
// costs its time-out once for the batch, and no web server or this host's connection count is
// flooded), each checked by CheckWifiReads (a camera beyond a router: kBeyondRouter), then the
// probes of the planned fixed addresses, many at a time (CheckWifiAddress). Sends nothing that
// sets anything; the reads send the password, by Digest, and in clear (Basic) to a camera that
// refuses Digest, as the wireless pages do.
std::vector<WifiBatchRow> DryRunWifiBatch(const WifiPlan& plan,
                                          std::span<const ListedCamera> listed,
                                          const BatchLogin& login, const WifiProbeHooks& hooks);

// How Apply reaches the network and the person. Empty hooks send nothing and find nothing.
struct WifiApplyHooks {
    // Sends a Ready row its update (row.updatePath to row.device); true when it went out.
    std::function<bool(const WifiBatchRow& row)> sendUpdate;
    // Asked before each camera and during the wait: true stops (a cancel, a close, an interrupt).
    std::function<bool()> stopRequested;
    // After each camera: how many of `total` Ready rows have been handled.
    std::function<void(int handled, int total)> progress;
    // The wait for the cameras to join, once for all; tests shorten it.
    int joinWaitMs = kWlanJoinWaitMs;
    // Told once, before the wait: what the person is to do (WifiJoinWaitNotice).
    std::function<void(const std::string& notice)> announceWait;
    // Sleeps a slice of the wait; empty: the thread sleeps.
    std::function<void(int ms)> sleep;
    // One search after the wait: every camera that answered, or why it did not run to its end.
    std::function<FollowUpSearchResult()> search;
};

// SendCameraUpdate to each row's camera, with the scheme and address its reads used; the thread
// sleeps through the wait. The caller adds the stop, the notice and the search.
WifiApplyHooks SystemWifiApplyHooks();

// One pass over the rows: each Ready row's update goes out once and it becomes Sent; one that
// could not be sent (no connection) is Refused "Connect fail: nothing was sent". Rows after a stop
// stay Ready.
void SendWifiBatch(std::vector<WifiBatchRow>& rows, const WifiApplyHooks& hooks);

// SendWifiBatch; the rows a stop kept from being sent become Refused "cancelled before it was
// sent". When anything was sent: the notice, one wait of joinWaitMs (a stop during it ends it, and
// every sent row is NotConfirmed), one search (one that did not run to its end confirms nothing:
// NotConfirmed with its failure) and VerifyWifiBatch. `rows` is the dry run's table; returns the
// result table.
std::vector<WifiBatchRow> ApplyWifiBatch(std::vector<WifiBatchRow> rows,
                                         const WifiApplyHooks& hooks);

} // namespace seekmark
