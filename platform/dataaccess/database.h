#pragma once
// Sessions, connections and the database component: the process's default session owns the
// libpq connections; a database component works on a connection it adopted (by handle) or on one
// it opened itself from its parameter list.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/oracle_translator.h"
#include "dataaccess/value.h"

struct pg_conn;
struct pg_result;

namespace dataaccess {

// Every failure that comes from the database, the driver or the translator. what() carries the
// server's complete message text.
class DatabaseError : public std::runtime_error {
  public:
    // What the server names besides its message: the SQLSTATE and the objects concerned, which say
    // what went wrong whatever the language of the message, and its detail and hint.
    struct Fields {
        std::string sqlState, schema, table, column, dataType, constraint, detail, hint;
    };
    DatabaseError(const std::string& message, std::string sqlState = {})
        : std::runtime_error(message), m_fields{std::move(sqlState), {}, {}, {}, {}, {}, {}, {}} {}
    DatabaseError(const std::string& message, Fields fields, std::string statement = {})
        : std::runtime_error(message), m_fields(std::move(fields)), m_statement(std::move(statement)) {}
    const std::string& sqlState() const { return m_fields.sqlState; }
    const Fields& fields() const { return m_fields; }
    // The statement as the server received it, and as the module wrote it (empty when it was sent
    // as written).
    const std::string& statement() const { return m_statement; }
    const std::string& statementAsWritten() const { return m_written; }
    void setStatementAsWritten(std::string text) { m_written = std::move(text); }
    // The message followed by one "NAME: value" line per field the server gave (SQLSTATE,
    // SCHEMA, TABLE, COLUMN, DATATYPE, CONSTRAINT): the text the error translation reads.
    std::string withFields() const;

  private:
    Fields m_fields;
    std::string m_statement, m_written;
};

// The classes of errors the module acts on, each a DatabaseError: a key or check refused, a
// transaction to run again, a right missing, the connection gone, a statement cancelled.
struct IntegrityViolation : DatabaseError {
    using DatabaseError::DatabaseError;
};
struct SerializationFailure : DatabaseError {
    using DatabaseError::DatabaseError;
};
struct InsufficientPrivilege : DatabaseError {
    using DatabaseError::DatabaseError;
};
struct ConnectionLost : DatabaseError {
    using DatabaseError::DatabaseError;
};
struct QueryCancelled : DatabaseError {
    using DatabaseError::DatabaseError;
};

// Throws the class of DatabaseError the SQLSTATE names (ConnectionLost too when the connection is
// gone, whatever the state).
[[noreturn]] void throwDatabaseError(const std::string& message, DatabaseError::Fields fields,
                                     std::string statement, bool connectionLost = false);

class Query;
class Database;
class Session;

// The packages and row forms on the server of a connection, under the application's conventions;
// raises DatabaseError on failure.
PackageCatalog readCatalog(pg_conn* conn, const ServerConventions& conventions);

struct ResultDeleter {
    void operator()(pg_result* r) const;
};
using ResultPtr = std::unique_ptr<pg_result, ResultDeleter>;

// One libpq connection. Its handle is what a host passes across the module boundary.
class Connection {
  public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::intptr_t handle() const { return reinterpret_cast<std::intptr_t>(this); }
    Session& session() const { return m_session; }
    pg_conn* raw() const { return m_conn; }
    bool inTransaction() const { return m_inTransaction; }

    // Plain PostgreSQL text, no translation; raises DatabaseError on failure.
    void execPlain(const std::string& sql);
    // Plain PostgreSQL text that returns rows.
    ResultPtr queryPlain(const std::string& sql);
    // Runs an already translated statement with its bound values.
    ResultPtr exec(const PgStatement& st, const std::vector<const Value*>& values,
                   const std::vector<DataType>& types);
    // Translation of an Oracle-dialect text, cached per text.
    const Translation& translate(const std::string& oracleSql);
    const PackageCatalog& catalog();

    void startTransaction();
    void commit();
    void rollback();

  private:
    friend class Session;
    Connection(Session& s, pg_conn* c) : m_session(s), m_conn(c) {}
    [[noreturn]] void raise(pg_result* r, const std::string& context);
    // The name of the server-side prepared statement of a text and its parameter types.
    const std::string& prepared(const std::string& sql, const std::vector<unsigned int>& oids);

    Session& m_session;
    pg_conn* m_conn;
    bool m_inTransaction = false;
    std::unique_ptr<PackageCatalog> m_catalog;
    std::map<std::string, Translation, std::less<>> m_translations;
    std::map<std::string, std::string> m_prepared;
    // Column descriptions of prepared statements that never return rows, by statement name.
    std::map<std::string, ResultPtr, std::less<>> m_emptyResults;
};

// A set of connections and database components. The process has one default session, shared by
// the host and the module (this library is shared so that both see the same one).
class Session {
  public:
    explicit Session(std::string name);
    ~Session();
    static Session& defaultSession();

    const std::string& name() const { return m_name; }
    // Opens a libpq connection (connection string or the usual PG* variables when empty) and
    // prepares it for the module's statements. The session keeps it until closeConnection.
    Connection& openConnection(const std::string& conninfo);
    void closeConnection(Connection& c);
    // The connection of a handle, when it belongs to this session.
    Connection* findConnection(std::intptr_t handle) const;

    void registerDatabase(Database* db);
    void unregisterDatabase(Database* db);
    // Database components by name, without regard to case.
    Database* findDatabase(const std::string& name) const;

    // What the application's database side offers its statements' translation; read by each
    // connection when it first translates.
    ServerConventions conventions;

  private:
    std::string m_name;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<Database*> m_databases;
};

// The database component: alias, parameter list, adopted handle or own login, transactions.
class Database {
  public:
    explicit Database(std::string databaseName = "Data_Base", Session& session = Session::defaultSession());
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& databaseName() const { return m_name; }
    Session& session() const { return m_session; }

    // NAME=VALUE lines. Changing them is refused while connected, as the old driver did.
    const std::vector<std::string>& params() const { return m_params; }
    void setParams(std::vector<std::string> lines);
    void setParamsText(const std::string& text);           // one NAME=VALUE per line
    std::string paramValue(const std::string& name) const; // "" when missing; names ignore case
    bool hasParam(const std::string& name) const;

    // Adopts a connection of this session by handle (0 detaches). Adopting does not run the
    // after-connect handler; detaching leaves the adopted connection open.
    void setHandle(std::intptr_t handle);
    std::intptr_t handle() const { return m_conn ? m_conn->handle() : 0; }

    bool connected() const { return m_conn != nullptr; }
    // Logs in from the parameter list when nothing is attached ("SERVER NAME" holds the libpq
    // connection string; "USER NAME" and "PASSWORD" the login), then runs afterConnect.
    void open();
    // Closes the datasets that use this component, then the connection if it is its own.
    void close();
    void closeDatasets();
    Connection& connection(); // opens on demand

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_conn && m_conn->inTransaction(); }

    std::function<void(Database&)> afterConnect;

    void registerQuery(Query* q);
    void unregisterQuery(Query* q);

  private:
    std::string m_name;
    Session& m_session;
    std::vector<std::string> m_params;
    Connection* m_conn = nullptr;
    bool m_ownsConnection = false;
    std::vector<Query*> m_queries;
};

// A transaction of a database for a scope: begun on construction, rolled back when the scope is
// left without commit(), so that an exception carries its own cause out. A failed rollback is
// dropped: the connection it ran on is what failed, and the server ends the transaction with it.
class Transaction {
  public:
    explicit Transaction(Database& db) : m_db(db) { m_db.startTransaction(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

  private:
    Database& m_db;
    bool m_open = true;
};

} // namespace dataaccess
