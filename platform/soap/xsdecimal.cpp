/*
 * Turns decimal text into a sign, a digit string and a scale, and turns these back into text, a
 * double or an ordering. Parsing brings each accepted number to one form, so equal numbers end up
 * with equal fields and comparison can work on the digits alone.
 */
#include "soap/xsdecimal.h"

#include <cstdlib>
#include <stdexcept>

namespace soap {

bool TXSDecimal::tryParse(std::string_view s, TXSDecimal& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    bool neg = false;
    std::size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
    std::string intPart, fracPart;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') intPart.push_back(s[p++]);
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') fracPart.push_back(s[p++]);
    }
    // Leftover characters such as an exponent, or no digit at all, reject the text before out is
    // touched; "5." and ".5" both pass.
    if (p != s.size() || (intPart.empty() && fracPart.empty())) return false;
    if (intPart.size() + fracPart.size() > kMaxDigits) return false;
    while (!fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();
    std::string all = intPart + fracPart;
    std::size_t nz = all.find_first_not_of('0');
    // "007.50" arrives here as "007" and "5" and is stored as "75" with scale 1. Zero gets scale 0
    // and no sign, so "-0.00" equals "0".
    out.m_digits = nz == std::string::npos ? "0" : all.substr(nz);
    out.m_scale = out.m_digits == "0" ? 0 : int(fracPart.size());
    out.m_neg = neg && out.m_digits != "0";
    return true;
}

TXSDecimal TXSDecimal::parse(std::string_view text) {
    TXSDecimal v;
    if (!tryParse(text, v)) throw std::invalid_argument("malformed decimal '" + std::string(text) + "'");
    return v;
}

TXSDecimal TXSDecimal::fromInt(std::int64_t v) {
    return parse(std::to_string(v));
}

std::string TXSDecimal::toString() const {
    std::string d = m_digits;
    if (m_scale > 0) {
        // Pads until one zero stands before the point: "5" with scale 2 becomes "005", then
        // "0.05".
        if (int(d.size()) <= m_scale) d.insert(0, std::size_t(m_scale) - d.size() + 1, '0');
        d.insert(d.size() - std::size_t(m_scale), 1, '.');
    }
    return m_neg ? "-" + d : d;
}

double TXSDecimal::toDouble() const {
    return std::strtod(toString().c_str(), nullptr);
}

int TXSDecimal::compare(const TXSDecimal& o) const {
    if (m_neg != o.m_neg) return m_neg ? -1 : 1;
    // Align both to the same scale and compare as digit strings.
    int sc = std::max(m_scale, o.m_scale);
    // 1.5 against 1.25 becomes "150" against "125"; with no leading zeros, the longer string is
    // the larger number.
    std::string a = m_digits + std::string(std::size_t(sc - m_scale), '0');
    std::string b = o.m_digits + std::string(std::size_t(sc - o.m_scale), '0');
    if (a == std::string(a.size(), '0')) a = "0";
    if (b == std::string(b.size(), '0')) b = "0";
    int c = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : a.compare(b) < 0 ? -1 : a.compare(b) > 0;
    return m_neg ? -c : c;
}

} // namespace soap
