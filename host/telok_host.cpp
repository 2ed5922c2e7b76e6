// telok-host: the reference host of the purchase-requisition module. It opens the database
// connection, hands its session parameters over through telok.telok_session, loads the module
// and calls its exports in the documented order: DBSync, the console export, LibExit; then it
// unloads the module.
//
//   telok-host [--conn CONNINFO] [--company N] [--language N] [--modal 0|1]
//              [--module PATH] [--screenshot FILE] [--param NAME=VALUE ...]
//
// Without --conn the usual PG* environment variables choose the server, database and login.

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <string>
#include <vector>

#include "dataaccess/query.h"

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
};

[[noreturn]] void fail(const std::string& step, const std::string& why) {
    std::fprintf(stderr, "telok-host: %s: %s\n", step.c_str(), why.c_str());
    std::exit(1);
}

// The connection string without its password, for the "SERVER NAME" parameter: the connection is
// open already, and no password travels through the session table.
std::string withoutPassword(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        std::string why = err ? err : "invalid connection string";
        PQfreemem(err);
        fail("connection string", why);
    }
    std::string out;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val || std::string(o->keyword) == "password") continue;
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

void grabAndClose(const std::string& file) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    if (!w) {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible()) w = t;
    }
    if (!w) {
        std::fprintf(stderr, "telok-host: no window to capture\n");
        return;
    }
    if (!w->grab().save(QString::fromStdString(file), "PNG"))
        std::fprintf(stderr, "telok-host: cannot write %s\n", file.c_str());
    w->close();
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail("options", a + " needs a value");
            return argv[++i];
        };
        if (a == "--conn") opt.conninfo = value();
        else if (a == "--company") opt.company = value();
        else if (a == "--language") opt.language = value();
        else if (a == "--modal") opt.modal = value() == "0" ? 0 : 1;
        else if (a == "--module") opt.module = value();
        else if (a == "--screenshot") opt.screenshot = value();
        else if (a == "--param") {
            std::string nv = value();
            auto eq = nv.find('=');
            if (eq == std::string::npos) fail("options", "--param needs NAME=VALUE");
            opt.extra.emplace_back(nv.substr(0, eq), nv.substr(eq + 1));
        } else {
            std::fprintf(stderr,
                         "usage: telok-host [--conn CONNINFO] [--company N] [--language N] [--modal 0|1]\n"
                         "                  [--module PATH] [--screenshot FILE] [--param NAME=VALUE ...]\n");
            return 2;
        }
    }
    if (!opt.screenshot.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName("telok-host");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (opt.module.empty())
        opt.module = QDir(QCoreApplication::applicationDirPath()).filePath("../module/libtelok_compras.so").toStdString();

    // 1. Open the connection and set the session's company, as the ERP's login does.
    dataaccess::Connection* conn = nullptr;
    try {
        conn = &dataaccess::Session::defaultSession().openConnection(opt.conninfo);
        dataaccess::Database login("telok_host_login");
        login.setHandle(conn->handle());
        dataaccess::Query q("telok_host_login");
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
        auto company = dataaccess::parseFloat(opt.company);
        q.paramByName("empresa").setAsFloat(company ? *company : 1);
        q.execSQL();

        // 2. The session rows, over the connection that is handed over.
        std::vector<std::pair<std::string, std::string>> rows = {
            {"SERVER NAME", withoutPassword(opt.conninfo)},
            {"USER NAME", PQuser(conn->raw())},
            {"SQLPASSTHRU MODE", "SHARED AUTOCOMMIT"},
            {"DEFAULT COMPANY", opt.company},
            {"LANGUAGE", opt.language},
        };
        rows.insert(rows.end(), opt.extra.begin(), opt.extra.end());
        dataaccess::Query ins("telok_host_login");
        ins.setSqlText("insert into telok.telok_session (name, c_value, n_value) values (:NAME, :VALOR, :POSICAO)");
        int pos = 1;
        for (const auto& [name, val] : rows) {
            if (name == "PASSWORD") continue;
            ins.paramByName("NAME").setAsString("*BDE*" + name);
            ins.paramByName("VALOR").setAsString(val);
            ins.paramByName("POSICAO").setAsFloat(pos++);
            ins.execSQL();
        }
    } catch (const std::exception& e) {
        fail("database", e.what());
    }

    // 3. Load the module and call its exports.
    void* lib = dlopen(opt.module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) fail("loading " + opt.module, dlerror());
    auto dbsync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    auto console = reinterpret_cast<ConsoleFn>(dlsym(lib, "Ex_F_ConsoleSolicitacaoCompraProdutos"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
    if (!dbsync || !console || !libExit) fail("loading " + opt.module, "missing export");

    try {
        dbsync(0, conn->handle(), 0);
    } catch (const std::exception& e) {
        fail("DBSync", e.what());
    }
    if (!opt.screenshot.empty()) {
        // Off screen nobody closes the console: capture whatever window the export shows, then close it.
        QTimer::singleShot(1500, [&] { grabAndClose(opt.screenshot); });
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
    try {
        libExit();
    } catch (const std::exception& e) {
        fail("LibExit", e.what());
    }
    dataaccess::Session::defaultSession().closeConnection(*conn);
    if (dlclose(lib) != 0) fail("unloading", dlerror());
    return 0;
}
