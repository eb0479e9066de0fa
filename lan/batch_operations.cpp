#include "lan/batch_operations.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "base/at_most_at_once.h"
#include "camhttp/camera_operations.h"
#include "hostnet/host_operations.h"
#include "hostnet/hostnet_state.h"
#include "lan/config_mng_request.h"
#include "lan/lan_set_packet.h"

namespace seekmark {

namespace {

// The address probes of one dry run go out this many at a time: each waits up to a second for
// an answer that a free address never gives.
constexpr std::size_t kConcurrentProbes = 32;
// The dry run's login checks go out this many at a time, each worker taking the next camera as
// soon as it is done with one: twenty silent cameras among a hundred then cost about one login
// time-out, not one per round. One connection per camera, so no web server is flooded.
constexpr std::size_t kConcurrentLogins = 24;

constexpr int kPacketSearchDelayMs = 8000;
constexpr int kFormPostSearchDelayMs = 4000;

// Probes every address of `addresses` not yet in `answered`: together where the hooks can,
// else kConcurrentProbes at a time.
void ProbeAll(const std::vector<Ipv4>& addresses, const BatchProbeHooks& hooks,
              std::map<Ipv4, std::optional<bool>>& answered) {
    std::vector<Ipv4> left;
    for (Ipv4 a : addresses)
        if (!answered.count(a))
            left.push_back(a);
    std::sort(left.begin(), left.end());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    if (left.empty())
        return;
    if (hooks.addressSetAnswers) {
        if (const auto together = hooks.addressSetAnswers(left);
            together && together->size() == left.size()) {
            for (std::size_t i = 0; i < left.size(); ++i)
                answered[left[i]] = (*together)[i];
            return;
        }
    }
    const AddressProbe& answer = hooks.addressAnswers;
    if (!answer) {
        for (Ipv4 a : left)
            answered[a] = std::nullopt; // nobody to ask: the probe cannot tell
        return;
    }
    std::vector<std::optional<bool>> answers(left.size());
    RunAtMostAtOnce(left.size(), kConcurrentProbes,
                    [&](std::size_t i) { answers[i] = answer(left[i]); });
    for (std::size_t i = 0; i < left.size(); ++i)
        answered[left[i]] = answers[i];
}

} // namespace

RangePlanResult MakeRangePlanOnNetwork(std::span<const MacBytes> cameras,
                                       const RangeRequest& request,
                                       std::span<const ListedCamera> listed,
                                       const BatchProbeHooks& hooks) {
    std::set<Ipv4> held;
    for (const ListedCamera& camera : listed)
        held.insert(camera.device.IpAddress);
    std::map<Ipv4, std::optional<bool>> answered;
    // Each round plans with what is known, taking every address not yet probed as free, then
    // probes those; it ends when the plan uses only addresses not known to be taken (one the
    // probe could not tell about is planned, and the check says it was not checked).
    while (true) {
        std::vector<Ipv4> unknown;
        RangePlanResult result = MakeRangePlan(cameras, request, [&](Ipv4 a) {
            if (held.count(a))
                return true;
            if (!hooks.addressAnswers)
                return false;
            if (const auto it = answered.find(a); it != answered.end())
                return it->second.value_or(false);
            unknown.push_back(a);
            return false;
        });
        if (unknown.empty())
            return result;
        ProbeAll(unknown, hooks, answered);
    }
}

std::optional<DeviceRecord> OnLinkRecord(const DeviceRecord& device,
                                         const std::function<bool(Ipv4)>& onLink) {
    const bool linkLocal = device.HeaderVersion[0] == '0' && device.HeaderVersion[1] == '2' &&
                           device.AutoIpAddress != 0 && onLink(device.AutoIpAddress);
    DeviceRecord record = device;
    if (onLink(device.IpAddress)) {
        if (!linkLocal)
            record.AutoIpAddress = device.IpAddress;
        return record;
    }
    if (!linkLocal)
        return std::nullopt;
    record.IpAddress = device.AutoIpAddress;
    return record;
}

BatchProbeHooks SystemBatchProbeHooks() {
    BatchProbeHooks hooks;
    hooks.onHostLink = [](Ipv4 address) { return IsOnHostLink(address); };
    hooks.addressAnswers = [](Ipv4 address) {
        std::string source;
        GetLocalAddress(source);
        return ArpProbeAnswered(FormatIpv4(address), source);
    };
    hooks.addressSetAnswers = [](std::span<const Ipv4> addresses) {
        std::string source;
        GetLocalAddress(source);
        return ArpProbeSetAnswered(addresses, source);
    };
    hooks.checkLogin = [onLink = hooks.onHostLink](const ListedCamera& camera,
                                                   const std::string& userName,
                                                   const std::string& password) {
        const auto record = OnLinkRecord(camera.device, onLink);
        if (!record)
            return kLoginBeyondRouter;
        DeviceRecord device = *record;
        CameraHooks cameraHooks;
        cameraHooks.credentials = [userName, password] {
            return CameraCredentials{userName, password};
        };
        // States of this check's own: several checks run at once.
        CameraHttpState httpState = TheCameraHttpState();
        HostNetState hostState = TheHostNetState();
        CameraSession session{SystemCameraNetwork(), httpState, device, cameraHooks,
                              CameraGetOptions{}};
        return CheckCameraLogin(session, SystemHostNetwork(), hostState);
    };
    hooks.formPostAddress = [onLink = hooks.onHostLink](const ListedCamera& camera) {
        const auto record = OnLinkRecord(camera.device, onLink);
        return record ? FormPostAddress(*record) : std::nullopt;
    };
    return hooks;
}

std::vector<BatchRow> DryRunBatch(const BatchPlan& plan, std::span<const ListedCamera> listed,
                                  const BatchLogin& login, const BatchProbeHooks& hooks) {
    // A first check without the probes says which rows get as far as the address question;
    // their addresses are then probed together, and the check runs again with the answers.
    std::set<Ipv4> asked;
    CheckBatchPlan(plan, listed, login, BatchObservations{[&](Ipv4 address) {
                       asked.insert(address);
                       return std::optional<bool>(false);
                   }});
    std::map<Ipv4, std::optional<bool>> answered;
    if (hooks.addressAnswers)
        ProbeAll(std::vector<Ipv4>(asked.begin(), asked.end()), hooks, answered);
    std::vector<BatchRow> rows =
        CheckBatchPlan(plan, listed, login, BatchObservations{[&](Ipv4 address) {
                           const auto it = answered.find(address);
                           return it != answered.end() ? it->second : std::optional<bool>(false);
                       }});

    // The login checks, a few cameras at a time: an unreachable camera costs its time-out once
    // for the whole batch, not once per camera, and no camera's web server or this host's
    // connection count is flooded.
    struct Check {
        BatchRow* row;
        const ListedCamera* camera;
    };
    std::vector<Check> checks;
    for (BatchRow& row : rows) {
        if (!LoginCheckApplies(row, listed))
            continue;
        const auto camera = std::find_if(listed.begin(), listed.end(), [&](const auto& c) {
            return std::equal(row.mac.begin(), row.mac.end(), std::begin(c.device.MacAddress));
        });
        if (camera != listed.end())
            checks.push_back({&row, &*camera});
    }
    const auto beyondRouter = [](BatchRow& row) {
        if (row.channel == LanChannel::FormPost)
            RefuseBatchRow(row, std::string(kBeyondRouter));
        else
            row.detail = std::string(kLoginNotCheckedBeyondRouter) +
                         (row.detail.empty() ? "" : "; " + row.detail);
    };
    const auto check = [&hooks, &beyondRouter](BatchRow& row, const ListedCamera& camera) {
        const bool formPost = row.channel == LanChannel::FormPost;
        if (hooks.onHostLink && !OnLinkRecord(camera.device, hooks.onHostLink)) {
            beyondRouter(row);
            return;
        }
        if (formPost && hooks.formPostAddress) {
            const std::optional<Ipv4> address = hooks.formPostAddress(camera);
            if (!address) {
                RefuseBatchRow(row, "Connect fail: its web server (port 80) takes no connection, "
                                    "so the form post cannot reach it");
                return;
            }
            row.formAddress = *address;
        }
        if (!hooks.checkLogin)
            return;
        const std::string& userName = formPost ? row.form.userName : row.packet.userName;
        const std::string& password = formPost ? row.form.password : row.packet.password;
        const int answer = hooks.checkLogin(camera, userName, password);
        if (answer == kStreamUnauthorized)
            RefuseBatchRow(row, "Password is incorrect");
        else if (answer == kLoginBeyondRouter)
            beyondRouter(row);
    };
    RunAtMostAtOnce(checks.size(), kConcurrentLogins,
                    [&](std::size_t i) { check(*checks[i].row, *checks[i].camera); });
    return rows;
}

BatchSendHooks SystemBatchSendHooks(std::string interfaceName) {
    BatchSendHooks hooks;
    hooks.sendPacket = [interfaceName](std::span<const std::uint8_t> packet) {
        BroadcastLanSetPacketOn(packet, interfaceName);
    };
    hooks.sendFormPost = [](Ipv4 address, std::string_view request) {
        if (!IsOnHostLink(address))
            return ConfigMngDelivery{}; // never through a router: nothing sent
        return SendConfigMngRequest(address, request);
    };
    return hooks;
}

std::vector<std::string> SendBatch(std::vector<BatchRow>& rows, const BatchSendHooks& hooks) {
    std::vector<std::string> answers(rows.size());
    const int total =
        static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const BatchRow& r) {
            return r.status == BatchStatus::Ready;
        }));
    int handled = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        BatchRow& row = rows[i];
        if (row.status != BatchStatus::Ready)
            continue;
        if (hooks.stopRequested && hooks.stopRequested())
            break;
        if (row.channel == LanChannel::FormPost) {
            ConfigMngDelivery delivery;
            if (hooks.sendFormPost)
                delivery = hooks.sendFormPost(row.formAddress, BuildConfigMngRequest(row.form));
            if (delivery.sent) {
                row.status = BatchStatus::Sent;
                answers[i] = std::move(delivery.answer);
            } else {
                RefuseBatchRow(row, "Connect fail: nothing was sent");
            }
        } else {
            const auto packet = BuildLanSetPacket(row.packet);
            if (hooks.sendPacket)
                hooks.sendPacket(packet);
            row.status = BatchStatus::Sent;
        }
        ++handled;
        if (hooks.progress)
            hooks.progress(handled, total);
    }
    return answers;
}

int BatchSearchDelayMs(std::span<const BatchRow> rows) {
    int delay = 0;
    for (const BatchRow& row : rows) {
        if (row.status != BatchStatus::Sent)
            continue;
        delay = std::max(delay, row.channel == LanChannel::FormPost ? kFormPostSearchDelayMs
                                                                    : kPacketSearchDelayMs);
    }
    return delay;
}

void ConfirmNewPasswords(std::vector<BatchRow>& rows, std::span<const ListedCamera> listed,
                         const BatchLoginCheck& checkLogin) {
    for (BatchRow& row : rows) {
        const NewPasswordCheck check = NewPasswordCheckOf(row, listed);
        if (!check.camera) {
            if (!check.reason.empty())
                ConfirmNewPassword(row, std::nullopt, check.reason);
            continue;
        }
        const auto [userName, password] = NewPasswordLogin(row);
        const int login = checkLogin ? checkLogin(*check.camera, userName, password) : -1;
        if (login == kLoginBeyondRouter)
            ConfirmNewPassword(row, std::nullopt,
                               "the new password was not tried: " + std::string(kBeyondRouter));
        else
            ConfirmNewPassword(row, login);
    }
}

std::vector<BatchRow> ApplyBatch(std::vector<BatchRow> rows, const BatchApplyHooks& hooks) {
    const std::vector<std::string> answers = SendBatch(rows, hooks.send);
    for (BatchRow& row : rows)
        if (row.status == BatchStatus::Ready)
            RefuseBatchRow(row, "cancelled before it was sent");
    const bool anySent = std::any_of(
        rows.begin(), rows.end(), [](const BatchRow& r) { return r.status == BatchStatus::Sent; });
    if (!anySent)
        return rows;
    FollowUpSearchResult search;
    if (hooks.followUpSearch)
        search = hooks.followUpSearch(BatchSearchDelayMs(rows));
    if (!search.failure.empty()) {
        MarkSentNotConfirmed(rows, search.failure);
        return rows;
    }
    VerifyBatch(rows, search.listed, answers);
    ConfirmNewPasswords(rows, search.listed, hooks.checkLogin);
    return rows;
}

} // namespace seekmark
