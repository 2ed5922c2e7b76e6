#pragma once
// Calls the operations of one port type at one endpoint: writes each request as the operation's
// descriptor says (document or RPC style, SOAP 1.1 or 1.2, the encoding and SOAP action,
// parameter names, namespaces, flags and item names), posts it and reads the answer with the
// runtime's reader. The generated clients of the bindings stand on it.
//
// Ownership: the caller keeps its parameters; a result (a record, or the items of an array of
// records) belongs to the caller once returned, held by its std::unique_ptr. On failure nothing
// read is left behind.

#include <memory>
#include <span>
#include <string>

#include "soap/operation.h"
#include "soap/transport/errors.h"
#include "soap/transport/settings.h"

namespace soap::transport {

class Invoker {
  public:
    // The port type's invoke options are those registered when the invoker is made (a caller may
    // register others, e.g. SOAP 1.2), else the descriptor's.
    Invoker(const PortDescriptor& port, std::string endpoint, Settings settings = {});
    Invoker(const Invoker&) = delete;
    Invoker& operator=(const Invoker&) = delete;
    ~Invoker();

    // Calls one of the port type's operations. args hold the parameters' addresses in declaration
    // order; result is where the result goes (null when there is none), as its descriptor's slot
    // says. Out and in-out parameters are written through their addresses.
    void invoke(const OperationDescriptor& op, std::span<const void* const> args, void* result);

    const std::string& endpoint() const;

  private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace soap::transport
