/*
 * Posts a request body over one reused libcurl handle and gathers the answer in memory up to a
 * size limit. Each post resets the handle, sets all options anew, runs the transfer to its end and
 * then either returns the answer or turns libcurl's code into a CallError. A body without bytes is
 * handed over as one piece of text; one with bytes is pulled through a callback that encodes as it
 * goes. Both callbacks work on locals of post, so they are valid only during the transfer.
 */
#include "soap/transport/http.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "soap/transport/errors.h"
#include "soap/xml.h"

namespace soap::transport {

std::string shownEndpoint(const std::string& url) {
    std::string out = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = out.find("://");
    const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t hostEnd = out.find('/', from);
    // The search runs back from the end of the host part, so an '@' inside a password is passed
    // over and one in the path is ignored. After the scheme "http" the "://" sits at 4 and from is
    // 7; the erased stretch starts there.
    const std::size_t at = out.rfind('@', hostEnd == std::string::npos ? out.size() : hostEnd);
    if (at != std::string::npos && at >= from) out.erase(from, at + 1 - from);
    return out;
}

namespace {

CURL* handle(void* p) {
    return static_cast<CURL*>(p);
}

struct Sink {
    std::string* body;
    std::size_t limit;
    bool overflow = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * n;
    // Counts bytes after content decoding, so a compressed answer is measured by its expanded
    // size. With a limit of 100 and 90 bytes held, 10 more pass and 11 do not.
    if (sink->body->size() + bytes > sink->limit) {
        sink->overflow = true;
        return 0; // aborts the transfer
    }
    sink->body->append(data, bytes);
    return bytes;
}

// Hands libcurl the body piece by piece: head, the bytes encoded as they go, tail.
struct Source {
    const HttpBody* body;
    std::size_t at = 0; // characters given so far

    // Given to libcurl as the length of the body, so it has to equal what fill delivers in total.
    std::size_t size() const {
        return body->head.size() + (body->bytes ? base64Length(body->bytes->size()) : 0) + body->tail.size();
    }
    // Goes on from wherever at stands: a stage acts only when at lies in its range, and moves at
    // on, so one call can run from head through the bytes into tail. Once all is given it returns
    // 0, which libcurl takes as the end.
    std::size_t fill(char* out, std::size_t room) {
        std::size_t n = 0;
        auto copy = [&](std::string_view piece, std::size_t from) {
            if (at < from || at >= from + piece.size() || n == room) return;
            const std::size_t k = std::min(room - n, from + piece.size() - at);
            std::memcpy(out + n, piece.data() + (at - from), k);
            n += k;
            at += k;
        };
        copy(body->head, 0);
        const std::size_t encoded = body->bytes ? base64Length(body->bytes->size()) : 0;
        if (body->bytes && at >= body->head.size() && at < body->head.size() + encoded) {
            // Whole groups of four characters; `at` stays on a group's start.
            const std::size_t group = (at - body->head.size()) / 4;
            // With 10 characters of room two groups fit, 8 characters from 6 bytes. The last group
            // may have fewer than three bytes: of 5 bytes, group 1 starts at 3 and takes 2.
            const std::size_t groups = std::min((room - n) / 4, encoded / 4 - group);
            const std::size_t from = group * 3, count = std::min(groups * 3, body->bytes->size() - from);
            const std::size_t k = encodeBase64(body->bytes->data() + from, count, out + n);
            n += k;
            at += k;
        }
        // Up to three characters of room may be left over while groups remain; at is then still
        // short of tail, which is not begun.
        copy(body->tail, body->head.size() + encoded);
        return n;
    }
};

std::size_t readBody(char* out, std::size_t size, std::size_t n, void* user) {
    return static_cast<Source*>(user)->fill(out, size * n);
}

// libcurl sends a request again (a kept connection that the server had closed) from the start.
int seekBody(void* user, curl_off_t offset, int origin) {
    if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
    // What fill gives depends on at alone, so this is the whole rewind.
    static_cast<Source*>(user)->at = 0;
    return CURL_SEEKFUNC_OK;
}

Failure failureOf(CURLcode rc) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Failure::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return Failure::Tls;
    case CURLE_FILESIZE_EXCEEDED:
        return Failure::TooLarge;
    default:
        return Failure::Closed;
    }
}

} // namespace

// m_shown is made from m_url because the parameter has been moved from by then; this relies on
// m_url being declared first.
HttpClient::HttpClient(std::string url, Settings settings)
    : m_url(std::move(url)), m_shown(shownEndpoint(m_url)), m_settings(std::move(settings)) {
    static std::once_flag once;
    // libcurl's global setup has to come before the first handle and run once, whichever thread
    // builds a client first.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
    if (!m_curl) throw std::bad_alloc();
}

HttpClient::~HttpClient() {
    curl_easy_cleanup(handle(m_curl));
}

HttpAnswer HttpClient::post(const HttpBody& body, const std::vector<std::string>& headers,
                            const std::string& operation) {
    CURL* c = handle(m_curl);
    HttpAnswer answer;
    Sink sink{&answer.body, m_settings.maxResponseBytes};
    curl_slist* list = nullptr;
    for (const std::string& h : headers) {
        curl_slist* next = curl_slist_append(list, h.c_str());
        if (!next) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = next;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_reset(c); // keeps the connection and the caches, drops the previous call's options
    curl_easy_setopt(c, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    Source source{&body};
    if (body.bytes) {
        // A room of whole base64 groups per call, and large: fewer calls for a whole file.
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(c, CURLOPT_READDATA, &source);
        curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, seekBody);
        curl_easy_setopt(c, CURLOPT_SEEKDATA, &source);
    } else {
        // libcurl keeps only the pointer, so the text must live until the transfer ends. The
        // length is given below because a string_view need not end in a null.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.head.data());
    }
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(source.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, ""); // every encoding this libcurl decodes
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m_settings.timeout.count()));
    // Lets libcurl refuse an answer by its announced length; collect catches one that announces
    // none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_settings.maxResponseBytes));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, m_settings.verifyTls ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, m_settings.verifyTls ? 2L : 0L);
    if (!m_settings.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, m_settings.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    // The list is about to be freed and the error buffer is a local, so the handle must let go of
    // both first.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(list);
    if (rc == CURLE_OK) return answer;
    // An abort by collect arrives as a write error, which failureOf would call Closed; the flag
    // tells it apart.
    const Failure f = sink.overflow ? Failure::TooLarge : failureOf(rc);
    std::string problem;
    switch (f) {
    case Failure::Timeout:
        problem = std::string("timed out (") + (*error ? error : curl_easy_strerror(rc)) + ")";
        break;
    case Failure::TooLarge:
        problem = "answer larger than " + std::to_string(m_settings.maxResponseBytes) + " bytes";
        break;
    default:
        problem = *error ? error : curl_easy_strerror(rc);
    }
    throw CallError(f, operation, m_shown, problem, answer.status);
}

} // namespace soap::transport
