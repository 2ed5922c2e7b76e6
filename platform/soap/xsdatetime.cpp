/*
 * Converts between XML Schema date-time text, separate calendar fields and UTC time points.
 * tryParse does the checking, and parse and make both go through it. The fraction is kept as digit
 * text, so its length survives a round trip, and the offset is optional, so a time without a zone
 * stays distinct from one marked Z.
 */
#include "soap/xsdatetime.h"

#include <cstdio>
#include <stdexcept>

namespace soap {

namespace {

// Reads exactly n decimal digits, with no sign or blanks allowed. On failure out is left
// untouched.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table; tryParse tests the month first.
int daysIn(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}

} // namespace

// Copies field by field, so a new value field must be added here too or copies lose it.
void TXSDateTime::assignFrom(const TXSDateTime& o) {
    m_year = o.m_year;
    m_month = o.m_month;
    m_day = o.m_day;
    m_hour = o.m_hour;
    m_minute = o.m_minute;
    m_second = o.m_second;
    m_fraction = o.m_fraction;
    m_offset = o.m_offset;
}

bool TXSDateTime::tryParse(std::string_view s, TXSDateTime& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    int y, mo, d, h, mi, se;
    // The order matters: the length test comes before the fixed positions are indexed, and the
    // numbers are all set once the whole condition has passed.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' ||
        !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
        return false;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo) || h > 23 || mi > 59 || se > 59)
        return false;
    std::size_t p = 19;
    std::string frac;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') frac.push_back(s[p++]);
        if (frac.empty() || frac.size() > 12) return false;
    }
    std::optional<int> off;
    if (p < s.size()) {
        if (s[p] == 'Z') {
            off = 0;
            ++p;
        } else if (s[p] == '+' || s[p] == '-') {
            int oh, om;
            // Requiring exactly six remaining characters first keeps s[p + 3] in range. For -05:30
            // the result is -(5 * 60 + 30) = -330 minutes.
            if (p + 6 != s.size() || !digits(s, p + 1, 2, oh) || s[p + 3] != ':' || !digits(s, p + 4, 2, om))
                return false;
            if (om > 59 || oh * 60 + om > 14 * 60) return false;
            off = (s[p] == '-' ? -1 : 1) * (oh * 60 + om);
            p += 6;
        }
    }
    if (p != s.size()) return false;
    // Nothing is stored until the whole text has passed, so a failed parse leaves out unchanged.
    out.m_year = y;
    out.m_month = mo;
    out.m_day = d;
    out.m_hour = h;
    out.m_minute = mi;
    out.m_second = se;
    out.m_fraction = std::move(frac);
    out.m_offset = off;
    return true;
}

TXSDateTime TXSDateTime::parse(std::string_view text) {
    TXSDateTime v;
    if (!tryParse(text, v)) throw std::invalid_argument("malformed date-time '" + std::string(text) + "'");
    return v;
}

// Formats the parts and parses them back to reuse the range checks, so February 30 or a five-digit
// year throws. The offset is set afterwards, as the text carries none.
TXSDateTime TXSDateTime::make(int year, int month, int day, int hour, int minute, int second,
                              std::optional<int> offsetMinutes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    TXSDateTime v = parse(buf);
    v.m_offset = offsetMinutes;
    return v;
}

TXSDateTime TXSDateTime::fromUtc(std::chrono::sys_time<std::chrono::microseconds> t) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day is not negative before 1970: one
    // microsecond before the epoch gives 1969-12-31T23:59:59.999999.
    auto dp = floor<days>(t);
    year_month_day ymd{dp};
    hh_mm_ss hms{t - dp};
    TXSDateTime v;
    v.m_year = int(ymd.year());
    v.m_month = unsigned(ymd.month());
    v.m_day = unsigned(ymd.day());
    v.m_hour = int(hms.hours().count());
    v.m_minute = int(hms.minutes().count());
    v.m_second = int(hms.seconds().count());
    auto us = hms.subseconds().count();
    if (us) {
        char buf[16];
        // Leading zeros carry the place value: 50000 microseconds become 050000, then 05 once
        // trailing zeros go. As us is not zero, the trimming stops at a digit.
        std::snprintf(buf, sizeof buf, "%06lld", static_cast<long long>(us));
        v.m_fraction = buf;
        while (v.m_fraction.back() == '0') v.m_fraction.pop_back();
    }
    v.m_offset = 0;
    return v;
}

std::chrono::sys_time<std::chrono::microseconds> TXSDateTime::toUtc() const {
    using namespace std::chrono;
    sys_days d = year_month_day{std::chrono::year{m_year}, std::chrono::month{unsigned(m_month)},
                                std::chrono::day{unsigned(m_day)}};
    long long us = 0;
    // Pads or cuts the fraction to six digits: 5 gives 500000 and 1234567 gives 123456.
    for (std::size_t i = 0; i < 6; ++i) us = us * 10 + (i < m_fraction.size() ? m_fraction[i] - '0' : 0);
    auto t =
        sys_time<microseconds>(d) + hours(m_hour) + minutes(m_minute) + seconds(m_second) + microseconds(us);
    // Local time minus offset is UTC, so 12:00+02:00 gives 10:00. A missing offset counts as UTC.
    return t - minutes(m_offset.value_or(0));
}

std::string TXSDateTime::toString() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", m_year, m_month, m_day, m_hour, m_minute,
                  m_second);
    std::string s = buf;
    if (!m_fraction.empty()) s += "." + m_fraction;
    if (m_offset) {
        if (*m_offset == 0) {
            s += 'Z';
        } else {
            // The sign is printed separately, because -30 minutes has zero hours and would
            // otherwise lose it; the result is -00:30.
            int o = *m_offset < 0 ? -*m_offset : *m_offset;
            std::snprintf(buf, sizeof buf, "%c%02d:%02d", *m_offset < 0 ? '-' : '+', o / 60, o % 60);
            s += buf;
        }
    }
    return s;
}

} // namespace soap
