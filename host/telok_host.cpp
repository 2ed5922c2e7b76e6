// telok-host: the reference host of the purchase-requisition module. It opens the database
// connection, hands its session parameters over through telok.telok_session, loads the module
// and calls its exports in the documented order: DBSync, the console export, LibExit; then it
// unloads the module.
//
//   telok-host [--conn CONNINFO] [--company N] [--language N] [--modal 0|1]
//              [--module PATH] [--screenshot FILE] [--param NAME=VALUE ...]
//   telok-host [--conn CONNINFO] [--company N] --export FILE.xlsx|FILE.xls --warehouse N
//              [--months M] [--minimum] [--grouping familia|linha]
//
// The second form writes the console's export for a warehouse without showing anything (for
// scheduled jobs): exit status 0 when the file is written, 1 with the reason otherwise.
//
// Without --conn the usual PG* environment variables choose the server, database and login. The
// environment variable TELOK_USER_PASSWORD holds the password of the application role that a
// buyer's login enables.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "host/headless_export.h"

namespace {

using DBSyncFn = void (*)(std::intptr_t, std::intptr_t, std::intptr_t);
using ConsoleFn = void (*)(std::intptr_t, std::uint8_t);
using LibExitFn = void (*)();

struct Options {
    std::string conninfo;
    std::string company = "1";
    std::string language = "1";
    int modal = 1;
    std::string module;
    std::string screenshot;
    std::vector<std::pair<std::string, std::string>> extra;
    std::optional<host::HeadlessExport> exportRequest;
};

// A step that failed: main reports it and leaves by the ordinary way, so that LibExit runs while
// the QApplication still exists and the library unloads before it goes.
struct HostFailure {
    std::string step, why;
};

[[noreturn]] void fail(const std::string& step, const std::string& why) {
    throw HostFailure{step, why};
}

host::HeadlessExport& exportRequest(Options& opt) {
    if (!opt.exportRequest) opt.exportRequest.emplace();
    return *opt.exportRequest;
}

double number(const std::string& option, const std::string& text) {
    auto v = dataaccess::parseFloat(text);
    if (!v) fail("options", option + " needs a number, not '" + text + "'");
    return *v;
}

// The loaded module: once it is in, every way out calls LibExit and then unloads it, or its unload
// finds its forms still alive.
struct Module {
    void* lib = nullptr;
    LibExitFn libExit = nullptr;

    void exitAndUnload() {
        if (libExit) {
            LibExitFn f = std::exchange(libExit, nullptr);
            try {
                f();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "telok-host: LibExit: %s\n", e.what());
            }
        }
        if (lib && dlclose(std::exchange(lib, nullptr)) != 0)
            std::fprintf(stderr, "telok-host: unloading: %s\n", dlerror());
    }
};

// Keywords of a connection string whose values are secrets.
bool isSecretKeyword(const std::string& keyword) {
    return keyword.find("password") != std::string::npos;
}

// A parameter name that reads like a password (any case, either language).
bool isSecretName(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* word : {"PASSWORD", "PASSWD", "PWD", "SENHA", "SECRET"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

// A value that is a connection string (or URI) carrying a password.
bool holdsSecret(const std::string& value) {
    PQconninfoOption* opts = PQconninfoParse(value.c_str(), nullptr);
    if (!opts) return false;
    bool secret = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && *o->val && isSecretKeyword(o->keyword)) secret = true;
    PQconninfoFree(opts);
    return secret;
}

// The connection string without its secrets, for the "SERVER NAME" parameter: the connection is
// open already, and no password travels through the session table.
std::string withoutSecrets(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        std::string why = err ? err : "invalid connection string";
        PQfreemem(err);
        fail("connection string", why);
    }
    std::string out;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val || isSecretKeyword(o->keyword)) continue;
        std::string v = o->val;
        std::string quoted = "'";
        for (char c : v) {
            if (c == '\'' || c == '\\') quoted += '\\';
            quoted += c;
        }
        out += (out.empty() ? "" : " ") + std::string(o->keyword) + "=" + quoted + "'";
    }
    PQconninfoFree(opts);
    return out;
}

// The session table is read back as NAME=VALUE lines and may be read by others: a line break
// would add a parameter of its own, and a secret would be stored in the clear.
void checkSessionRow(const std::string& name, const std::string& value) {
    const auto lineBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (lineBreak(name) || lineBreak(value)) fail("session rows", "line break in the parameter " + name);
    if (isSecretName(name))
        fail("session rows", "the parameter " + name + " is a secret; the session table holds none");
    if (holdsSecret(value)) fail("session rows", "the value of " + name + " carries a password");
}

// Off screen nobody answers the windows the export shows: each one in turn (a message box before
// the console, the console, an error after it) is captured and closed. The first goes to FILE,
// later ones to FILE-2.png, FILE-3.png and so on.
class Photographer : public QObject {
  public:
    explicit Photographer(std::string file) : m_file(std::move(file)) {
        m_timer.setInterval(1500);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { grabAndClose(); });
        m_timer.start();
        // However the windows behave, the host ends in bounded time: after a minute every window is
        // closed, and a host still running ten seconds later stops at once.
        QTimer::singleShot(60000, this, [] {
            std::fprintf(stderr, "telok-host: screenshot: windows still open after 60 s, closing them\n");
            for (QWidget* t : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QDialog*>(t); d && d->isVisible())
                    d->reject();
                else if (t->isVisible())
                    t->close();
            }
            QTimer::singleShot(10000, [] {
                std::fprintf(stderr, "telok-host: screenshot: the host did not end, stopping\n");
                std::fflush(stderr);
                std::_Exit(1);
            });
        });
    }

  private:
    void grabAndClose() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) w = QApplication::activeWindow();
        if (!w) {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->isWindow()) w = t;
        }
        if (!w) return;
        QString name = QString::fromStdString(m_file);
        if (++m_count > 1)
            name = (name.endsWith(".png", Qt::CaseInsensitive) ? name.chopped(4) : name) +
                   QString("-%1.png").arg(m_count);
        if (!w->grab().save(name, "PNG"))
            std::fprintf(stderr, "telok-host: cannot write %s\n", qPrintable(name));
        else
            std::fprintf(stderr, "telok-host: captured %s\n", qPrintable(name));
        w->close();
    }

    std::string m_file;
    QTimer m_timer;
    int m_count = 0;
};

int session(QApplication& app, Options& opt, Module& module);

// The command line; nothing when it asks for the usage text (shown).
std::optional<Options> parseOptions(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail("options", a + " needs a value");
            return argv[++i];
        };
        if (a == "--conn")
            opt.conninfo = value();
        else if (a == "--company")
            opt.company = value();
        else if (a == "--language")
            opt.language = value();
        else if (a == "--modal")
            opt.modal = value() == "0" ? 0 : 1;
        else if (a == "--module")
            opt.module = value();
        else if (a == "--screenshot")
            opt.screenshot = value();
        else if (a == "--export")
            exportRequest(opt).file = value();
        else if (a == "--warehouse")
            exportRequest(opt).warehouse = number(a, value());
        else if (a == "--months")
            exportRequest(opt).months = number(a, value());
        else if (a == "--minimum")
            exportRequest(opt).minimum = true;
        else if (a == "--grouping") {
            const std::string g = value();
            if (g != "familia" && g != "linha") fail("options", "--grouping is familia or linha");
            exportRequest(opt).byLine = g == "linha";
        } else if (a == "--param") {
            std::string nv = value();
            auto eq = nv.find('=');
            if (eq == std::string::npos) fail("options", "--param needs NAME=VALUE");
            opt.extra.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
        } else {
            std::fprintf(stderr,
                         "usage: telok-host [--conn CONNINFO] [--company N] [--language N] [--modal 0|1]\n"
                         "                  [--module PATH] [--screenshot FILE] [--param NAME=VALUE ...]\n"
                         "       telok-host [--conn CONNINFO] [--company N] --export FILE.xlsx|FILE.xls "
                         "--warehouse N\n"
                         "                  [--months M] [--minimum] [--grouping familia|linha]\n");
            return std::nullopt;
        }
    }
    if (opt.exportRequest && opt.exportRequest->file.empty())
        fail("options", "--warehouse, --months, --minimum and --grouping go with --export");
    return opt;
}

int run(int argc, char** argv) {
    telok::adotaConvencoesDoServidor();
    std::optional<Options> parsed = parseOptions(argc, argv);
    if (!parsed) return 2;
    Options& opt = *parsed;
    // Off screen: the screenshots, and the export, which needs no display at all.
    if ((!opt.screenshot.empty() || opt.exportRequest) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A scheduled export's standard error carries its own lines only: the job's log reads them as
    // its outcome, and Qt's notes about the off-screen platform are none of it.
    if (opt.exportRequest)
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtFatalMsg) std::fprintf(stderr, "telok-host: %s\n", qPrintable(text));
        });

    QApplication app(argc, argv);
    Module module;
    try {
        return session(app, opt, module);
    } catch (const HostFailure& f) {
        std::fprintf(stderr, "telok-host: %s: %s\n", f.step.c_str(), f.why.c_str());
        module.exitAndUnload();
        return 1;
    }
}

// Opens the connection and sets the session's company, as the ERP's login does.
dataaccess::Connection* openLogin(const Options& opt) {
    dataaccess::Connection* conn = nullptr;
    try {
        conn = &dataaccess::Session::defaultSession().openConnection(opt.conninfo);
        dataaccess::Database login("telok_host_login");
        login.setHandle(conn->handle());
        dataaccess::Query q("telok_host_login");
        // A buyer's login holds no rights of its own: it enables the application role with the
        // role's password (a login that holds the rights itself needs none).
        if (const char* rolePassword = std::getenv("TELOK_USER_PASSWORD"); rolePassword && *rolePassword) {
            q.setSqlText("SET ROLE TELOK_USER IDENTIFIED BY :SENHA");
            q.paramByName("SENHA").setAsString(rolePassword);
            q.execSQL();
        }
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
        auto company = dataaccess::parseFloat(opt.company);
        q.paramByName("empresa").setAsFloat(company ? *company : 1);
        q.execSQL();
    } catch (const dataaccess::DatabaseError& e) {
        const char* rolePassword = std::getenv("TELOK_USER_PASSWORD");
        // 42501: no rights. A buyer's login has none of its own; the server's words would not
        // say which setting is missing.
        if (e.sqlState() == "42501" && (!rolePassword || !*rolePassword))
            fail("database", "TELOK_USER_PASSWORD is not set: this login has no rights of its own and "
                             "needs the password of the role telok_user");
        fail("database", e.what());
    } catch (const std::exception& e) {
        fail("database", e.what());
    }
    return conn;
}

// The session rows, over the connection that is handed over.
void writeSessionRows(const Options& opt, dataaccess::Connection& conn) {
    try {
        std::vector<std::pair<std::string, std::string>> rows = {
            {"SERVER NAME", withoutSecrets(opt.conninfo)},
            {"USER NAME", PQuser(conn.raw())},
            {"SQLPASSTHRU MODE", "SHARED AUTOCOMMIT"},
            {"DEFAULT COMPANY", opt.company},
            {"LANGUAGE", opt.language},
        };
        rows.insert(rows.end(), opt.extra.begin(), opt.extra.end());
        for (const auto& [name, val] : rows) checkSessionRow(name, val);
        dataaccess::Database login("telok_host_login");
        login.setHandle(conn.handle());
        dataaccess::Query ins("telok_host_login");
        ins.setSqlText(
            "insert into telok.telok_session (name, c_value, n_value) values (:NAME, :VALOR, :POSICAO)");
        int pos = 1;
        for (const auto& [name, val] : rows) {
            ins.paramByName("NAME").setAsString("*BDE*" + name);
            ins.paramByName("VALOR").setAsString(val);
            ins.paramByName("POSICAO").setAsFloat(pos++);
            ins.execSQL();
        }
    } catch (const std::exception& e) {
        fail("database", e.what());
    }
}

// Everything the host does with the QApplication running.
int session(QApplication& app, Options& opt, Module& module) {
    QApplication::setApplicationName("telok-host");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (opt.module.empty())
        opt.module = QDir(QCoreApplication::applicationDirPath())
                         .filePath("../module/libtelok_compras.so")
                         .toStdString();

    dataaccess::Connection* conn = openLogin(opt);
    if (opt.exportRequest) {
        const int status = host::exportWithoutScreen(*conn, *opt.exportRequest);
        dataaccess::Session::defaultSession().closeConnection(*conn);
        return status;
    }
    writeSessionRows(opt, *conn);

    // Load the module and call its exports.
    void* lib = dlopen(opt.module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) fail("loading " + opt.module, dlerror());
    auto dbsync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    auto console = reinterpret_cast<ConsoleFn>(dlsym(lib, "Ex_F_ConsoleSolicitacaoCompraProdutos"));
    module.lib = lib;
    module.libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
    if (!dbsync || !console || !module.libExit) fail("loading " + opt.module, "missing export");

    std::unique_ptr<Photographer> photographer;
    if (!opt.screenshot.empty()) photographer = std::make_unique<Photographer>(opt.screenshot);
    try {
        dbsync(0, conn->handle(), 0);
    } catch (const std::exception& e) {
        fail("DBSync", e.what());
    }
    try {
        console(0, static_cast<std::uint8_t>(opt.modal));
        if (!opt.modal) {
            if (opt.screenshot.empty()) {
                QApplication::setQuitOnLastWindowClosed(true);
                app.exec();
            } else {
                QEventLoop loop;
                QTimer::singleShot(2000, &loop, &QEventLoop::quit);
                loop.exec();
            }
        }
    } catch (const std::exception& e) {
        fail("console", e.what());
    }
    photographer.reset();
    LibExitFn libExit = std::exchange(module.libExit, nullptr);
    try {
        libExit();
    } catch (const std::exception& e) {
        fail("LibExit", e.what());
    }
    dataaccess::Session::defaultSession().closeConnection(*conn);
    if (dlclose(std::exchange(module.lib, nullptr)) != 0) fail("unloading", dlerror());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const HostFailure& f) {
        std::fprintf(stderr, "telok-host: %s: %s\n", f.step.c_str(), f.why.c_str());
        return 1;
    }
}
