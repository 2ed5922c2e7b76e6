#pragma once
// Partners' namespaces that the bindings take from the settings, as the tests configure them
// before the bindings register.

#include <string>

#include "services/framework/settings.h"

namespace partners {

inline const std::string kCard = "https://card.example.test/ws";
inline const std::string kSivira = "https://entregas.example.test/SiviraFullWebService.asmx";

inline void configure() {
    services::framework::setSetting("pamcard.namespace", kCard);
    services::framework::setSetting("sivirafull.namespace", kSivira);
}

} // namespace partners
