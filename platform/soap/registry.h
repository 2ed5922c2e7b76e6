#pragma once
// The two registries the bindings fill at load: port types (TInvokableClassRegistry) and types
// (TRemotableTypeRegistry). Entries live for the life of the process; every call takes an
// internal lock. Registering the same thing again replaces its entry, never duplicates it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "soap/remotable.h"

namespace soap {

// Invoke options of a port type.
enum TIntfInvokeOption : std::uint32_t {
    ioDefault = 0,
    ioDocument = 1, // document style (otherwise RPC)
    ioLiteral = 2,
    ioSOAP12 = 4,
};
using TIntfInvokeOptions = std::uint32_t;

// Description of a port type as the generated interface declares it.
struct ParamDecl {
    enum class Mode : std::uint8_t { In, InOut, Out };
    std::string_view name;
    Kind kind;
    std::string_view typeName; // XML type name for records, arrays, enumerations and aliases
    Mode mode = Mode::In;
};

struct MethodDecl {
    std::string_view name;
    std::span<const ParamDecl> params;
    Kind resultKind = Kind::None; // None: no result
    std::string_view resultType;
    // Records: the class the result is read as (an element class where the port type says so).
    const ClassInfo& (*resultClass)() = nullptr;
};

struct InterfaceInfo {
    std::string_view name;
    Guid guid;
    std::span<const MethodDecl> methods;
};

struct ParamEntry {
    std::string name;
    std::string externalName;
    std::string attributes;
    std::uint32_t flags = 0;
};

struct MethodEntry {
    std::string name;
    std::string externalName;
    std::string attributes; // [ReturnName="..."]
    std::uint32_t resultFlags = 0;
    std::vector<ParamEntry> params; // parameters and the result element, in registration order
    const ParamEntry* param(std::string_view name) const;
};

struct InterfaceEntry {
    const InterfaceInfo* info = nullptr;
    Guid guid;
    std::string name;
    std::string ns;
    std::string encoding; // WSDL encoding, empty when none was given
    std::string documentation;
    std::string externalName;
    bool hasSoapAction = false;
    std::string soapAction; // template, may hold "%operationName%"
    TIntfInvokeOptions options = ioDefault;
    std::vector<MethodEntry> methods;
    const MethodEntry* method(std::string_view name) const;
    std::string wireName() const { return externalName.empty() ? name : externalName; }
};

class TInvokableClassRegistry {
  public:
    void RegisterInterface(const InterfaceInfo& info, std::string_view ns, std::string_view wsdlEncoding,
                           std::string_view doc = {}, std::string_view extName = {});
    void RegisterDefaultSOAPAction(const InterfaceInfo& info, std::string_view action);
    void RegisterInvokeOptions(const InterfaceInfo& info, TIntfInvokeOptions options);
    void RegisterMethodInfo(const InterfaceInfo& info, std::string_view method, std::string_view extName,
                            std::string_view attributes, std::uint32_t flags);
    void RegisterParamInfo(const InterfaceInfo& info, std::string_view method, std::string_view param,
                           std::string_view extName, std::string_view attributes, std::uint32_t flags);

    std::optional<InterfaceEntry> find(const Guid& guid) const;
    std::optional<InterfaceEntry> findByName(std::string_view name) const;
    std::optional<TIntfInvokeOptions> invokeOptions(const Guid& guid) const;
    // The SOAP action of one call: the template with "%operationName%" replaced.
    std::string soapActionFor(const Guid& guid, std::string_view operation) const;
    std::size_t count() const;

  private:
    InterfaceEntry& entry(const InterfaceInfo& info); // lock held
    mutable std::mutex m_mutex;
    std::map<Guid, InterfaceEntry> m_entries;
};

struct TypeEntry {
    const TypeInfo* type = nullptr;
    std::string ns;
    std::string declaredName;
    std::string xmlName; // the registered XML name, or the declared name
    bool isScalar = false;
    bool multiRef = false;
    std::vector<std::pair<std::string, std::string>> externalProps; // property -> external name text
};

class TRemotableTypeRegistry {
  public:
    // Array types, enumerations and aliases.
    void RegisterXSInfo(const TypeInfo& type, std::string_view ns, std::string_view name,
                        std::string_view xmlName = {});
    // Record and element classes.
    void RegisterXSClass(const ClassInfo& cls, std::string_view ns, std::string_view name,
                         std::string_view xmlName = {}, bool isScalar = false, bool multiRef = false);
    void RegisterExternalPropName(const TypeInfo& type, std::string_view internalName,
                                  std::string_view externalName);

    std::optional<TypeEntry> find(const TypeInfo& type) const;
    bool isRegistered(const TypeInfo& type) const;
    // Namespace and XML name of a type; false when unknown.
    bool typeToXml(const TypeInfo& type, std::string& ns, std::string& xmlName) const;
    // First class registered under that XML name and namespace (record classes come first).
    const ClassInfo* classOf(std::string_view ns, std::string_view xmlName) const;
    const TypeInfo* typeOf(std::string_view ns, std::string_view xmlName) const;
    std::string externalPropName(const TypeInfo& type, std::string_view prop) const;
    std::size_t count() const;
    // Bumped by every registration; readers and writers use it to drop cached plans.
    std::uint64_t generation() const;

  private:
    TypeEntry& entry(const TypeInfo& type); // lock held
    mutable std::mutex m_mutex;
    std::map<const TypeInfo*, TypeEntry> m_entries;
    std::vector<const TypeInfo*> m_order;
    std::uint64_t m_generation = 0;
};

TInvokableClassRegistry& InvRegistry();
TRemotableTypeRegistry& RemTypeRegistry();

} // namespace soap
