#pragma once
// A fresh database per test, copied from a template built once per test run, on the private
// cluster whose connection string is in TELOK_TEST_PG. Setup and checks use libpq directly, so
// that they do not depend on the code under test.

#include <string>
#include <vector>

namespace testsupport {

std::string adminConnInfo(); // the cluster's superuser, database postgres

class TestDatabase {
  public:
    // template: "telok_template" (schema only) or "telok_demo_template" (small demo company)
    explicit TestDatabase(const std::string& templateName = "telok_template");
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return m_name; }
    // Connection string for this database as the superuser, or as the given login role. A buyer's
    // login holds no rights of its own: this one enables the application role at connection, as the
    // ERP's login does after checking the role's password.
    std::string connInfo(const std::string& user = "postgres") const;
    // The login alone, without the application role.
    std::string loginConnInfo(const std::string& user) const;

    // Runs SQL (PostgreSQL dialect, several statements allowed) as the superuser; fails the test on error.
    void exec(const std::string& sql) const;
    void execFile(const std::string& path) const;
    // First column of every row, as text ("" for null).
    std::vector<std::string> column(const std::string& sql) const;
    std::string scalar(const std::string& sql) const;

  private:
    std::string m_name;
};

} // namespace testsupport
