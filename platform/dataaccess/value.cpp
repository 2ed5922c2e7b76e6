/*
 * Converts, compares and formats the values held by DateTime and Value. A DateTime is a signed
 * count of microseconds from 1970-01-01; it also converts to and from day numbers counted from
 * 1899-12-30. Value's accessors switch on the index of its variant: text that cannot be read
 * raises ConversionError there, while the parse functions return nullopt. formatValue() is the way
 * to display text, sending numbers through formatNumber() and roundedDigits() and dates through
 * DateTime::format(). Number texts use a decimal comma. The short date format is one setting
 * shared by the whole process.
 */
#include "dataaccess/value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dataaccess {

namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;
// 1899-12-30, day 0 of the old platform's date-time, counted from 1970-01-01.
constexpr std::int64_t kDaysTo1899 = -25569;

// Counts years from March, so that the leap day comes last, in eras of 400 years or 146097 days.
// For 1970-01-01 the year becomes 1969, era 4, year of era 369 and day of year 306; that makes
// 719468 days, and subtracting 719468 gives 0.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March: March is month 0 and February month 11. (153 * month + 2) / 5
    // gives the days before a month, for example 31 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil(). Day -1 gives era 4, year of era 369 and day of year 305, which
// is 1969-12-31.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Plain division rounds towards zero; the shift by 146096 makes it round down for negative
    // days.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted as the end of the previous year, so they move one year on.
    y = static_cast<int>(yy + (m <= 2));
}

// The month is checked before it indexes the table. 2000 is a leap year, 1900 is not.
bool validDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    int max = days[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
    return d <= max;
}

// Rounds down where '/' rounds towards zero: one microsecond before 1970 belongs to day -1, not
// day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Reads an unsigned decimal of exactly `len` digits (len 0: one or more digits).
bool readInt(std::string_view& s, int& out, std::size_t minLen, std::size_t maxLen) {
    // Takes at most maxLen digits and fails, leaving s untouched, on fewer than minLen. A surplus
    // digit stays in s, where the caller's next check refuses it. Callers ask for at most 4
    // digits, so out cannot overflow.
    std::size_t n = 0;
    while (n < s.size() && n < maxLen && s[n] >= '0' && s[n] <= '9') ++n;
    if (n < minLen) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) out = out * 10 + (s[i] - '0');
    s.remove_prefix(n);
    return true;
}

bool eat(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

// Checks no ranges; both parsers validate the fields before calling. The parts are simply added
// up, so hour 24 would be midnight of the next day.
DateTime DateTime::fromYmdHms(int y, int mo, int d, int h, int mi, double s) {
    std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return DateTime{days * kMicrosPerDay + (static_cast<std::int64_t>(h) * 3600 + mi * 60) * 1'000'000LL +
                    static_cast<std::int64_t>(std::llround(s * 1e6))};
}

// Accepts a date alone or a date with a full time after a blank or 'T'. Every field must have its
// full number of digits.
std::optional<DateTime> DateTime::parseIso(std::string_view s) {
    int y, mo, d, h = 0, mi = 0, sec = 0, us = 0;
    if (!readInt(s, y, 4, 4) || !eat(s, '-') || !readInt(s, mo, 2, 2) || !eat(s, '-') || !readInt(s, d, 2, 2))
        return std::nullopt;
    if (!s.empty() && (s.front() == ' ' || s.front() == 'T')) {
        s.remove_prefix(1);
        if (!readInt(s, h, 2, 2) || !eat(s, ':') || !readInt(s, mi, 2, 2) || !eat(s, ':') ||
            !readInt(s, sec, 2, 2))
            return std::nullopt;
        if (eat(s, '.')) {
            std::size_t n = 0;
            while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
            // The fraction is cut or padded to six digits: ".5" gives 500000 microseconds, and a
            // seventh digit is dropped without rounding.
            std::string frac(s.substr(0, std::min<std::size_t>(n, 6)));
            frac.resize(6, '0');
            us = std::stoi(frac);
            s.remove_prefix(n);
        }
    }
    // Anything left over is refused, including a time zone suffix such as "Z".
    if (!s.empty() || !validDate(y, mo, d) || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    DateTime dt = fromYmdHms(y, mo, d, h, mi, sec);
    dt.micros += us;
    return dt;
}

// Reads day/month/year in that order, whatever short format is set. Leading zeros and the seconds
// are optional: "1/2/24 9:05" is 1 February 2024, 09:05.
std::optional<DateTime> DateTime::parseShort(std::string_view text) {
    std::string_view s = trimmed(text);
    int d, mo, y, h = 0, mi = 0, sec = 0;
    if (!readInt(s, d, 1, 2) || !eat(s, '/') || !readInt(s, mo, 1, 2) || !eat(s, '/') || !readInt(s, y, 1, 4))
        return std::nullopt;
    // Years 0 to 49 fall in the 2000s and 50 to 99 in the 1900s; a year of 100 or more is taken as
    // written.
    if (y < 100) y += y < 50 ? 2000 : 1900;
    if (!s.empty()) {
        if (!eat(s, ' ')) return std::nullopt;
        if (!readInt(s, h, 1, 2) || !eat(s, ':') || !readInt(s, mi, 1, 2)) return std::nullopt;
        if (eat(s, ':') && !readInt(s, sec, 1, 2)) return std::nullopt;
    }
    if (!s.empty() || !validDate(y, mo, d) || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return fromYmdHms(y, mo, d, h, mi, sec);
}

// Day 25569 is 1970-01-01, and the fraction is the time of day, so 25569.5 is noon. Rounding
// matters because a fraction such as 1/3 is inexact, and truncation could lose a microsecond.
DateTime DateTime::fromDays(double days) {
    return DateTime{static_cast<std::int64_t>(std::llround((days + kDaysTo1899) * kMicrosPerDay))};
}

double DateTime::toDays() const {
    return static_cast<double>(micros) / kMicrosPerDay - kDaysTo1899;
}

// Rounding down gives the midnight that starts the day, for moments before 1970 as well.
DateTime DateTime::dateOnly() const {
    return DateTime{floorDiv(micros, kMicrosPerDay) * kMicrosPerDay};
}

// rest lies between 0 and one day, so the time fields are not negative: micros -1 gives 1969-12-31
// 23:59:59.999999.
void DateTime::toYmdHms(int& y, int& mo, int& d, int& h, int& mi, int& s, int& us) const {
    std::int64_t days = floorDiv(micros, kMicrosPerDay);
    std::int64_t rest = micros - days * kMicrosPerDay;
    civilFromDays(days, y, mo, d);
    std::int64_t secs = rest / 1'000'000;
    us = static_cast<int>(rest % 1'000'000);
    h = static_cast<int>(secs / 3600);
    mi = static_cast<int>(secs / 60 % 60);
    s = static_cast<int>(secs % 60);
}

// The fraction is written only when there is one, with six digits; parseIso() reads both forms.
std::string DateTime::iso() const {
    int y, mo, d, h, mi, s, us;
    toYmdHms(y, mo, d, h, mi, s, us);
    char buf[40];
    if (us)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", y, mo, d, h, mi, s, us);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

namespace {
std::string& shortFormat() {
    // Being a local static, the string is built on first use, so it exists even for callers that
    // run during static initialisation.
    static std::string f = "dd/mm/yyyy";
    return f;
}
} // namespace

// No lock guards the format, so set it before other threads start formatting or converting dates.
void setShortDateFormat(std::string format) {
    shortFormat() = std::move(format);
}
const std::string& shortDateFormat() {
    return shortFormat();
}

std::string DateTime::formatShort() const {
    return format(shortFormat());
}

// Copies characters that match no code. Codes are in lower case, and minutes are "nn" because "mm"
// is the month.
std::string DateTime::format(std::string_view p) const {
    int y, mo, d, h, mi, s, us;
    toYmdHms(y, mo, d, h, mi, s, us);
    std::string out;
    auto two = [&](int v) {
        out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    };
    for (std::size_t i = 0; i < p.size();) {
        auto starts = [&](std::string_view t) { return p.substr(i, t.size()) == t; };
        // "yyyy" must be tried before "yy", otherwise 2024 would come out as 2424.
        if (starts("yyyy")) {
            char b[8];
            std::snprintf(b, sizeof b, "%04d", y);
            out += b;
            i += 4;
        } else if (starts("yy")) {
            two(y % 100), i += 2;
        } else if (starts("dd")) {
            two(d), i += 2;
        } else if (starts("mm")) {
            two(mo), i += 2;
        } else if (starts("hh")) {
            two(h), i += 2;
        } else if (starts("nn")) {
            two(mi), i += 2;
        } else if (starts("ss")) {
            two(s), i += 2;
        } else {
            out += p[i++];
        }
    }
    return out;
}

// The case numbers follow the order of the alternatives in m_v: 1 double, 2 integer, 3 text, 4
// date, 5 bool. The accessors below use the same numbers, so reordering the variant means changing
// them all. Index 0, no value, is Unknown.
DataType Value::type() const {
    switch (m_v.index()) {
    case 1:
        return DataType::Float;
    case 2:
        return DataType::Integer;
    case 3:
        return DataType::String;
    case 4:
        return DataType::DateTime;
    case 5:
        return DataType::Boolean;
    default:
        return DataType::Unknown;
    }
}

double Value::asFloat() const {
    switch (m_v.index()) {
    case 0:
        return 0;
    case 1:
        return std::get<double>(m_v);
    case 2:
        return static_cast<double>(std::get<std::int64_t>(m_v));
    case 3: {
        const auto& s = std::get<std::string>(m_v);
        if (auto v = parseFloat(s)) return *v;
        throw ConversionError("'" + s + "' não é um valor numérico válido");
    }
    case 4:
        return std::get<DateTime>(m_v).toDays();
    default:
        return std::get<bool>(m_v) ? 1 : 0;
    }
}

// Text must be a whole number in range: "2,5" raises an error, whereas the double 2.5 is rounded
// to 3. Other types go through asFloat().
std::int64_t Value::asInteger() const {
    if (m_v.index() == 2) return std::get<std::int64_t>(m_v);
    if (m_v.index() == 3) {
        const auto& s = std::get<std::string>(m_v);
        std::string_view t = trimmed(s);
        std::int64_t v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty())
            throw ConversionError("'" + s + "' não é um valor inteiro válido");
        return v;
    }
    return static_cast<std::int64_t>(std::llround(asFloat()));
}

std::string Value::asString() const {
    switch (m_v.index()) {
    case 0:
        return {};
    case 1:
        return formatFloat(std::get<double>(m_v));
    case 2:
        return std::to_string(std::get<std::int64_t>(m_v));
    case 3:
        return std::get<std::string>(m_v);
    case 4: {
        const DateTime& dt = std::get<DateTime>(m_v);
        // A date at exactly midnight is written without a time. Fractions of a second are not
        // shown.
        return dt == dt.dateOnly() ? dt.formatShort() : dt.format(shortFormat() + " hh:nn:ss");
    }
    default:
        return std::get<bool>(m_v) ? "True" : "False";
    }
}

// A missing value becomes day 0, 1899-12-30, and numbers are taken as day numbers. Trying the
// short form first does not hide ISO texts, since it needs a '/' after at most two digits.
DateTime Value::asDateTime() const {
    switch (m_v.index()) {
    case 4:
        return std::get<DateTime>(m_v);
    case 3: {
        const auto& s = std::get<std::string>(m_v);
        if (auto d = DateTime::parseShort(s)) return *d;
        if (auto d = DateTime::parseIso(s)) return *d;
        throw ConversionError("'" + s + "' não é uma data válida");
    }
    case 0:
        return DateTime::fromDays(0);
    default:
        return DateTime::fromDays(asFloat());
    }
}

// Text must match one of these spellings exactly, so "TRUE" or "2" raises an error, although the
// number 2 is true.
bool Value::asBoolean() const {
    if (m_v.index() == 5) return std::get<bool>(m_v);
    if (m_v.index() == 3) {
        const auto& s = std::get<std::string>(m_v);
        if (s == "True" || s == "true" || s == "1" || s == "S") return true;
        if (s == "False" || s == "false" || s == "0" || s == "N" || s.empty()) return false;
        throw ConversionError("'" + s + "' não é um valor lógico válido");
    }
    return asFloat() != 0;
}

// to_chars() gives the shortest digits that read back as the same double, independent of the
// locale; the point then becomes a comma.
std::string formatFloat(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Comma and point both mean the decimal point: "2,5" and "2.5" are equal, and "1.234,5" is refused
// because reading stops at the second point. from_chars() does not accept a leading '+', so it is
// removed.
std::optional<double> parseFloat(std::string_view text) {
    std::string_view t = trimmed(text);
    if (t.empty()) return std::nullopt;
    std::string s(t);
    for (char& c : s)
        if (c == ',') c = '.';
    if (s.front() == '+') s.erase(0, 1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// The digits of |v| rounded to `decimals` decimals, the integer digits first (at least one) and
// no point. Rounds half away from zero on the number's 15-significant-digit decimal form, as
// spreadsheets display numbers: 472.5 gives 473 and 1.005 gives 1.01, where printf would give
// 472 and 1.00.
std::string roundedDigits(double v, int decimals) {
    // Infinities and NaN have no digits to round and are shown as 0.
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v)); // d.dddddddddddddde±x
    std::string s(1, buf[0]);
    s.append(buf + 2, 14);
    int point = std::atoi(std::strchr(buf, 'e') + 1) + 1; // digits of s before the point
    if (point < 1) {
        // Zeros in front give small numbers an integer digit. 0.05 has point -1, so two zeros go
        // in; with one decimal, "00" is kept, the next digit 5 rounds it up, and "01" stands for
        // 0,1.
        s.insert(0, static_cast<std::size_t>(1 - point), '0');
        point = 1;
    }
    // For 1.005 with two decimals the digits are 1005 and zeros, and keep is 3. The digit at 3 is
    // 5, so "100" becomes "101", meaning 1,01.
    const std::size_t keep = static_cast<std::size_t>(point + decimals);
    if (s.size() < keep + 1) s.append(keep + 1 - s.size(), '0');
    const bool up = s[keep] >= '5';
    s.resize(keep);
    if (up) {
        // The carry turns trailing nines into zeros, and when all were nines a new leading 1 is
        // added: 9.99 with one decimal goes from "99" to "100", that is 10,0.
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] == '9') s[--i] = '0';
        if (i == 0)
            s.insert(s.begin(), '1');
        else
            ++s[i - 1];
    }
    // The second argument is the index of the last integer digit, which must stay. For an all-zero
    // text the search returns npos, so this bound is used.
    const std::size_t lead =
        std::min(s.find_first_not_of('0'), s.size() - static_cast<std::size_t>(decimals) - 1);
    return s.substr(lead);
}

namespace {
bool numberType(DataType t) {
    return t == DataType::Float || t == DataType::Integer || t == DataType::Boolean;
}
} // namespace

// Unlike asFloat(), this does not raise on unreadable text: it gives nullopt, as it does for dates
// and missing values.
std::optional<double> numericValue(const Value& v) {
    switch (v.type()) {
    case DataType::Float:
    case DataType::Integer:
        return v.asFloat();
    case DataType::Boolean:
        return v.asBoolean() ? 1.0 : 0.0;
    case DataType::String:
        return parseFloat(v.asString());
    default:
        return std::nullopt;
    }
}

// Missing values sort first and equal each other. Mixed types compare as text, so the integer 10
// comes before the text "9". Text comparison may return values other than -1 and 1, so use only
// the sign.
int compareValues(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const DataType ta = a.type(), tb = b.type();
    if (numberType(ta) && numberType(tb)) {
        const double x = a.asFloat(), y = b.asFloat();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ta == DataType::DateTime && tb == DataType::DateTime) {
        const DateTime x = a.asDateTime(), y = b.asDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ta == DataType::String && tb == DataType::String)
        return std::get<std::string>(a.raw()).compare(std::get<std::string>(b.raw()));
    return a.asString().compare(b.asString());
}

std::optional<std::int64_t> exactWhole(const Value& v) {
    if (v.type() == DataType::Integer) return v.asInteger();
    if (v.type() != DataType::Float) return std::nullopt;
    const double d = v.asFloat();
    // From 2^53 on, a double can no longer represent every whole number, so such values are not
    // considered exact. The tests also reject NaN and infinities.
    if (d != std::trunc(d) || std::fabs(d) >= 9007199254740992.0) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// If either side is a number or Boolean, both are compared by numeric value: 1, True and "1,0" are
// the same here, though compareValues() would order 1 and "1,0" by text. A number never equals a
// date, which has no numericValue().
bool sameValue(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (numberType(a.type()) || numberType(b.type())) {
        const auto x = numericValue(a), y = numericValue(b);
        return x && y && *x == *y;
    }
    if (a.type() == DataType::DateTime || b.type() == DataType::DateTime) return a == b;
    return a.asString() == b.asString();
}

// A single d or y decides, so "hh:nn" alone does not count as a date format.
bool isDateFormat(std::string_view f) {
    return f.find_first_of("dDyY") != std::string_view::npos;
}

// A format of the wrong kind is ignored: a number with a date format, or a date with a number
// format, gets its default text. Text and Boolean values take no format.
std::string formatValue(const Value& v, std::string_view displayFormat, DateDefault dates) {
    if (v.isNull()) return {};
    switch (v.type()) {
    case DataType::Float:
    case DataType::Integer:
        if (displayFormat.empty() || isDateFormat(displayFormat)) return v.asString();
        return formatNumber(v.asFloat(), displayFormat);
    case DataType::DateTime: {
        const DateTime dt = v.asDateTime();
        if (!isDateFormat(displayFormat))
            return dates == DateDefault::ShortDate ? dt.formatShort() : v.asString();
        std::string f(displayFormat);
        // DateTime::format() knows only lower-case codes, so "DD/MM/YYYY" is folded first, along
        // with any literal letters in it.
        for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return dt.format(f);
    }
    default:
        return v.asString();
    }
}

std::string formatNumber(double v, std::string_view fmt) {
    // Decimals: the count of 0/# after the point of the format, a '#' being a decimal shown only
    // when it is not a trailing zero ("0.##": 282,5 and 283); grouping when it has a comma.
    auto dot = fmt.find('.');
    int decimals = 0, required = 0;
    if (dot != std::string_view::npos)
        for (std::size_t i = dot + 1; i < fmt.size() && (fmt[i] == '0' || fmt[i] == '#'); ++i) {
            ++decimals;
            // required ends up as the position of the last '0', so "0.0#" shows at least one
            // decimal and at most two.
            if (fmt[i] == '0') required = decimals;
        }
    bool grouping = fmt.find(',') != std::string_view::npos;
    // Text before the first format character (e.g. "Total:" in "Total:,0") is kept as a prefix.
    std::size_t first = fmt.find_first_of(",#0.");
    std::string prefix(fmt.substr(0, first == std::string_view::npos ? fmt.size() : first));
    const std::string digits = roundedDigits(v, decimals);
    // digits has no point, so the last `decimals` characters are the fraction. 1234.5 with
    // "#,0.00" gives "123450", split into 1234 and 50, and finally 1.234,50.
    std::string intPart = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    std::string frac = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    while (static_cast<int>(frac.size()) > required && frac.back() == '0') frac.pop_back();
    std::string grouped;
    if (grouping) {
        int n = 0;
        for (auto it = intPart.rbegin(); it != intPart.rend(); ++it, ++n) {
            // Built from the right, with a point before each further group of three: 1234567 gives
            // 1.234.567.
            if (n && n % 3 == 0) grouped.insert(grouped.begin(), '.');
            grouped.insert(grouped.begin(), *it);
        }
    } else {
        grouped = intPart;
    }
    // A value that rounds to zero gets no minus sign: -0.001 with "0.00" is 0,00. Otherwise the
    // sign follows the prefix, as in Total:-5.
    bool negative = v < 0 && digits.find_first_not_of('0') != std::string::npos;
    std::string out = prefix + (negative ? "-" : "") + grouped;
    if (!frac.empty()) out += "," + frac;
    return out;
}

} // namespace dataaccess
