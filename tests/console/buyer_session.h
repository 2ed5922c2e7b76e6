#pragma once
// The host's side of the console tests: the module's load routine, the buyer's connection with the
// session's company set as the ERP's login does, and the hand-off (DBSync). The destructor runs
// LibExit and closes the connection.

#include <string>

#include "dataaccess/query.h"
#include "module/module_core.h"

class BuyerSession {
  public:
    explicit BuyerSession(const std::string& conninfo, double company = 1) {
        telok::LibInit();
        conn = &dataaccess::Session::defaultSession().openConnection(conninfo);
        {
            dataaccess::Database host("host");
            host.setHandle(conn->handle());
            dataaccess::Query q("host");
            q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:e); END;");
            q.paramByName("e").setAsFloat(company);
            q.execSQL();
        }
        telok::DBSync(conn->handle());
    }
    ~BuyerSession() {
        telok::LibExit();
        dataaccess::Session::defaultSession().closeConnection(*conn);
    }
    BuyerSession(const BuyerSession&) = delete;
    BuyerSession& operator=(const BuyerSession&) = delete;

    dataaccess::Connection* conn;
};
