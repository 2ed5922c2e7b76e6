/*
 * Builds the text and fields of the errors a call can end in. A CallError joins operation,
 * endpoint and problem into its message; a SoapFault adds the Fault's code, text and detail, and
 * can be rebuilt from one already read once the call is known.
 */
#include "soap/errors.h"

namespace soap {

namespace {

std::string faultProblem(const std::string& code, const std::string& text) {
    return "SOAP Fault " + code + ": " + text;
}

} // namespace

CallError::CallError(Failure failure, const std::string& operation, const std::string& endpoint,
                     const std::string& problem, long httpStatus)
    : std::runtime_error(operation.empty() ? problem : operation + " at " + endpoint + ": " + problem),
      m_failure(failure), m_operation(operation), m_endpoint(endpoint), m_status(httpStatus) {}

SoapFault::SoapFault(std::string code, std::string text, std::string detail)
    : CallError(Failure::Fault, {}, {}, faultProblem(code, text)), m_code(std::move(code)),
      m_text(std::move(text)), m_detail(std::move(detail)) {}

// The base is initialised before the members, so the message is made while the strings of read are
// still whole; only then are they moved out.
SoapFault::SoapFault(SoapFault&& read, const std::string& operation, const std::string& endpoint,
                     long httpStatus)
    : CallError(Failure::Fault, operation, endpoint, faultProblem(read.m_code, read.m_text), httpStatus),
      m_code(std::move(read.m_code)), m_text(std::move(read.m_text)), m_detail(std::move(read.m_detail)) {}

} // namespace soap
