/*
 * Runs the module's life cycle and opens its console. LibInit() creates the shared forms and the
 * data module, and DBSync() then puts the host's connection handle and session parameters into
 * that data module. Ex_F_ConsoleSolicitacaoCompraProdutos() creates a console and leaves showing
 * it to ExibeConsole(). LibExit() frees most of what LibInit() created, and LibUnload() destroys
 * the application object with what it still holds.
 */
#include "module/module_core.h"

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <memory>
#include <optional>
#include <stdexcept>

#include "console/console_factory.h"
#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "dbhelpers/db_helpers.h"
#include "errors/U_Erro.h"
#include "grid/grid_library.h"
#include "i18n/language_dispatcher.h"
#include "module/datamodule_library.h"
#include "search/C_PesquisaGlobal.h"
#include "search/C_PesquisaGlobal2.h"
#include "search/C_PesquisaGlobal5.h"
#include "search/C_PesquisaGlobal5Report.h"
#include "ui/application.h"
#include "ui/dialogs.h"

// A QPointer turns null by itself when the widget is destroyed, so it does not dangle after a
// modal console is freed.
QPointer<QWidget> F_ConsoleSolicitacaoCompraProdutos;

namespace telok {

namespace {

// 10,800,000,000 microseconds, too large for 32 bits, hence the LL literal.
constexpr std::int64_t kTresHorasMicros = 3LL * 3600 * 1'000'000;

dataaccess::DateTime agora() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return dataaccess::DateTime::fromYmdHms(d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                            t.second() + t.msec() / 1000.0);
}

QWidget* novoConsole(QWidget* owner) {
    return console::criaConsole(owner);
}

// Shows a form modally and returns when it closes.
void mostraModal(QWidget* form) {
    if (auto* dialog = qobject_cast<QDialog*>(form)) {
        dialog->exec();
        return;
    }
    // Window flag and modality are set before show(), because Qt hides a widget when its flags
    // change and ignores a modality change while it is visible.
    form->setWindowFlag(Qt::Window, true);
    form->setWindowModality(Qt::ApplicationModal);
    // ExibeConsole() owns the form and deletes it afterwards; deletion on close would free it
    // twice.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    struct CloseWatcher : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override {
            // Hide is watched too, since a form can be hidden without a close event. Returning
            // false lets the form still handle the event.
            if (e->type() == QEvent::Close || e->type() == QEvent::Hide) loop->quit();
            return false;
        }
    } watcher;
    watcher.loop = &loop;
    form->installEventFilter(&watcher);
    form->show();
    loop.exec();
    form->removeEventFilter(&watcher);
}

// Integer conversion as the module's settings read it; nullopt when the text is no integer.
std::optional<int> inteiro(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        int v = std::stoi(t, &used);
        // stoi stops at the first character it cannot use: "12abc" uses 2 of 5 characters and is
        // rejected, while " 7 " is trimmed to 7. Overflow throws and also ends as nullopt.
        if (used != t.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// Replaceable sources for the local time and the console widget; ExibeConsole() and
// Ex_F_ConsoleSolicitacaoCompraProdutos() go through them.
std::function<dataaccess::DateTime()> relogioLocal = agora;
std::function<QWidget*(QWidget* owner)> criaConsole = novoConsole;

void LibInit() {
    adotaConvencoesDoServidor();
    ui::Application& app = ui::Application::instance();
    // Comes before the data module is created, because that constructor may install a text
    // provider in the grid library.
    grid::libraryInitialize();
    F_PesquisaGlobal = app.createForm<TF_PesquisaGlobal>();
    F_PesquisaGlobal2 = app.createForm<TF_PesquisaGlobal2>();
    F_PesquisaGlobal5 = app.createForm<TF_PesquisaGlobal5>();
    F_PesquisaGlobal5Report = app.createForm<TF_PesquisaGlobal5Report>();
    F_Erro = app.createForm<TF_Erro>();
    DataModule_Library = app.createForm<TDataModule_Library>();
    dataaccess::setShortDateFormat("dd/mm/yyyy");
}

// Clears a global, then frees what it held.
template <typename T> void libera(T*& global) {
    // The global is null before the destructor runs, so code reached from there cannot pick up a
    // half-destroyed object.
    T* objeto = global;
    global = nullptr;
    delete objeto;
}

void LibExit() {
    // The report search dialog stays: it goes with the application object when the library unloads.
    libera(F_PesquisaGlobal);
    libera(F_PesquisaGlobal2);
    libera(F_PesquisaGlobal5);
    // The handler installed by DBSync() calls F_Erro, so it must be gone before F_Erro is freed.
    if (F_Erro && ui::Application::exists()) ui::Application::instance().clearExceptionHandler();
    libera(F_Erro);
    // Must precede the grid finalization, as the data module's destructor still calls
    // grid::setTextProvider().
    libera(DataModule_Library);
    if (grid::libraryInitialized()) grid::libraryFinalize();
}

void LibUnload() {
    if (ui::Application::exists()) ui::Application::destroyInstance();
}

// Consumes the parameters left in telok_session and returns them as NAME=value lines. A row named
// "*BDE*LANGUAGE" with value 2 gives "LANGUAGE=2". The rows are deleted after reading, so another
// call finds only rows written since.
std::string LeParametrosSessao() {
    dataaccess::Query q("data_base");
    q.setSqlText("select * from telok.telok_session where name like '*BDE*%' order by n_value");
    q.open();
    std::string text;
    for (q.first(); !q.eof(); q.next()) {
        std::string name = q.fieldByName("name").asString();
        for (std::size_t p; (p = name.find("*BDE*")) != std::string::npos;) name.erase(p, 5);
        text += name + "=" + q.fieldByName("c_value").asString() + "\n";
    }
    q.close();
    q.setSqlText("delete telok.telok_session where name like '*BDE*%'");
    q.execSQL();
    // Rows that hosts wrote for connections that have ended (a host that died before the hand-off)
    // would stay for ever; this hand-off is where they go.
    q.setSqlText("BEGIN TELOK.LIMPA_TELOK_SESSION; END;");
    q.execSQL();
    return text;
}

void DBSync(std::intptr_t handle) {
    ui::Application& app = ui::Application::instance();
    app.createHiddenWindow();
    // Checked before the database is touched: LibInit() must have run, and LibExit() must not.
    if (!DataModule_Library || !F_Erro) throw std::runtime_error("O módulo não foi inicializado.");
    app.setExceptionHandler([](QObject* sender, const std::exception& e) { F_Erro->Translate(sender, e); });
    dataaccess::Database& db = *DataModule_Library->Database1;
    db.closeDatasets();
    db.close();
    // The handle is set twice. The first time lets LeParametrosSessao() query through the host's
    // connection; it is then dropped so that the second time starts with the session's parameters
    // already stored.
    db.setHandle(handle);
    const std::string params = LeParametrosSessao();
    db.setHandle(0);
    db.setParamsText(params);
    db.setHandle(handle);
    // Language 1 is used when LANGUAGE is blank or no integer, such as "pt"; "2" selects 2.
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(
        inteiro(db.paramValue("LANGUAGE")).value_or(1));
}

// The limit is inclusive in both directions: server 12:00:00 against local 09:00:00 passes, local
// 08:59:59 does not.
bool relogiosCompativeis(const dataaccess::DateTime& servidor, const dataaccess::DateTime& local) {
    const std::int64_t diff = servidor.micros - local.micros;
    return diff <= kTresHorasMicros && diff >= -kTresHorasMicros;
}

void ExibeConsole(QWidget* form, bool modal) {
    // A modal console is freed here whatever happens; a modeless one stays with the application object.
    std::unique_ptr<QWidget> modalForm(modal ? form : nullptr);
    const dataaccess::DateTime servidor = DataServidor();
    const dataaccess::DateTime local = relogioLocal();
    // The modeless path returns before the clock comparison, so only modal consoles are refused
    // over a clock difference.
    if (!modal) {
        form->setWindowFlag(Qt::Window, true);
        form->show();
        return;
    }
    if (!relogiosCompativeis(servidor, local)) {
        ui::dialogs().warning(
            QString::fromUtf8("Data/hora do servidor é muito diferente do computador local."));
        return;
    }
    mostraModal(form);
}

void Ex_F_ConsoleSolicitacaoCompraProdutos(bool modal) {
    QWidget* form = criaConsole(ui::Application::instance().owner());
    // Set before the console is shown, so code running inside the modal loop can reach it. A
    // second modeless call points it at the new console without freeing the earlier one.
    F_ConsoleSolicitacaoCompraProdutos = form;
    ExibeConsole(form, modal);
}

} // namespace telok
