#include "host/headless_export.h"

#include <cstdio>
#include <memory>

#include "console/recomendacao.h"
#include "dataaccess/database.h"
#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "dbhelpers/db_helpers.h"
#include "errors/U_Erro.h"
#include "grid/grid_library.h"

namespace host {

namespace {

// Nothing is asked: every message goes to the standard error.
void diz(const QString& texto) {
    std::fprintf(stderr, "telok-host: %s\n", qPrintable(texto));
}

} // namespace

int exportWithoutScreen(dataaccess::Connection& connection, const HeadlessExport& request) {
    telok::adotaConvencoesDoServidor();
    dataaccess::Database database("Data_Base");
    database.setHandle(connection.handle());
    dataaccess::setShortDateFormat("dd/mm/yyyy");
    grid::libraryInitialize();
    struct Finalize {
        ~Finalize() { grid::libraryFinalize(); }
    } finalize;
    using console::Recomendacao;
    // The period as the screen takes it: a number the field would show otherwise (1E+20 reads as
    // 120 there) is refused.
    if (!Recomendacao::mesesValidos(request.months)) {
        diz(Recomendacao::mensagemMesesInvalidos());
        return 1;
    }
    try {
        // A login that may request no group would get an empty sheet for any warehouse.
        {
            dataaccess::Query direitos("Data_Base");
            direitos.setSqlText("SELECT COUNT(1) N FROM TELOK_MAT.GRUPO_USUARIO WHERE USUARIO = TRIM(USER) "
                                "AND SOLICITA_COMPRA = 1");
            direitos.open();
            if (direitos.fieldByName("N").asFloat() == 0) {
                diz(QString::fromUtf8(
                        "O usuário %1 não tem permissão para solicitar compras de nenhum grupo.")
                        .arg(QString::fromStdString(telok::UsuarioBanco())));
                return 1;
            }
        }
        // As the screen does it: the warehouse must be given and be one of the company's.
        if (request.warehouse <= 0) {
            diz(QString::fromUtf8("É Necessário informar o Almoxarifado!"));
            return 1;
        }
        if (!Recomendacao::nomeDoAlmoxarifado(request.warehouse)) {
            diz(QString::fromUtf8("Almoxarifado inexistente ou não pertence a empresa selecionada!"));
            return 1;
        }
        Recomendacao recomendacao;
        recomendacao.localiza({request.warehouse, request.months, request.minimum});
        const auto agrupamento =
            request.byLine ? console::Agrupamento::Linha : console::Agrupamento::FamiliaGrupo;
        recomendacao.exporta(QString::fromStdString(request.file), agrupamento);
        std::fprintf(stderr, "telok-host: %s: %d linhas exportadas\n", request.file.c_str(),
                     recomendacao.linhas().recordCount());
        return 0;
    } catch (const dataaccess::DatabaseError& e) {
        // The buyer's text of the error, as the screen's error form shows it.
        std::fprintf(stderr, "telok-host: export: %s\n", qPrintable(TF_Erro::traduz(e)));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "telok-host: export: %s\n", e.what());
        return 1;
    }
}

} // namespace host
