#pragma once
// The loopback SOAP endpoint of soap_server.py, run for the life of the object: answers chosen by
// the request's path, every request kept for the test to look at.

#include <string>
#include <sys/types.h>

namespace soaptrees {

class SoapServer {
  public:
    // answers: the folder of the answer files. tls: serve HTTPS with a certificate of its own for
    // 127.0.0.1 (certificateFile()), which no system store trusts. record: keep every request.
    explicit SoapServer(const std::string& answers, bool tls = false, bool record = true);
    SoapServer(const SoapServer&) = delete;
    SoapServer& operator=(const SoapServer&) = delete;
    ~SoapServer();

    // "http://127.0.0.1:<port>/<path>" (https with tls)
    std::string url(const std::string& path) const;
    int port() const { return m_port; }
    const std::string& certificateFile() const { return m_cert; }

    struct Request {
        std::string head;                                  // request line and header lines
        std::string body;                                  // the bytes received
        std::string canonical;                             // the body's canonical form (see soap_server.py)
        std::string header(const std::string& name) const; // a header's value, "" when absent
    };
    int requestCount() const;
    Request request(int n) const; // 1 for the first
    Request lastRequest() const { return request(requestCount()); }

    // The canonical form of an XML file, by the same script.
    static std::string canonicalFile(const std::string& path);

  private:
    std::string m_dir, m_cert;
    int m_port = 0;
    pid_t m_pid = -1;
    int m_out = -1;
};

} // namespace soaptrees
