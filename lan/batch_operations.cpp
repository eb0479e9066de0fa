#include "lan/batch_operations.h"

namespace seekmark {

BatchProbeHooks SystemBatchProbeHooks() {
    return {};
}

std::vector<BatchRow> DryRunBatch(const BatchPlan& plan, std::span<const ListedCamera> listed,
                                  const BatchLogin& login, const BatchProbeHooks& hooks) {
    return CheckBatchPlan(plan, listed, login, BatchObservations{hooks.addressAnswers});
}

BatchSendHooks SystemBatchSendHooks() {
    return {};
}

std::vector<std::string> SendBatch(std::vector<BatchRow>& rows, const BatchSendHooks&) {
    return std::vector<std::string>(rows.size());
}

int BatchSearchDelayMs(std::span<const BatchRow>) {
    return 0;
}

std::vector<BatchRow> ApplyBatch(std::vector<BatchRow> rows, const BatchApplyHooks&) {
    return rows;
}

} // namespace seekmark
