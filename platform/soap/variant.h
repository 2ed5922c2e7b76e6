#pragma once
// anyType value: null or one simple value; on the wire it carries its xsi:type.

#include <cstdint>
#include <string>
#include <variant>

namespace soap {

class Variant {
  public:
    Variant() = default;
    Variant(bool v) : m_v(v) {}
    Variant(std::int32_t v) : m_v(std::int64_t(v)) {}
    Variant(std::int64_t v) : m_v(v) {}
    Variant(double v) : m_v(v) {}
    Variant(std::string v) : m_v(std::move(v)) {}
    Variant(const char* v) : m_v(std::string(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    template <class T> bool is() const { return std::holds_alternative<T>(m_v); }
    template <class T> const T& as() const { return std::get<T>(m_v); }

    // XML Schema type name of the value ("string", "long", ...); empty for null.
    const char* xsdType() const;
    std::string text() const;
    // Builds a value from an xsi:type local name and text; throws std::invalid_argument.
    static Variant fromXsd(std::string_view type, std::string_view text);

    friend bool operator==(const Variant&, const Variant&) = default;

  private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string> m_v;
};

} // namespace soap
