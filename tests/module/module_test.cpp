// The module's load and hand-off routines, the console display and the database helpers, against
// the real server and real widgets.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

#include "dataaccess/query.h"
#include "dbhelpers/db_helpers.h"
#include "dbhelpers/ini_file.h"
#include "dbhelpers/settings.h"
#include "errors/U_Erro.h"
#include "i18n/language_dispatcher.h"
#include "module/datamodule_library.h"
#include "module/module_core.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/application.h"
#include "ui/guard.h"
#include <QPlainTextEdit>
#include <QToolButton>

using namespace dataaccess;

namespace {

// gtest builds a fresh fixture for each test, so the temporary settings, the database and the host
// connection are not carried over. Members are destroyed in reverse order: db is declared first
// and outlives everything that works on it.
class ModuleTest : public ::testing::Test {
  protected:
    // The variable makes the module read this test's temporary ini file, so it has to be set
    // before a test calls LibInit or loadDeploymentSettings.
    void SetUp() override {
        qputenv("TELOK_COMPRAS_SETTINGS", settingsDir.filePath("telok-compras.ini").toUtf8());
        writeSettings("");
    }
    // The order matters: the module lets go of the host's handle first, then the host's component
    // goes, and only then is the connection under both closed. LibExit also runs after tests that
    // never called LibInit, and hostConn is null where connectHost was not used.
    void TearDown() override {
        telok::LibExit();
        host.reset();
        if (hostConn) Session::defaultSession().closeConnection(*hostConn);
    }
    void writeSettings(const QString& rolePassword) {
        // The login alone: the role's rights come from the after-connect step.
        writeSettingsFile("[database]\nserver_name=" + db.loginConnInfo("COMPRADOR1") +
                          "\nuser_name=COMPRADOR1\nrole_password=" + rolePassword.toStdString() + "\n");
    }
    // The file as an administrator types it.
    void writeSettingsFile(const std::string& text) {
        // Truncate makes each call replace the whole file, so a test can write one case after
        // another. Without the Text flag the bytes go out unchanged, which the cases with "\r\n"
        // endings and invalid UTF-8 depend on.
        QFile f(settingsDir.filePath("telok-compras.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    // The host's side: its own connection and a component of its own on it.
    void connectHost() {
        // The session keeps the connection; only its address is held here, for TearDown to close
        // it.
        hostConn = &Session::defaultSession().openConnection(db.connInfo("COMPRADOR1"));
        host = std::make_unique<Database>("host");
        // Queries find their database by name: Query("host") works on this connection because the
        // component called "host" carries its handle.
        host->setHandle(hostConn->handle());
        Query q("host");
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:e); END;");
        q.paramByName("e").setAsFloat(1);
        q.execSQL();
    }
    // Each tuple is name, c_value, n_value. The last one is the position DBSync sorts by, so the
    // order of the tuples does not matter. The rows must be written on the host's own connection,
    // whose handle is then handed over.
    void hostRows(const std::vector<std::tuple<std::string, std::string, int>>& rows) {
        Query q("host");
        q.setSqlText("insert into telok.telok_session (name, c_value, n_value) values (:N, :V, :P)");
        for (const auto& [n, v, p] : rows) {
            q.paramByName("N").setAsString(n);
            q.paramByName("V").setAsString(v);
            q.paramByName("P").setAsFloat(p);
            q.execSQL();
        }
    }
    // Returns the first column as text, in the order the server sends it; a query without rows
    // gives an empty vector.
    std::vector<std::string> hostColumn(const std::string& sql) {
        Query q("host");
        q.setSqlText(sql);
        q.open();
        std::vector<std::string> out;
        for (q.first(); !q.eof(); q.next()) out.push_back(q.field(0).asString());
        return out;
    }

    testsupport::TestDatabase db{"telok_demo_template"};
    QTemporaryDir settingsDir;
    Connection* hostConn = nullptr;
    std::unique_ptr<Database> host;
};

// The rows go in with positions 3, 1, 2 and must come out as 1, 2, 3: USER NAME, LANGUAGE, SERVER
// NAME, each without its "*BDE*" prefix. "OUTRO*BDE*NOME" has the same mark in the middle, not at
// the start, so it is neither taken nor deleted.
TEST_F(ModuleTest, DBSyncTakesTheSessionRowsInOrderAndDeletesThem) {
    telok::LibInit();
    connectHost();
    hostRows({{"*BDE*SERVER NAME", "X", 3},
              {"*BDE*USER NAME", "COMPRADOR1", 1},
              {"*BDE*LANGUAGE", "3", 2},
              {"OUTRO*BDE*NOME", "fica", 0}});
    // Rows a host left for a connection that has ended go with this hand-off.
    db.exec("INSERT INTO telok.telok_session_data (session_key, name, c_value, n_value)"
            " VALUES ('1@20000101000000000000', '*BDE*SERVER NAME', 'abandonada', 1)");
    telok::DBSync(hostConn->handle());
    EXPECT_EQ(db.scalar("select count(*) from telok.telok_session_data where c_value = 'abandonada'"), "0");
    dataaccess::Database& db1 = *DataModule_Library->Database1;
    EXPECT_EQ(db1.params(),
              (std::vector<std::string>{"USER NAME=COMPRADOR1", "LANGUAGE=3", "SERVER NAME=X"}));
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);
    // Equal handles show that the module works inside the host's session instead of opening a
    // second one.
    EXPECT_EQ(db1.handle(), hostConn->handle());
    EXPECT_EQ(hostColumn("select name from telok.telok_session"),
              (std::vector<std::string>{"OUTRO*BDE*NOME"}));
    EXPECT_EQ(telok::UsuarioBanco(), "COMPRADOR1") << "the module works on the host's connection";

    // A second hand-off without rows empties the list; the language falls back to 1.
    telok::DBSync(hostConn->handle());
    EXPECT_TRUE(db1.params().empty());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);

    // Only text that is a plain integer selects a language. "abc" falls back to 1, and so does
    // "3.0", although 3 itself was accepted above. Each pass needs a new row because the hand-off
    // before it deleted the last one.
    for (const auto& [value, language] :
         std::vector<std::pair<std::string, int>>{{"abc", 1}, {"2", 2}, {"3.0", 1}}) {
        hostRows({{"*BDE*LANGUAGE", value, 1}});
        telok::DBSync(hostConn->handle());
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main->activeLanguage(), language) << value;
    }
}

TEST_F(ModuleTest, AfterDBSyncErrorsOfHandlersReachTheErrorForm) {
    telok::LibInit();
    connectHost();
    telok::DBSync(hostConn->handle());
    QString shown;
    // The callback has to be registered before the error is raised, because the error form is
    // modal and guard does not return until it is closed. Any other window records "outra janela",
    // so the comparison below fails with a readable text.
    testsupport::whenModal([&](QWidget* w) {
        shown = (w == F_Erro) ? F_Erro->Memo1->toPlainText() : QString("outra janela");
        F_Erro->SpeedButton1->click();
    });
    // guard catches the exception and the form shows the Portuguese text for the server's message,
    // not the raw "ERROR:" line.
    ui::guard(nullptr, [] { throw DatabaseError("ERROR:  division by zero"); });
    EXPECT_EQ(shown, QString::fromUtf8("Divisão por zero."));
    // The silent abort shows nothing.
    EXPECT_TRUE(ui::guard(nullptr, [] {}));
    // The return value tells the caller whether the handler ran to its end: true for the empty
    // one, false for one that was aborted.
    EXPECT_FALSE(ui::guard(nullptr, [] { ui::silentAbort(); }));
}

// The foreign handle belongs to an open connection to the same database with the same login. What
// gets it refused is that the default session did not open it.
TEST_F(ModuleTest, DBSyncRefusesAHandleOfAnotherSession) {
    telok::LibInit();
    Session other("Outra");
    Connection& foreign = other.openConnection(db.connInfo("COMPRADOR1"));
    EXPECT_THROW(telok::DBSync(foreign.handle()), DatabaseError);
}

// No host takes part here: LibInit only prepares the module, and the first query opens the
// connection from the settings file, which now holds the real role password.
TEST_F(ModuleTest, StandAloneLoginRunsTheAfterConnectSteps) {
    writeSettings(TELOK_TEST_ROLE_PASSWORD);
    // Pairs of the DEFAULT COMPANY parameter and the company expected after connecting. A missing
    // entry and "abc" both lead to company 1.
    for (const auto& [company, expected] :
         std::vector<std::pair<std::string, int>>{{"", 1}, {"abc", 1}, {"2", 2}, {"1", 1}}) {
        SCOPED_TRACE(company);
        telok::LibInit();
        Database& db1 = *DataModule_Library->Database1;
        // The list is rebuilt without an existing DEFAULT COMPANY entry, so at most one remains.
        // This must happen before EmpresaAtual, because that call opens the connection and the
        // after-connect step reads the parameter then.
        std::vector<std::string> params;
        for (const std::string& p : db1.params())
            if (p.rfind("DEFAULT COMPANY=", 0) != 0) params.push_back(p);
        if (!company.empty()) params.push_back("DEFAULT COMPANY=" + company);
        db1.setParams(params);
        EXPECT_EQ(telok::EmpresaAtual().asInteger(), expected);
        // The login is COMPRADOR1, but current_user must already be the application role, which
        // proves that the role was switched on while connecting.
        Query role;
        role.setSqlText("select current_user PAPEL from dual");
        role.open();
        EXPECT_EQ(role.fieldByName("PAPEL").asString(), "telok_user");
        // Leaving the library in each pass forces a new connection in the next one; the
        // after-connect steps would otherwise not run again for the next company.
        telok::LibExit();
    }

    // A refused role reaches the operation that opened the dataset.
    writeSettings("senha errada");
    // LibInit succeeds even with the wrong role password, since nothing connects yet. The error
    // comes from the first call that needs data.
    telok::LibInit();
    EXPECT_THROW(telok::EmpresaAtual(), DatabaseError);
}

TEST_F(ModuleTest, SettingsAreReadExactlyOrRefusedNamingTheKey) {
    // Each value written after "key=" comes back as it is.
    const std::vector<std::string> values = {
        "host=/a,/b port=5432 dbname=erp", "a;b # c",    "\"entre aspas\"", "C:\\temp\\novo \\s\\n",
        "senha com espaço no fim ",        "ção=,;\"\\",
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        // Both line endings are mixed on purpose: "\r\n" and "\n" are cut from the value, but a
        // space before them is kept.
        writeSettingsFile("[database]\r\nserver_name=" + v + "\r\npassword=" + v +
                          "\n[reports]\npdf_folder=" + v + "\n");
        const telok::DeploymentSettings s = telok::loadDeploymentSettings();
        EXPECT_EQ(s.serverName.toStdString(), v);
        EXPECT_EQ(s.password.toStdString(), v);
        EXPECT_EQ(s.pastaRelatorios.toStdString(), v);
        EXPECT_EQ(s.tempoLimitePesquisa, 120) << "the default";
    }
    // Zero is a valid setting and must not be mistaken for a missing one, which would give 120.
    writeSettingsFile("[console]\nsearch_timeout=0\n");
    EXPECT_EQ(telok::loadDeploymentSettings().tempoLimitePesquisa, 0);
    struct Refused {
        std::string text;
        std::string named; // in the message
    };
    // A repeated key, bytes that are not UTF-8, text where a number belongs and a negative limit
    // are each reported as section/key. A line without "=" has no key to name, so its message
    // names the file.
    const std::vector<Refused> refused = {
        {"[database]\npassword=a\npassword=b\n", "database/password"},
        {"[database]\nrole_password=\xff\xfe\n", "database/role_password"},
        {"[database]\nsem sinal de igual\n", "telok-compras.ini"},
        {"[console]\nsearch_timeout=dois minutos\n", "console/search_timeout"},
        {"[console]\nsearch_timeout=-1\n", "console/search_timeout"},
    };
    for (const Refused& r : refused) {
        writeSettingsFile(r.text);
        // The message is checked as well as the type, hence try and catch. ADD_FAILURE lets the
        // loop go on to the remaining cases.
        try {
            telok::loadDeploymentSettings();
            ADD_FAILURE() << "read: " << r.text;
        } catch (const telok::SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(r.named), std::string::npos) << e.what();
        }
    }
}

TEST_F(ModuleTest, HelpersAnswerTheirQuestions) {
    telok::LibInit();
    // No query runs for company codes of 0 or less: nothing is connected yet.
    EXPECT_EQ(telok::NomeDaEmpresa(0), "<Todas>");
    EXPECT_EQ(telok::NomeDaEmpresa(-5), "<Todas>");
    EXPECT_FALSE(DataModule_Library->Database1->connected());

    connectHost();
    telok::DBSync(hostConn->handle());
    db.exec(
        "update telok_fis.empresa set razao_social = 'Laticínios São João ltda' where codigo_empresa = 1");
    EXPECT_EQ(telok::NomeDaEmpresa(1), "LATICíNIOS SãO JOãO LTDA") << "only a to z change case";
    // An unknown company gives an empty name, not an error.
    EXPECT_EQ(telok::NomeDaEmpresa(999), "");

    EXPECT_EQ(telok::UsuarioBanco(), "COMPRADOR1");
    EXPECT_EQ(telok::EmpresaAtual().type(), DataType::Integer);
    DataModule_Library->SetEmpresa(2);
    EXPECT_EQ(telok::EmpresaAtual().asInteger(), 2);

    // The arguments are table, column to return, key column, key value and an extra condition,
    // which may be empty. No matching row gives a null Value. The code found here is the key of a
    // later lookup, so the test stops if it is null.
    const Value funcionario =
        telok::BuscaValor("TELOK_RH.FUNCIONARIO", "CODIGO_FUNCIONARIO", "USERNAME", Value("COMPRADOR1"), "");
    ASSERT_FALSE(funcionario.isNull());
    EXPECT_TRUE(
        telok::BuscaValor("TELOK_RH.FUNCIONARIO", "CODIGO_FUNCIONARIO", "USERNAME", Value("NINGUEM"), "")
            .isNull());
    // The extra condition is one more line, wrapped in parentheses: its OR cannot widen the key.
    EXPECT_TRUE(telok::BuscaValor("TELOK_RH.FUNCIONARIO", "CODIGO_FUNCIONARIO", "USERNAME", Value("NINGUEM"),
                                  "1 = 0 OR 1 = 1")
                    .isNull());
    // The result keeps the type of the column asked for: a string for NOME, although the key is a
    // number.
    EXPECT_EQ(
        telok::BuscaValor("TELOK_RH.FUNCIONARIO", "NOME", "CODIGO_FUNCIONARIO", funcionario, "1 = 1").type(),
        DataType::String);

    // Blanks around the sequence name are ignored. The second number is only required to be
    // greater, because sequences promise growth and not numbers without gaps.
    const double n1 = telok::ProximoSequencial("  TELOK_MAT.SQ_SOLICITACAO_COMPRA ");
    EXPECT_GT(telok::ProximoSequencial("TELOK_MAT.SQ_SOLICITACAO_COMPRA"), n1);
    try {
        telok::ProximoSequencial("  TELOK_MAT.SQ_NAO_EXISTE  ");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The message carries the trimmed name.
        EXPECT_STREQ(e.what(), "Sequence TELOK_MAT.SQ_NAO_EXISTE não existe!");
    }

    const DateTime server = telok::DataServidor();
    EXPECT_TRUE(telok::relogiosCompativeis(server, telok::relogioLocal()));
    EXPECT_NE(server, server.dateOnly())
        << "the server's time of day comes along (or it is exactly midnight)";
}

// Offsets are in microseconds, so three hours are 10,800,000,000. Exactly that much is accepted in
// both directions and one microsecond more is refused. The last case, 24 * h3 / 3, is a full day:
// the time of day agrees, but the date counts too.
TEST(ClockCheck, ThreeHoursApartAtMost) {
    const DateTime s = DateTime::fromYmdHms(2026, 12, 15, 12, 0, 0);
    const std::int64_t h3 = 3LL * 3600 * 1'000'000;
    const std::vector<std::tuple<std::int64_t, bool>> cases = {
        {0, true}, {h3, true}, {-h3, true}, {h3 + 1, false}, {-h3 - 1, false}, {24 * h3 / 3, false}};
    for (const auto& [offset, ok] : cases)
        EXPECT_EQ(telok::relogiosCompativeis(s, DateTime{s.micros + offset}), ok) << offset;
}

TEST_F(ModuleTest, ConsoleDisplayChecksTheClockOnlyWhenModal) {
    telok::LibInit();
    connectHost();
    telok::DBSync(hostConn->handle());
    testsupport::ScriptedDialogsScope dialogs;
    // relogioLocal is a replaceable function shared by the whole program, so the real clock is
    // kept here to be put back below.
    auto restoreClock = telok::relogioLocal;

    // A day apart, modal: the warning, no window, the form freed.
    telok::relogioLocal = [] { return DateTime{telok::DataServidor().micros + 24LL * 3600 * 1'000'000}; };
    // A QPointer turns null when its widget is destroyed, which is how the test sees that
    // ExibeConsole freed the form.
    QPointer<QWidget> form = new QWidget;
    telok::ExibeConsole(form, true);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(dialogs->texts(testsupport::ScriptedDialogs::Kind::Warning),
              QStringList{QString::fromUtf8("Data/hora do servidor é muito diferente do computador local.")});

    // Modeless: no check, shown, left to its owner.
    dialogs->clear();
    QPointer<QWidget> modeless = new QWidget(ui::Application::instance().owner());
    // The clock is still a day ahead here, so the absence of a warning shows that the check was
    // skipped, not passed.
    telok::ExibeConsole(modeless, false);
    ASSERT_FALSE(modeless.isNull());
    EXPECT_TRUE(modeless->isVisible());
    EXPECT_TRUE(dialogs->calls().empty());
    delete modeless;

    // Same clock, modal: shown until the user closes it, then freed.
    telok::relogioLocal = restoreClock;
    QPointer<QWidget> modal = new QWidget;
    bool shown = false;
    // Registered beforehand because ExibeConsole blocks while the modal form is open; closing it
    // from the callback lets the call return.
    testsupport::whenModal([&](QWidget* w) {
        shown = (w == modal.data());
        w->close();
    });
    telok::ExibeConsole(modal, true);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(modal.isNull());
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ModuleTest, TwoModelessConsolesAreTwoWindows) {
    testsupport::ScriptedDialogsScope dialogs;
    telok::LibInit();
    connectHost();
    telok::DBSync(hostConn->handle());
    telok::Ex_F_ConsoleSolicitacaoCompraProdutos(false);
    // The global holds the latest console only, so the first pointer must be saved before the
    // second call overwrites it.
    QPointer<QWidget> first = F_ConsoleSolicitacaoCompraProdutos;
    telok::Ex_F_ConsoleSolicitacaoCompraProdutos(false);
    QPointer<QWidget> second = F_ConsoleSolicitacaoCompraProdutos;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_TRUE(first->isWindow() && second->isWindow());
    // Modeless consoles are not freed by the call that shows them. They are deleted here, before
    // TearDown shuts the module down and closes the connection.
    delete first;
    delete second;
}

} // namespace

TELOK_QT_TEST_MAIN()
