/*
 * Keeps settings in a map guarded by a mutex: setSetting writes it, and setting reads it before
 * the environment and the caller's fallback.
 */
#include "services/framework/settings.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

namespace services::framework {

namespace {
// Function-local so that settings work from static initialisation too.
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::string, std::less<>>& values() {
    static std::map<std::string, std::string, std::less<>> v;
    return v;
}
} // namespace

std::string setting(std::string_view key, std::string_view fallback) {
    {
        std::lock_guard lock(mutex());
        // A stored empty value still wins here. The copy is made while the lock is held.
        if (auto it = values().find(key); it != values().end()) return it->second;
    }
    std::string env = "TELOK_SOAP_";
    // The key "a.b" becomes TELOK_SOAP_A_B.
    for (char c : key) env += c == '.' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    // A variable set to nothing counts as unset.
    if (const char* v = std::getenv(env.c_str()); v && *v) return v;
    return std::string(fallback);
}

void setSetting(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex());
    values()[std::string(key)] = std::string(value);
}

} // namespace services::framework
