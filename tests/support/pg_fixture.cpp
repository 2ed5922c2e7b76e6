/*
 * Makes a new database for each TestDatabase and runs SQL against it through libpq. The
 * constructor and destructor create and drop the database over the admin connection string, while
 * the other methods rewrite that string to point at the new database. Each statement goes through
 * run, which opens a connection of its own, so session state such as a SET or a temporary table
 * does not last from one call to the next.
 */
#include "support/pg_fixture.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

// Drops the old dbname and user pairs and appends the new ones. From "host=h dbname=a user=b" the
// first strip cuts up to the next space; user has no space after it, so the cut runs to the end of
// the string.
std::string withDatabase(std::string conninfo, const std::string& db, const std::string& user) {
    auto strip = [&](const std::string& key) {
        auto p = conninfo.find(key + "=");
        if (p == std::string::npos) return;
        auto e = conninfo.find(' ', p);
        conninfo.erase(p, e == std::string::npos ? std::string::npos : e - p);
    };
    strip("dbname");
    strip("user");
    return conninfo + " dbname=" + db + " user=" + user;
}

// The caller owns the result and must PQclear it; a PGresult stays valid after PQfinish. On
// failure everything is released before the throw.
PGresult* run(const std::string& conninfo, const std::string& sql) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("connection failed: " + msg);
    }
    // Sent apart from the caller's SQL, because CREATE DATABASE and DROP DATABASE cannot run in
    // the implicit transaction of a multi-statement string.
    PQclear(PQexec(c, "SET search_path = compat, oracle, pg_catalog, \"$user\", public"));
    PGresult* r = PQexec(c, sql.c_str());
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
        throw std::runtime_error(msg + "\n in: " + sql.substr(0, 400));
    }
    PQfinish(c);
    return r;
}

} // namespace

std::string adminConnInfo() {
    const char* c = std::getenv("TELOK_TEST_PG");
    if (!c || !*c) throw std::runtime_error("TELOK_TEST_PG is not set: run the tests through scripts/test");
    return c;
}

TestDatabase::TestDatabase(const std::string& templateName) {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test programs apart and the counter keeps databases within one
    // apart: process 4711 makes t_4711_0, then t_4711_1.
    m_name = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    PQclear(run(adminConnInfo(), "CREATE DATABASE " + m_name + " TEMPLATE " + templateName));
}

TestDatabase::~TestDatabase() {
    try {
        // FORCE ends sessions still connected, which would otherwise make the drop fail. An
        // exception must not leave the destructor, so a failure is recorded instead.
        PQclear(run(adminConnInfo(), "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)"));
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

std::string TestDatabase::connInfo(const std::string& user) const {
    const std::string login = loginConnInfo(user);
    return user == "postgres" ? login : login + " options='-c role=telok_user'";
}

std::string TestDatabase::loginConnInfo(const std::string& user) const {
    return withDatabase(adminConnInfo(), m_name, user);
}

void TestDatabase::exec(const std::string& sql) const {
    try {
        PQclear(run(connInfo(), sql));
    } catch (const std::exception& e) {
        // FAIL returns from this function only; the calling test carries on after it.
        FAIL() << e.what();
    }
}

void TestDatabase::execFile(const std::string& path) const {
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    exec(ss.str());
}

std::vector<std::string> TestDatabase::column(const std::string& sql) const {
    std::vector<std::string> out;
    try {
        PGresult* r = run(connInfo(), sql);
        for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
        PQclear(r);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    return out;
}

// No row, a null and a failed query all give an empty string; only the failed query also records a
// test failure.
std::string TestDatabase::scalar(const std::string& sql) const {
    auto c = column(sql);
    return c.empty() ? std::string() : c.front();
}

} // namespace testsupport
