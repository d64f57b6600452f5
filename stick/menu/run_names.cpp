#include "stick/menu/run_names.h"

#include <cstdio>
#include <tuple>

namespace menu {

namespace {

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 into a date of the proleptic Gregorian calendar.
Civil CivilOf(std::int64_t unixSeconds) {
    constexpr std::int64_t kDay = 86400;
    std::int64_t days = unixSeconds / kDay;
    std::int64_t rest = unixSeconds % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    Civil civil{};
    civil.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    civil.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    civil.year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (civil.month <= 2 ? 1 : 0);
    civil.hour = static_cast<unsigned>(rest / 3600);
    civil.minute = static_cast<unsigned>(rest / 60 % 60);
    civil.second = static_cast<unsigned>(rest % 60);
    return civil;
}

constexpr std::size_t kStampChars = 15;  // "20260131-142503"

bool IsDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

std::string Stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

}  // namespace

std::string RunStem(std::int64_t unixSeconds, const std::string& stickSerial,
                    const std::function<bool(const std::string& stem)>& taken) {
    const Civil c = CivilOf(unixSeconds);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04lld%02u%02u-%02u%02u%02u", static_cast<long long>(c.year), c.month, c.day,
                  c.hour, c.minute, c.second);
    std::string serial;
    for (char ch : stickSerial) {
        if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) serial += ch;
    }
    const std::string base = std::string(stamp) + "-" + serial;
    std::string stem = base;
    for (int n = 2; taken(stem); ++n) stem = base + "-" + std::to_string(n);
    return stem;
}

std::string StartText(std::int64_t unixSeconds) {
    const Civil c = CivilOf(unixSeconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u UTC", static_cast<long long>(c.year), c.month,
                  c.day, c.hour, c.minute, c.second);
    return text;
}

bool IsRunFile(const std::string& name, const std::string& extension) {
    return name.size() > kStampChars + 1 + extension.size() && IsDigits(name, 0, 8) && name[8] == '-' &&
           IsDigits(name, 9, 6) && name[kStampChars] == '-' &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

bool EarlierRun(const std::string& a, const std::string& b) {
    const std::string stemA = Stem(a);
    const std::string stemB = Stem(b);
    return std::make_tuple(stemA.substr(0, kStampChars), stemA.size(), stemA) <
           std::make_tuple(stemB.substr(0, kStampChars), stemB.size(), stemB);
}

}  // namespace menu
