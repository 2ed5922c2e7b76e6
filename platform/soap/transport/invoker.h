#pragma once
// Calls the operations of one port type at one endpoint: writes each request from the port type's
// registrations (document or RPC style, SOAP 1.1 or 1.2, the registered encoding and SOAP action,
// parameter names, namespaces and flags), posts it and reads the answer with the runtime's reader.
// The generated clients of the bindings stand on it.
//
// Ownership: the caller keeps its parameters; a result (a record, or the items of an array of
// records) belongs to the caller once returned. On failure nothing read is left behind.

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "soap/registry.h"
#include "soap/transport/errors.h"
#include "soap/transport/settings.h"

namespace soap::transport {

class Invoker {
  public:
    // The port type must be registered.
    Invoker(const InterfaceInfo& port, std::string endpoint, Settings settings = {});
    Invoker(const Invoker&) = delete;
    Invoker& operator=(const Invoker&) = delete;
    ~Invoker();

    // Calls the port type's operation number `method` (declaration order). params describe its
    // parameters the way properties are described (kind, classes, slot; offset 0) and args hold
    // their addresses, both in declaration order; result describes the result (null when there
    // is none) and resultValue is where it is stored. Out and in-out parameters are written
    // through their addresses.
    void invoke(std::size_t method, std::span<const PropInfo> params, std::span<const void* const> args,
                const PropInfo* result, void* resultValue);

    const std::string& endpoint() const;

  private:
    struct Plan;
    const Plan& plan(std::size_t method, std::span<const PropInfo> params, const PropInfo* result);
    struct State;
    std::unique_ptr<State> m;
};

} // namespace soap::transport
