#pragma once
// The connection a test works on: opened in the process's default session and adopted by a
// database component (by default "Data_Base", the alias the module's statements use). When the
// object goes, the component lets the connection go and the connection is closed.

#include <memory>
#include <string>

#include "dataaccess/database.h"

namespace testsupport {

class AdoptedConnection {
  public:
    explicit AdoptedConnection(const std::string& conninfo, const std::string& alias = "Data_Base")
        : m_conn(&dataaccess::Session::defaultSession().openConnection(conninfo)),
          m_database(std::make_unique<dataaccess::Database>(alias)) {
        m_database->setHandle(m_conn->handle());
    }
    ~AdoptedConnection() {
        m_database.reset();
        dataaccess::Session::defaultSession().closeConnection(*m_conn);
    }
    AdoptedConnection(const AdoptedConnection&) = delete;
    AdoptedConnection& operator=(const AdoptedConnection&) = delete;

    dataaccess::Connection& connection() const { return *m_conn; }
    dataaccess::Database& database() const { return *m_database; }

  private:
    dataaccess::Connection* m_conn;
    std::unique_ptr<dataaccess::Database> m_database;
};

} // namespace testsupport
