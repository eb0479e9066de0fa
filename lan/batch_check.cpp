#include "lan/batch_check.h"

namespace seekmark {

std::optional<std::string> CameraBytesOfUtf8(std::string_view) {
    return std::nullopt;
}

std::vector<BatchRow> CheckBatchPlan(const BatchPlan&, std::span<const ListedCamera>,
                                     const BatchLogin&, const BatchObservations&) {
    return {};
}

bool LoginCheckApplies(const BatchRow&, std::span<const ListedCamera>) {
    return false;
}

void RefuseBatchRow(BatchRow& row, std::string reason) {
    row.status = BatchStatus::Refused;
    row.detail = std::move(reason);
}

} // namespace seekmark
