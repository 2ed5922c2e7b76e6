#pragma once
// What a call, or an answer read back, can end in besides its result. Messages name the operation
// and the endpoint (without user, password or query); never what the request carried.

#include <stdexcept>
#include <string>

namespace soap {

enum class Failure {
    Fault,     // the service answered with a SOAP Fault
    Status,    // an HTTP error status without a Fault
    Timeout,   // no connection or no whole answer within the settings' time
    Connect,   // the endpoint could not be reached (refused, unknown host, proxy)
    Closed,    // the connection broke or closed before a whole answer came
    Tls,       // the TLS handshake or the peer's certificate failed
    TooLarge,  // the answer passed the settings' size limit
    Malformed, // the answer is not the SOAP message the operation expects
};

class CallError : public std::runtime_error {
  public:
    // what: "<port type>.<operation> at <endpoint>: <problem>"; the problem alone without an
    // operation (an answer read outside a call).
    CallError(Failure failure, const std::string& operation, const std::string& endpoint,
              const std::string& problem, long httpStatus = 0);
    Failure failure() const { return m_failure; }
    const std::string& operation() const { return m_operation; }
    const std::string& endpoint() const { return m_endpoint; }
    long httpStatus() const { return m_status; } // 0 when no HTTP answer came

  private:
    Failure m_failure;
    std::string m_operation, m_endpoint;
    long m_status;
};

// A SOAP 1.1 or 1.2 Fault: in the answer of a call, or where a record was expected.
class SoapFault : public CallError {
  public:
    SoapFault(std::string code, std::string text, std::string detail);
    // The same Fault as the answer of a call to operation at endpoint.
    SoapFault(SoapFault&& read, const std::string& operation, const std::string& endpoint, long httpStatus);
    const std::string& faultCode() const { return m_code; }   // as written, e.g. "s:Client"
    const std::string& faultString() const { return m_text; } // SOAP 1.2: the first Reason text
    const std::string& detail() const { return m_detail; }    // the XML inside the detail, or ""

  private:
    std::string m_code, m_text, m_detail;
};

} // namespace soap
