// The module's boundary with the host: the three exports and the work done at load and unload.

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "module/module_core.h"
#include "services/bindings.h"
#include "json/field_maps.h"

namespace {

Q_LOGGING_CATEGORY(lcModule, "telok.module")

// Why the load routine could not run; every export then refuses with this text. Constructed before
// the load routine runs, which writes it.
std::string g_loadError __attribute__((init_priority(101)));

void requireLoaded() {
    if (!g_loadError.empty()) throw std::runtime_error(g_loadError);
}

__attribute__((constructor)) void onLoad() {
    // The binding registrations and the field maps need no user interface.
    services::registerBindings();
    json::buildFieldMaps();
    if (!QCoreApplication::instance()) {
        g_loadError =
            "libtelok_compras: o programa hospedeiro deve criar a QApplication antes de carregar o módulo.";
        qCCritical(lcModule, "%s", g_loadError.c_str());
        return;
    }
    try {
        telok::LibInit();
    } catch (const std::exception& e) {
        g_loadError = std::string("libtelok_compras: falha na inicialização: ") + e.what();
        qCCritical(lcModule, "%s", g_loadError.c_str());
    }
}

__attribute__((destructor)) void onUnload() {
    json::freeFieldMaps();
    telok::LibUnload();
}

} // namespace

#define TELOK_EXPORT __attribute__((visibility("default")))

extern "C" {

TELOK_EXPORT void DBSync(std::intptr_t, std::intptr_t handle, std::intptr_t) {
    requireLoaded();
    telok::DBSync(handle);
}

TELOK_EXPORT void Ex_F_ConsoleSolicitacaoCompraProdutos(std::intptr_t, std::uint8_t modal) {
    requireLoaded();
    telok::Ex_F_ConsoleSolicitacaoCompraProdutos(modal != 0);
}

TELOK_EXPORT void LibExit() {
    requireLoaded();
    telok::LibExit();
}

} // extern "C"
