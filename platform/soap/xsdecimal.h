#pragma once
// xs:decimal value object owned by records: an exact decimal kept as digits and a scale.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace soap {

class TXSDecimal {
  public:
    TXSDecimal() noexcept { s_live.fetch_add(1, std::memory_order_relaxed); }
    TXSDecimal(const TXSDecimal& o) : TXSDecimal() {
        m_neg = o.m_neg;
        m_digits = o.m_digits;
        m_scale = o.m_scale;
    }
    TXSDecimal& operator=(const TXSDecimal& o) {
        m_neg = o.m_neg;
        m_digits = o.m_digits;
        m_scale = o.m_scale;
        return *this;
    }
    ~TXSDecimal() { s_live.fetch_sub(1, std::memory_order_relaxed); }

    // Parses "[+|-]digits[.digits]" (no exponent); throws std::invalid_argument.
    static TXSDecimal parse(std::string_view text);
    static bool tryParse(std::string_view text, TXSDecimal& out);
    static TXSDecimal fromInt(std::int64_t v);

    // Canonical text: no leading zeros, no trailing fraction zeros, "0" for zero.
    std::string toString() const;
    double toDouble() const;
    bool isZero() const { return m_digits == "0"; }
    int scale() const { return m_scale; }

    friend bool operator==(const TXSDecimal& a, const TXSDecimal& b) {
        return a.m_neg == b.m_neg && a.m_digits == b.m_digits && a.m_scale == b.m_scale;
    }
    int compare(const TXSDecimal& o) const;

    static long liveCount() { return s_live.load(std::memory_order_relaxed); }

    static constexpr std::size_t kMaxDigits = 400; // guards against absurd inputs

  private:
    bool m_neg = false;
    std::string m_digits = "0"; // significant digits, no leading zeros
    int m_scale = 0;            // digits after the point, trailing zeros removed
    static inline std::atomic<long> s_live{0};
};

} // namespace soap
