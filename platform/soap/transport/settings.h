#pragma once
// Settings of a port type's client at an endpoint. Proxies come from the environment as libcurl
// reads them (http_proxy, https_proxy, no_proxy).

#include <chrono>
#include <cstddef>
#include <string>

namespace soap::transport {

struct Settings {
    std::chrono::milliseconds connectTimeout{15'000};
    std::chrono::milliseconds timeout{120'000}; // the whole call, connection included
    std::size_t maxResponseBytes = 64u << 20;   // after decompression; the reader's document limit
    bool verifyTls = true;                      // the peer's certificate and host name
    std::string caFile;                         // PEM file of trusted CAs instead of the system's
};

} // namespace soap::transport
