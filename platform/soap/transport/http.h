#pragma once
// POSTs over one libcurl handle, which keeps its connection from call to call. Not for use from two
// threads at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "soap/transport/settings.h"

namespace soap::transport {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// A request's body: head, then (when bytes is set) those bytes in base64, encoded while they are
// sent, then tail.
struct HttpBody {
    std::string_view head;
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::string_view tail;
};

class HttpClient {
  public:
    HttpClient(std::string url, Settings settings);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Sends body with these header lines ("Name: value"). Any HTTP status is an answer; what keeps
    // an answer from coming throws CallError naming operation.
    HttpAnswer post(const HttpBody& body, const std::vector<std::string>& headers,
                    const std::string& operation);

    const std::string& url() const { return m_url; }
    const std::string& shownUrl() const { return m_shown; }

  private:
    std::string m_url, m_shown;
    Settings m_settings;
    void* m_curl; // CURL*
};

} // namespace soap::transport
