#pragma once
// Values that travel between the database and the screens: null, number, integer, text,
// date-time and boolean, with the module's conversions between them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dataaccess {

enum class DataType { Unknown, Float, Integer, String, DateTime, Boolean };

// A date-time without time zone, as the server's DATE columns hold it, in microseconds since
// 1970-01-01 00:00:00. Day arithmetic uses the old platform's convention of days with the time
// as the fraction of the day.
struct DateTime {
    std::int64_t micros = 0;

    static DateTime fromYmdHms(int y, int mo, int d, int h = 0, int mi = 0, double s = 0);
    static std::optional<DateTime> parseIso(std::string_view text); // "YYYY-MM-DD[ HH:MM:SS[.ffffff]]"
    // "dd/mm/yyyy" with an optional " hh:mm[:ss]"; refuses impossible dates.
    static std::optional<DateTime> parseShort(std::string_view text);
    static DateTime fromDays(double days); // days since 1899-12-30
    double toDays() const;
    DateTime dateOnly() const;
    void toYmdHms(int& y, int& mo, int& d, int& h, int& mi, int& s, int& us) const;
    std::string iso() const;         // "YYYY-MM-DD HH:MM:SS[.ffffff]", as bound to the server
    std::string formatShort() const; // in the module's short date format
    std::string format(std::string_view pattern) const; // dd mm yyyy hh nn ss
    bool operator==(const DateTime&) const = default;
    auto operator<=>(const DateTime&) const = default;
};

class Value {
  public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(double v) : m_v(v) {}
    Value(int v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(std::int64_t v) : m_v(v) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(DateTime v) : m_v(v) {}
    Value(bool v) : m_v(v) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    DataType type() const;
    // Conversions as the old platform's variants make them; a text that is no number raises.
    double asFloat() const;
    std::int64_t asInteger() const;
    std::string asString() const; // numbers in the module's format settings (decimal comma)
    DateTime asDateTime() const;
    bool asBoolean() const;

    bool operator==(const Value& o) const { return m_v == o.m_v; }

    const auto& raw() const { return m_v; }

  private:
    std::variant<std::monostate, double, std::int64_t, std::string, DateTime, bool> m_v;
};

// Conversion errors (a text that is no number, an impossible date) raise this.
class ConversionError : public std::exception {
  public:
    explicit ConversionError(std::string msg) : m_msg(std::move(msg)) {}
    const char* what() const noexcept override { return m_msg.c_str(); }

  private:
    std::string m_msg;
};

// Numbers as text in the module's format settings: decimal comma, no grouping, shortest exact form.
std::string formatFloat(double v);
// The module's short date format, default of every date-to-text conversion ("dd/mm/yyyy").
void setShortDateFormat(std::string format);
const std::string& shortDateFormat();
// Reads "1234,5", "1234.5", " 12 " (decimal comma or point); nullopt when it is no number.
std::optional<double> parseFloat(std::string_view text);
// Display formats of the old platform: ",0.00" / ",0" / "#,##0.00" (grouping with '.', decimals with ',');
// a '#' after the point is a decimal shown only when needed (",0.####": "282,5", "1.283").
std::string formatNumber(double v, std::string_view displayFormat);
// Whether a display format is a date pattern ("DD/MM/YYYY", "dd/mm/yy hh:nn") rather than a number one.
bool isDateFormat(std::string_view displayFormat);

// Value comparison, one rule for grouping, summaries, lookups and ticks:
// a number of any type (booleans as 0/1, numeric texts read as numbers), or nothing.
std::optional<double> numericValue(const Value& v);
// The whole number a number holds exactly: an integer, or a float without fraction below 2^53 (past
// it a double no longer holds every whole number); nothing for any other value.
std::optional<std::int64_t> exactWhole(const Value& v);
// Order of keys: nulls first, then numbers, dates and texts by value; other mixes by their text.
int compareValues(const Value& a, const Value& b);
// Equality as a lookup sees it: numbers by value, also against numeric text; nulls only to nulls.
bool sameValue(const Value& a, const Value& b);

// How a date-time shows when no date pattern applies: its own text (with the time when it has
// one), or the short date alone.
enum class DateDefault { Own, ShortDate };
// The one rule for showing a value under a display format, used by fields, grids, reports and
// exports: numbers under a number pattern, date-times under a date pattern (either case), and
// anything else as its own text; null is the empty text.
std::string formatValue(const Value& v, std::string_view displayFormat, DateDefault dates = DateDefault::Own);

} // namespace dataaccess
