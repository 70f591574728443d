#include "server/accounts/ban_time.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "server/accounts/account_store.hpp"

namespace hs::server {

std::optional<std::int64_t> parseBanEnd(const std::string& text, std::string& error) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    bool dateOnly = std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3 &&
                    used == static_cast<int>(text.size());
    bool full = !dateOnly &&
                std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &s,
                            &used) == 6 &&
                used == static_cast<int>(text.size());
    year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if ((!dateOnly && !full) || !date.ok() || h > 23 || mi > 59 || s > 59) {
        error = "\"" + text + "\" is not a UTC date such as 2027-02-01 or 2027-02-01T12:30:00Z";
        return std::nullopt;
    }
    auto at = sys_days(date) + hours(h) + minutes(mi) + seconds(s);
    return duration_cast<seconds>(at.time_since_epoch()).count();
}

std::string banEnd(std::int64_t until) {
    if (until == AccountStore::kForever) return "for good";
    std::chrono::sys_seconds at{std::chrono::seconds(until)};
    return fmt::format("until {:%Y-%m-%d %H:%M} UTC", at);
}

}  // namespace hs::server
