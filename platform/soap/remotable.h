#pragma once
// Core of the SOAP runtime: the remotable record base, the invokable base interface and the
// type descriptions through which the runtime enumerates a record's properties.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soap {

// Flag bits of a property, an operation result or an operation parameter.
enum PropFlag : std::uint32_t {
    pfOptional = 1,     // may be absent; has a has-value field and a stored predicate
    pfUnbounded = 2,    // array items repeat directly, without a wrapping element
    pfNillable = 4,     // may be sent as xsi:nil
    pfUnqualified = 8,  // element name carries no namespace
    pfElementRef = 128, // element reference (the element keeps its own name and namespace)
};

// Value kinds a property can hold. The comment gives the C++ type of the value field and,
// in brackets, the carrier type that a property's write thunk receives.
enum class Kind : std::uint8_t {
    None,
    String,       // std::string
    Int,          // std::int32_t
    Long,         // std::int64_t
    Short,        // std::int16_t
    UnsignedByte, // std::uint8_t
    Double,       // double
    Boolean,      // bool
    DateTime,     // TXSDateTime* (owned)
    Decimal,      // TXSDecimal* (owned)
    AnyType,      // soap::Variant
    Enum,         // a C++ enumeration over std::int32_t [std::int32_t]
    Record,       // T* (owned) [TRemotable*]
    XmlDocument,  // std::shared_ptr<soap::XmlDocument>
    Array,        // std::vector<item> [std::vector<item carrier>]
    Bytes,        // std::vector<std::uint8_t>, base64 on the wire
};

std::string_view kindName(Kind k);

struct Guid {
    std::uint32_t d1 = 0;
    std::uint16_t d2 = 0, d3 = 0;
    std::array<std::uint8_t, 8> d4{};
    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
    std::string toString() const; // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    static Guid parse(std::string_view text); // throws std::invalid_argument
};

class TRemotable;
struct ClassInfo;

// Identity of a type that the type registry knows: array types, enumerations, text aliases and
// record classes. The address of the object is the identity; names are the declared C++ names.
struct TypeInfo {
    enum class Category : std::uint8_t { Enumeration, Array, Alias, Class };
    Category category;
    std::string_view declaredName;
};

struct EnumInfo : TypeInfo {
    std::span<const std::string_view> values; // wire names, position = value
    int indexOf(std::string_view name) const;
};

struct ArrayInfo : TypeInfo {
    Kind itemKind;
    const ClassInfo& (*itemClass)() = nullptr; // for arrays of records
    const EnumInfo* itemEnum = nullptr;        // for arrays of enumerations
};

struct AliasInfo : TypeInfo {
    Kind kind; // the plain kind the alias stands for
};

// One property of a record class, in declaration order.
struct PropInfo {
    std::string_view name;
    Kind kind;
    std::uint32_t flags;
    Kind itemKind = Kind::None;                  // arrays: kind of the items
    const ClassInfo& (*recordClass)() = nullptr; // records and arrays of records
    const EnumInfo* enumInfo = nullptr;          // enumerations and arrays of enumerations
    const TypeInfo* arrayType = nullptr;         // arrays: the declared array type, if any
    // Address of the value field (typed by kind; arrays: the std::vector).
    const void* (*field)(const TRemotable*) = nullptr;
    // The write accessor: takes the carrier value (moved from / ownership taken).
    void (*write)(TRemotable*, void* carrier) = nullptr;
    // Stored predicate; null means always stored.
    bool (*stored)(const TRemotable*) = nullptr;
    // Arrays: number of items, address of item i (non-record items), item i (record items).
    std::size_t (*length)(const void* field) = nullptr;
    const void* (*item)(const void* field, std::size_t i) = nullptr;
    TRemotable* (*recordItem)(const void* field, std::size_t i) = nullptr;

    bool optional() const { return flags & pfOptional; }
};

struct ClassInfo : TypeInfo {
    const ClassInfo* (*base)() = nullptr; // extends
    std::span<const PropInfo> props;      // own properties only
    TRemotable* (*create)() = nullptr;
    // Record class this one is the element class of, or null.
    const ClassInfo& (*recordOf)() = nullptr;

    // Properties of the whole chain, base first.
    std::vector<const PropInfo*> allProps() const;
    bool derivesFrom(const ClassInfo& other) const;
};

// Base of every record. A new record is zeroed; destruction is virtual.
class TRemotable {
public:
    TRemotable() noexcept { s_live.fetch_add(1, std::memory_order_relaxed); }
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;
    virtual ~TRemotable() { s_live.fetch_sub(1, std::memory_order_relaxed); }

    virtual const ClassInfo& soapClass() const = 0;

    // Records alive in the process (leak checks in tests).
    static long liveCount() { return s_live.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<long> s_live{0};
};

// Base interface of every port type.
class IInvokable {
public:
    virtual ~IInvokable() = default;
};

namespace detail {
// Helpers the generated property tables instantiate.
template <class V> std::size_t vecLength(const void* f) { return static_cast<const V*>(f)->size(); }
template <class V> const void* vecItem(const void* f, std::size_t i) { return &(*static_cast<const V*>(f))[i]; }
template <class V> TRemotable* vecRecordItem(const void* f, std::size_t i) {
    return (*static_cast<const V*>(f))[i];
}
template <class E> std::int32_t enumToInt(E e) { return static_cast<std::int32_t>(e); }
} // namespace detail

} // namespace soap
