#include "host/headless_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <cstdio>
#include <memory>

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "dataaccess/database.h"
#include "dataaccess/query.h"
#include "dbhelpers/db_helpers.h"
#include "errors/U_Erro.h"
#include "forms/NumEdit.h"
#include "grid/grid_library.h"
#include "ui/abort.h"
#include "ui/dialogs.h"

namespace host {

namespace {

// The console's messages go to the standard error; it has no one to ask.
class ErrorStreamDialogs : public ui::Dialogs {
  public:
    void warning(const QString& text) override { say(text); }
    void information(const QString& text) override { say(text); }
    void error(const QString& text) override { say(text); }
    bool confirm(const QString& text) override {
        say(text);
        return false;
    }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool fileExists(const QString&) override { return false; }
    void setClipboardText(const QString&) override {}
    QString clipboardText() override { return {}; }

  private:
    static void say(const QString& text) { std::fprintf(stderr, "telok-host: %s\n", qPrintable(text)); }
};

// Puts a replacement in place for one scope.
class DialogsScope {
  public:
    explicit DialogsScope(std::unique_ptr<ui::Dialogs> d) : m_previous(ui::setDialogs(std::move(d))) {}
    ~DialogsScope() { ui::setDialogs(std::move(m_previous)); }

  private:
    std::unique_ptr<ui::Dialogs> m_previous;
};

} // namespace

int exportWithoutScreen(dataaccess::Connection& connection, const HeadlessExport& request) {
    dataaccess::Database database("Data_Base");
    database.setHandle(connection.handle());
    dataaccess::setShortDateFormat("dd/mm/yyyy");
    DialogsScope dialogs(std::make_unique<ErrorStreamDialogs>());
    grid::libraryInitialize();
    struct Finalize {
        ~Finalize() { grid::libraryFinalize(); }
    } finalize;
    // The period as the screen takes it: a number the field would show otherwise (1E+20 reads as
    // 120 there) is refused before it reaches the field.
    if (!TF_ConsoleSolicitacaoCompraProdutos::mesesValidos(request.months)) {
        ui::dialogs().warning(TF_ConsoleSolicitacaoCompraProdutos::mensagemMesesInvalidos());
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
                ui::dialogs().warning(
                    QString::fromUtf8("O usuário %1 não tem permissão para solicitar compras "
                                      "de nenhum grupo.")
                        .arg(QString::fromStdString(telok::UsuarioBanco())));
                return 1;
            }
        }
        // The console's own steps: validate the warehouse, search, group, export.
        std::unique_ptr<TF_ConsoleSolicitacaoCompraProdutos> console(
            forms::create<TF_ConsoleSolicitacaoCompraProdutos>(nullptr));
        console->edtAlmoxarifado->setValue(request.warehouse);
        console->edtMeses->setValue(request.months);
        console->chkEstoqueMinimo->setChecked(request.minimum);
        console->cmbAgrupamento->setCurrentIndex(request.byLine ? 1 : 0);
        console->edtAlmoxarifadoExit(console->edtAlmoxarifado);
        console->btnLocalizaClick(console->btnLocaliza);
        console->exportaPara(QString::fromStdString(request.file));
        std::fprintf(stderr, "telok-host: %s: %d linhas exportadas\n", request.file.c_str(),
                     console->Q_Principal->recordCount());
        return 0;
    } catch (const ui::Abort&) {
        return 1; // its message has been said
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
