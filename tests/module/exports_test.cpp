// The module as the host sees it: the shared library loaded with dlopen, its three exports, and the
// reference host run through the whole sequence on the demo database.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "dataaccess/query.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"

using namespace dataaccess;

namespace {

using DBSyncFn = void (*)(std::intptr_t, std::intptr_t, std::intptr_t);
using ConsoleFn = void (*)(std::intptr_t, std::uint8_t);
using LibExitFn = void (*)();

TEST(Exports, LoadHandOffConsoleAndExitInOrder) {
    testsupport::TestDatabase db("telok_demo_template");
    Connection& conn = Session::defaultSession().openConnection(db.connInfo("COMPRADOR1"));
    {
        // The block ends the host's own components before the module is loaded. The connection
        // itself stays open, since they only share its handle.
        Database host("host");
        host.setHandle(conn.handle());
        Query q("host");
        // This row is the language the module should pick up: after DBSync the name without its
        // *BDE* prefix appears as the parameter LANGUAGE=2.
        q.setSqlText(
            "insert into telok.telok_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '2', 1)");
        q.execSQL();
        // The company is set through the same connection handle that DBSync receives later, so the
        // module works in a database session where company 1 is already chosen.
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:e); END;");
        q.paramByName("e").setAsFloat(1);
        q.execSQL();
    }

    // RTLD_NOW resolves the library's functions at load time, so an undefined one fails here and
    // not in the middle of a call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    void* lib = dlopen(TELOK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto dbsync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    auto console = reinterpret_cast<ConsoleFn>(dlsym(lib, "Ex_F_ConsoleSolicitacaoCompraProdutos"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
    ASSERT_TRUE(dbsync && console && libExit);
    EXPECT_EQ(dlsym(lib, "DataModule_Library"), nullptr) << "the library exports its entry points only";
    // The data module's database component is the session's "Data_Base".
    Database* moduleDb = Session::defaultSession().findDatabase("Data_Base");
    ASSERT_NE(moduleDb, nullptr) << "loading creates the data module";
    EXPECT_FALSE(moduleDb->connected());

    // DBSync gets the raw connection handle as its second argument; the module's database
    // component, unconnected until now, then holds the same handle.
    dbsync(0, conn.handle(), 0);
    EXPECT_EQ(moduleDb->handle(), conn.handle());
    EXPECT_EQ(moduleDb->params(), std::vector<std::string>{"LANGUAGE=2"});

    testsupport::ScriptedDialogsScope dialogs;
    QString title;
    // The handler has to be in place before the console is called, because that call returns only
    // when the window closes. It notes the title first and then closes the window.
    testsupport::whenModal([&](QWidget* w) {
        title = w->windowTitle();
        w->close();
    });
    console(0, 1);
    EXPECT_EQ(title, QString::fromUtf8("Console de Solicitação de Compras de Produtos"));
    EXPECT_TRUE(dialogs->calls().empty()) << "the company's default warehouse was found and searched";

    // LibExit comes before dlclose, so the module's objects are destroyed while their code is
    // still loaded.
    libExit();
    EXPECT_EQ(Session::defaultSession().findDatabase("Data_Base"), nullptr)
        << "LibExit freed the data module";
    EXPECT_EQ(dlclose(lib), 0);
    Query alive;
    // The name is free again after LibExit, so the test can register its own component under it
    // and run a query on the same handle.
    Database again("Data_Base");
    again.setHandle(conn.handle());
    alive.setSqlText("select 1 X from dual");
    EXPECT_NO_THROW(alive.open()) << "the host's connection stays open";
    Session::defaultSession().closeConnection(conn);
}

TEST(ReferenceHost, RunsTheWholeSequenceAndTakesAScreenshot) {
    testsupport::TestDatabase db("telok_demo_template");
    QTemporaryDir dir;
    const QString png = dir.filePath("console.png");
    QProcess host;
    // setProcessEnvironment replaces the whole environment of the child, so the current one is
    // copied and only the platform is changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    host.start(TELOK_HOST_PATH, {"--conn", QString::fromStdString(db.connInfo("COMPRADOR1")), "--company",
                                 "1", "--module", TELOK_MODULE_PATH, "--screenshot", png});
    // Stops the test if the host is still running after a minute, since the exit code means
    // nothing until it has ended.
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    QImage shot(png);
    // An image that is missing or can't be read loads as null, so this covers both.
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(db.scalar("select count(*) from telok.telok_session_data"), "0")
        << "DBSync emptied the hand-off rows";
}

// The host's ways out after the module is loaded: it always calls LibExit, and off screen it
// captures and closes each window in turn, whatever comes before the console.
TEST(ReferenceHost, EndsCleanlyWhenTheExportsStopOrAskFirst) {
    // Each case alters its own fresh database through setup, then names the exit code, a piece of
    // the error output and the pictures to expect. An empty picture list means that no picture is
    // checked.
    struct Case {
        const char* name;
        const char* setup;
        int exitCode;
        const char* stderrHas;
        QStringList pictures;
    } cases[] = {
        {"DBSync fails", "DROP PROCEDURE telok.limpa_telok_session()", 1, "telok-host: DBSync", {}},
        {"a message before the console",
         "UPDATE telok_ven.parametros SET almoxarifado_padrao = NULL",
         0,
         "captured",
         {"shot.png", "shot-2.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TestDatabase db("telok_demo_template");
        db.exec(c.setup);
        QTemporaryDir dir;
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        host.setProcessEnvironment(env);
        host.start(TELOK_HOST_PATH, {"--conn", QString::fromStdString(db.connInfo("COMPRADOR1")), "--module",
                                     TELOK_MODULE_PATH, "--screenshot", dir.filePath("shot.png")});
        ASSERT_TRUE(host.waitForFinished(90000));
        const QString err = QString::fromUtf8(host.readAllStandardError());
        // A crash is told apart from an ordinary exit first, because the exit code is only
        // meaningful after a normal one.
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(host.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(c.stderrHas)) << err.toStdString();
        // In the second case the message is the first window and the console the next, so the
        // pictures are shot.png and shot-2.png: the host adds a running number before the
        // extension.
        for (const QString& picture : c.pictures)
            EXPECT_FALSE(QImage(dir.filePath(picture)).isNull()) << picture.toStdString();
    }
}

// Every row the host writes to the hand-off table, copied aside by a trigger before DBSync deletes it.
void auditSessionRows(const testsupport::TestDatabase& db) {
    // The trigger function runs with the rights of whoever inserts the row, so the login the host
    // uses needs INSERT on the copy table; without the grant the host's own insert would fail.
    db.exec("CREATE TABLE public.session_rows (name text, c_value text);"
            "GRANT INSERT ON public.session_rows TO PUBLIC;"
            "CREATE FUNCTION public.copy_session_row() RETURNS trigger LANGUAGE plpgsql AS $$"
            " BEGIN INSERT INTO public.session_rows VALUES (NEW.name, NEW.c_value); RETURN NEW; END $$;"
            "CREATE TRIGGER copy_session_row AFTER INSERT ON telok.telok_session_data"
            " FOR EACH ROW EXECUTE FUNCTION public.copy_session_row()");
}

TEST(ReferenceHost, SessionRowsHoldNoSecretsAndNoLineBreaks) {
    testsupport::TestDatabase db("telok_demo_template");
    auditSessionRows(db);
    const QString conn = QString::fromStdString(db.connInfo("COMPRADOR1"));
    struct Refused {
        QStringList extra;
        const char* why; // in the host's message
    };
    // The refusals cover three kinds, two samples each: a parameter whose name marks a secret,
    // whatever its case; a line break, in the value or in the name; and a password inside a value,
    // as a keyword or within a connection URL.
    const std::vector<Refused> refused = {
        {{"--param", "password=segredo1"}, "is a secret"},
        {{"--param", "Senha_Papel=segredo2"}, "is a secret"},
        {{"--param", "OBS=a\nPASSWORD=segredo3"}, "line break"},
        {{"--param", "OBS\r\nX=segredo4"}, "line break"},
        {{"--param", "SERVER NAME=host=/tmp sslpassword=segredo5"}, "carries a password"},
        {{"--param", "ALVO=postgresql://u:segredo6@h/db"}, "carries a password"},
    };
    for (const Refused& r : refused) {
        QProcess host;
        host.start(TELOK_HOST_PATH, QStringList{"--conn", conn, "--module", TELOK_MODULE_PATH} + r.extra);
        ASSERT_TRUE(host.waitForFinished(30000));
        EXPECT_NE(host.exitCode(), 0) << r.extra.join(' ').toStdString();
        const QString err = QString::fromUtf8(host.readAllStandardError());
        // Both parts are needed: the prefix shows which step refused, and the reason shows that it
        // was refused for the expected cause and not for some other failure.
        EXPECT_TRUE(err.contains("telok-host: session rows") && err.contains(r.why)) << err.toStdString();
        // All the sample secrets begin with the same word, so one search finds any of them.
        EXPECT_FALSE(err.contains("segredo")) << "the message repeats no secret: " << err.toStdString();
    }
    // The check reads the trigger's copies, so a row that was stored and deleted again would still
    // be counted.
    EXPECT_EQ(db.scalar("select count(*) from public.session_rows"), "0")
        << "nothing stored before a refusal";

    // A login with passwords in its connection string hands over everything but them; the host
    // enables the application role with its password first.
    QTemporaryDir dir;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The role's password travels in the environment, not among the command line arguments.
    env.insert("TELOK_USER_PASSWORD", TELOK_TEST_ROLE_PASSWORD);
    host.setProcessEnvironment(env);
    const QString login = QString::fromStdString(db.loginConnInfo("COMPRADOR1"));
    // Two passwords are appended to a working login, so the run must succeed while neither of them
    // reaches the table.
    host.start(TELOK_HOST_PATH, {"--conn", login + " password=segredo7 sslpassword=segredo8", "--module",
                                 TELOK_MODULE_PATH, "--screenshot", dir.filePath("console.png")});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    EXPECT_EQ(db.scalar("select count(*) from public.session_rows"), "5");
    // The match ignores case and looks for the keyword as well as the values, so a leftover
    // "password=" or "sslpassword=" with nothing behind it would fail too.
    EXPECT_EQ(db.scalar("select count(*) from public.session_rows where c_value ~* 'segredo|password'"), "0");
    // Removing the passwords must not drop the whole connection string: the server name row still
    // has to carry the database name.
    EXPECT_EQ(db.scalar("select count(*) from public.session_rows where name = '*BDE*SERVER NAME' and "
                        "c_value ~ 'dbname='"),
              "1");
}

TEST(ReferenceHost, FailsClearlyOnABadConnection) {
    QProcess host;
    // A host that begins with a slash is taken as a socket directory, so this fails locally
    // without any network or name lookup.
    host.start(TELOK_HOST_PATH, {"--conn", "host=/nao/existe dbname=nada", "--module", TELOK_MODULE_PATH});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_NE(host.exitCode(), 0);
    EXPECT_TRUE(host.readAllStandardError().contains("telok-host: database"));
}

} // namespace

TELOK_QT_TEST_MAIN()
