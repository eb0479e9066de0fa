#include "wireless/wifi_plan.h"

#include "base/utf8.h"
#include "lan/plan_fields.h"
#include "wireless/wifi_plan_fields.h"

namespace seekmark {

std::string_view WifiSecurityText(WifiSecurity security) {
    switch (security) {
    case WifiSecurity::None:
        return "none";
    case WifiSecurity::Wep:
        return "wep";
    case WifiSecurity::Wpa:
        return "wpa";
    }
    return "?";
}

WifiPlanParseResult ParseWifiPlan(std::string_view text) {
    if (auto tooLarge = PlanSizeError(text))
        return RefusedWifiPlan(std::move(*tooLarge));
    const std::string_view body = WithoutByteOrderMark(text);
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (body[first] == '[' || body[first] == '{'))
        return ParseWifiPlanJson(text);
    return ParseWifiPlanCsv(text);
}

} // namespace seekmark
