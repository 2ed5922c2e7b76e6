#pragma once
// Core of the SOAP runtime: the remotable record base, the invokable base interface and the
// type descriptions through which the runtime enumerates a record's properties.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
    std::string toString() const;             // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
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

// What the runtime needs of a value whose C++ type only the binding knows: a reference to a
// record, or a vector. One instance per C++ type (see detail::recordSlot and detail::vectorSlot),
// shared by every property of that type.
struct SlotOps {
    TRemotable* (*record)(const void* slot) = nullptr;              // records: the referenced record
    void (*assign)(void* slot, void* carrier) = nullptr;            // stores the carrier (moved from / owned)
    void (*release)(void* slot) = nullptr;                          // frees what the slot owns and empties it
    std::size_t (*length)(const void* slot) = nullptr;              // arrays: number of items
    const void* (*item)(const void* slot, std::size_t i) = nullptr; // address of item i
    TRemotable* (*recordItem)(const void* slot, std::size_t i) = nullptr; // arrays of records: item i
};

// One property of a record class, in declaration order. A table row, not code: the value field
// and the has-value field are reached by their offsets in the record, whose address is that of
// its TRemotable base (records derive from TRemotable alone, without virtual inheritance).
struct PropInfo {
    std::string_view name;
    Kind kind;
    std::uint32_t flags;
    Kind itemKind = Kind::None;                  // arrays: kind of the items
    const ClassInfo& (*recordClass)() = nullptr; // records and arrays of records
    const EnumInfo* enumInfo = nullptr;          // enumerations and arrays of enumerations
    const TypeInfo* arrayType = nullptr;         // arrays: the declared array type, if any
    std::size_t offset = 0;                      // value field (typed by kind; arrays: the std::vector)
    std::ptrdiff_t hasValue = -1;                // has-value field (bool); -1 when there is none
    const SlotOps* slot = nullptr;               // records and arrays; owned results
    std::string_view itemName{}; // arrays: the registered item element name, "" for the item type's

    bool optional() const { return flags & pfOptional; }
    const void* field(const TRemotable* r) const { return reinterpret_cast<const char*>(r) + offset; }
    void* field(TRemotable* r) const { return reinterpret_cast<char*>(r) + offset; }
    // The write accessor: stores the carrier value (moved from, ownership taken; records arrive as
    // TRemotable*, arrays of records as std::vector<TRemotable*>, enumerations as std::int32_t)
    // and marks the property as written. An owned object it displaces is freed.
    void write(TRemotable* r, void* carrier) const;
    // The stored predicate: the has-value field, or true for a property without one.
    bool stored(const TRemotable* r) const {
        return hasValue < 0 || *reinterpret_cast<const bool*>(reinterpret_cast<const char*>(r) + hasValue);
    }
    TRemotable* record(const TRemotable* r) const { return slot->record(field(r)); }
    std::size_t length(const void* f) const { return slot->length(f); }
    const void* item(const void* f, std::size_t i) const { return slot->item(f, i); }
    TRemotable* recordItem(const void* f, std::size_t i) const { return slot->recordItem(f, i); }
};

struct ClassInfo : TypeInfo {
    const ClassInfo* (*base)() = nullptr; // extends
    std::span<const PropInfo> props;      // own properties only
    std::unique_ptr<TRemotable> (*create)() = nullptr;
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

// Frees what a record's own properties hold (the destructor of a generated record): first the
// items of its arrays of records, each slot cleared before its item goes, then its records,
// date-times and decimals, each field cleared before its object goes; all in declaration order.
void releaseOwned(TRemotable* r, const ClassInfo& cls);

namespace detail {
// Helpers the generated records and property tables instantiate, once per C++ type.
template <class T> void replaceOwned(T*& slot, T* v) {
    if (slot != v) delete slot;
    slot = v;
}
template <class T> void replaceOwnedItems(std::vector<T*>& slot, std::vector<T*> v) {
    for (T* e : slot)
        if (std::find(v.begin(), v.end(), e) == v.end()) delete e;
    slot = std::move(v);
}
template <class T> void releaseItems(std::vector<T*>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        T* e = v[i];
        v[i] = nullptr;
        delete e;
    }
    v.clear();
}
template <class T> std::unique_ptr<TRemotable> create() {
    return std::make_unique<T>();
}
template <class T> const ClassInfo* classOf() {
    return &T::classInfo();
}

template <class T>
inline constexpr SlotOps recordSlot{
    .record = [](const void* s) -> TRemotable* { return *static_cast<T* const*>(s); },
    .assign =
        [](void* s, void* c) {
            replaceOwned(*static_cast<T**>(s), static_cast<T*>(*static_cast<TRemotable**>(c)));
        },
    .release =
        [](void* s) {
            T*& p = *static_cast<T**>(s);
            T* e = p;
            p = nullptr;
            delete e;
        },
};

// An owned value the caller gets (a result, an out parameter): a record, date-time or decimal held
// by a std::unique_ptr<T>. Records arrive as TRemotable*, the others as T*.
template <class T> constexpr SlotOps makeUniqueSlot() {
    SlotOps ops;
    if constexpr (std::is_base_of_v<TRemotable, T>) {
        ops.record = [](const void* s) -> TRemotable* {
            return static_cast<const std::unique_ptr<T>*>(s)->get();
        };
        ops.assign = [](void* s, void* c) {
            static_cast<std::unique_ptr<T>*>(s)->reset(static_cast<T*>(*static_cast<TRemotable**>(c)));
        };
    } else {
        ops.assign = [](void* s, void* c) {
            static_cast<std::unique_ptr<T>*>(s)->reset(*static_cast<T**>(c));
        };
    }
    ops.release = [](void* s) { static_cast<std::unique_ptr<T>*>(s)->reset(); };
    return ops;
}
template <class T> inline constexpr SlotOps uniqueSlot = makeUniqueSlot<T>();

template <class T> struct isUnique : std::false_type {};
template <class T> struct isUnique<std::unique_ptr<T>> : std::true_type {};

template <class V> constexpr SlotOps makeVectorSlot() {
    using T = typename V::value_type;
    SlotOps ops;
    ops.length = [](const void* s) { return static_cast<const V*>(s)->size(); };
    ops.item = [](const void* s, std::size_t i) -> const void* { return &(*static_cast<const V*>(s))[i]; };
    if constexpr (isUnique<T>::value) { // the owned items of a result
        using E = typename T::element_type;
        using Carrier = std::conditional_t<std::is_base_of_v<TRemotable, E>, TRemotable*, E*>;
        if constexpr (std::is_base_of_v<TRemotable, E>)
            ops.recordItem = [](const void* s, std::size_t i) -> TRemotable* {
                return (*static_cast<const V*>(s))[i].get();
            };
        ops.assign = [](void* s, void* c) {
            auto& src = *static_cast<std::vector<Carrier>*>(c);
            V items;
            items.reserve(src.size());
            for (Carrier e : src) items.emplace_back(static_cast<E*>(e));
            src.clear();
            *static_cast<V*>(s) = std::move(items);
        };
        ops.release = [](void* s) { static_cast<V*>(s)->clear(); };
    } else if constexpr (std::is_pointer_v<T>) { // records, date-times and decimals: owned
        if constexpr (std::is_base_of_v<TRemotable, std::remove_pointer_t<T>>) {
            ops.recordItem = [](const void* s, std::size_t i) -> TRemotable* {
                return (*static_cast<const V*>(s))[i];
            };
            ops.assign = [](void* s, void* c) {
                auto& src = *static_cast<std::vector<TRemotable*>*>(c);
                V items;
                items.reserve(src.size());
                for (TRemotable* e : src) items.push_back(static_cast<T>(e));
                src.clear();
                replaceOwnedItems(*static_cast<V*>(s), std::move(items));
            };
        } else {
            ops.assign = [](void* s, void* c) {
                replaceOwnedItems(*static_cast<V*>(s), std::move(*static_cast<V*>(c)));
            };
        }
        ops.release = [](void* s) { releaseItems(*static_cast<V*>(s)); };
    } else if constexpr (std::is_enum_v<T>) {
        ops.assign = [](void* s, void* c) {
            auto& src = *static_cast<std::vector<std::int32_t>*>(c);
            V items;
            items.reserve(src.size());
            for (std::int32_t e : src) items.push_back(static_cast<T>(e));
            *static_cast<V*>(s) = std::move(items);
        };
    } else {
        ops.assign = [](void* s, void* c) { *static_cast<V*>(s) = std::move(*static_cast<V*>(c)); };
    }
    return ops;
}
template <class V> inline constexpr SlotOps vectorSlot = makeVectorSlot<V>();
} // namespace detail

} // namespace soap
