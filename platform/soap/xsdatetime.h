#pragma once
// xs:dateTime value object owned by records. Keeps the fields as written, including the
// fraction digits and the offset, so that a value read from a response is sent back unchanged.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

class TXSDateTime {
  public:
    TXSDateTime() noexcept { s_live.fetch_add(1, std::memory_order_relaxed); }
    TXSDateTime(const TXSDateTime& o) noexcept : TXSDateTime() { assignFrom(o); }
    TXSDateTime& operator=(const TXSDateTime& o) noexcept {
        assignFrom(o);
        return *this;
    }
    ~TXSDateTime() { s_live.fetch_sub(1, std::memory_order_relaxed); }

    // Parses "YYYY-MM-DDThh:mm:ss[.f+][Z|(+|-)hh:mm]"; throws std::invalid_argument.
    static TXSDateTime parse(std::string_view text);
    static bool tryParse(std::string_view text, TXSDateTime& out);
    static TXSDateTime fromUtc(std::chrono::sys_time<std::chrono::microseconds> t);
    static TXSDateTime make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            std::optional<int> offsetMinutes = std::nullopt);

    std::string toString() const;
    // The instant as UTC; a value without offset is taken as UTC.
    std::chrono::sys_time<std::chrono::microseconds> toUtc() const;

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int second() const { return m_second; }
    const std::string& fraction() const { return m_fraction; } // digits after the point
    std::optional<int> offsetMinutes() const { return m_offset; }

    // Same instant (offsets taken into account).
    bool sameInstant(const TXSDateTime& o) const { return toUtc() == o.toUtc(); }
    friend bool operator==(const TXSDateTime& a, const TXSDateTime& b) {
        return a.toString() == b.toString();
    }

    static long liveCount() { return s_live.load(std::memory_order_relaxed); }

  private:
    void assignFrom(const TXSDateTime& o);
    int m_year = 1899, m_month = 12, m_day = 30, m_hour = 0, m_minute = 0, m_second = 0;
    std::string m_fraction;
    std::optional<int> m_offset;
    static inline std::atomic<long> s_live{0};
};

} // namespace soap
