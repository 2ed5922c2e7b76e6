#pragma once
// Settings of the bindings: namespace URIs that are partners' addresses are configuration.
// A value comes from setSetting() (the host's configuration), else from the environment
// variable TELOK_SOAP_<KEY> (key upper-cased, dots as underscores), else the default.

#include <string>
#include <string_view>

namespace services::framework {

std::string setting(std::string_view key, std::string_view fallback);
void setSetting(std::string_view key, std::string_view value);

} // namespace services::framework
