#pragma once
// Server settings for the recommendation statement alone. It joins more tables than the server's
// defaults plan as one problem, and runs much slower planned in pieces; its genetic search at effort
// 1 plans in a fraction of the time for plans as fast; compiling it to machine code costs more than
// it saves (the measurements are in docs/database.md). The ERP's own statements on the same
// connection keep the server's settings.
#include <string>
#include <utility>
#include <vector>

inline const std::vector<std::pair<std::string, std::string>>& ajustesDaRecomendacao() {
    static const std::vector<std::pair<std::string, std::string>> ajustes = {
        {"join_collapse_limit", "16"}, {"from_collapse_limit", "16"}, {"geqo_effort", "1"}, {"jit", "off"}};
    return ajustes;
}
