#include "lan/batch_result.h"

namespace seekmark {

std::string_view BatchStatusText(BatchStatus) {
    return {};
}

std::span<const std::string_view> BatchColumnNames() {
    return {};
}

std::span<const std::string_view> BatchColumnTitles() {
    return {};
}

std::vector<std::string> BatchRowTexts(const BatchRow&) {
    return {};
}

std::string FormatBatchCsv(std::span<const BatchRow>) {
    return {};
}

std::string FormatBatchJson(std::span<const BatchRow>) {
    return {};
}

std::string FormatBatchLines(std::span<const BatchRow>) {
    return {};
}

void VerifyBatch(std::vector<BatchRow>&, std::span<const ListedCamera>,
                 std::span<const std::string>) {}

int BatchExitStatus(std::span<const BatchRow>) {
    return 1;
}

} // namespace seekmark
