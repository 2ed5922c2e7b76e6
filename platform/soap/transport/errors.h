#pragma once
// What a call through the transport can end in besides its result. Messages name the operation
// and the endpoint (without user, password or query); never what the request carried.

#include <stdexcept>
#include <string>

namespace soap::transport {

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
    // what: "<port type>.<operation> at <endpoint>: <problem>"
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

class Fault : public CallError {
  public:
    Fault(const std::string& operation, const std::string& endpoint, long httpStatus, std::string code,
          std::string text, std::string detail);
    const std::string& faultCode() const { return m_code; }   // as written, e.g. "s:Client"
    const std::string& faultString() const { return m_text; } // SOAP 1.2: the first Reason text
    const std::string& detail() const { return m_detail; }    // the XML inside the detail, or ""

  private:
    std::string m_code, m_text, m_detail;
};

// The endpoint as messages show it: scheme, host, port and path; user, password, query and
// fragment left out.
std::string shownEndpoint(const std::string& url);

} // namespace soap::transport
