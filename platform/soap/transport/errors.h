#pragma once
// What a call through the transport can end in besides its result: the runtime's call errors
// (soap/errors.h), under the transport's names.

#include <string>

#include "soap/errors.h"

namespace soap::transport {

using soap::CallError;
using soap::Failure;
// A SOAP Fault answered to a call: the runtime's one fault type.
using Fault = soap::SoapFault;

// The endpoint as messages show it: scheme, host, port and path; user, password, query and
// fragment left out.
std::string shownEndpoint(const std::string& url);

} // namespace soap::transport
