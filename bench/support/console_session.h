#pragma once
// The module loaded and handed a connection of the buyer as the host does it, with the company
// set: what a benchmark needs before it opens the console.

#include <string>

#include "dataaccess/query.h"
#include "module/module_core.h"

namespace benchsupport {

inline dataaccess::Connection& handOverConnection(const std::string& conninfo) {
    telok::LibInit();
    dataaccess::Connection& conn = dataaccess::Session::defaultSession().openConnection(conninfo);
    {
        dataaccess::Database host("host");
        host.setHandle(conn.handle());
        dataaccess::Query q("host");
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:e); END;");
        q.paramByName("e").setAsFloat(1);
        q.execSQL();
    }
    telok::DBSync(conn.handle());
    return conn;
}

} // namespace benchsupport
