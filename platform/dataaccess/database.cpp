/*
 * Runs statements over libpq for sessions, connections and database components, and turns failures
 * into typed exceptions. An Oracle-dialect text goes through translate, which needs the server's
 * catalog, and the resulting statement through exec, which binds the values and reuses prepared
 * statements. A Session owns the connections; a Database adopts one by handle or opens its own,
 * and closing it ends only a connection it opened. closeConnection detaches the components first,
 * so their datasets are closed while the connection still exists. Translations, prepared names and
 * the catalog are cached per connection and live as long as it does.
 */
#include "dataaccess/database.h"
#include "dataaccess/pg_types.h"

#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

#include "dataaccess/names.h"
#include "dataaccess/query.h"

namespace dataaccess {

namespace {

// libpq ends its messages with a newline; without it the text can be tested for emptiness and
// continued by withFields.
std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// Settings every connection needs for the module's statements: orafce's functions and types
// resolve only with its schema in the path, and its sysdate() must run on the server's zone.
const char* kSessionSetup =
    "SELECT set_config('search_path', 'compat, oracle, pg_catalog, \"$user\", public', false), "
    "set_config('orafce.timezone', current_setting('TimeZone'), false)";

// A whole number goes as bigint: the ERP's keys are bigint, and a numeric value compared with a
// bigint column is compared as numeric, which leaves the column's index unused; against a numeric
// column a bigint value is widened instead. Other numbers go as numeric, Oracle's NUMBER.
Oid oidOf(DataType t, const Value* v) {
    switch (t) {
    case DataType::Integer:
    case DataType::Float:
        // A null has no value to examine, so the declared type decides: Integer gives bigint,
        // Float gives numeric. With a value, the value decides: a Float holding 5.0 goes as
        // bigint, one holding 5.5 as numeric.
        if (!v || v->isNull()) return t == DataType::Integer ? pgtype::Int8 : pgtype::Numeric;
        return exactWhole(*v) ? pgtype::Int8 : pgtype::Numeric;
    case DataType::DateTime:
        return pgtype::Timestamp;
    case DataType::Boolean:
        return pgtype::Bool;
    default:
        return pgtype::Text; // the compat schema compares it with numbers and dates as Oracle does
    }
}

// A row form counts only where a call can become a subquery over it and mean the same: neither is
// overloaded, it takes exactly the function's arguments (names included, no defaults nor variadic),
// gives a set of the function's type, and the function is not volatile (a subquery without
// references to its row runs once per statement).
const char* kCatalogQuery = R"SQL(
SELECT 'p', nspname FROM pg_catalog.pg_namespace WHERE nspname LIKE '%\_\_%'
UNION ALL
SELECT 'f', n.nspname || '.' || f.proname
  FROM pg_catalog.pg_proc f
       JOIN pg_catalog.pg_namespace n ON n.oid = f.pronamespace
       JOIN pg_catalog.pg_proc r ON r.pronamespace = f.pronamespace AND r.proname = f.proname || $1
 WHERE f.prokind = 'f' AND NOT f.proretset AND f.provolatile <> 'v'
   AND r.prokind = 'f' AND r.proretset AND r.prorettype = f.prorettype
   AND r.proargtypes = f.proargtypes
   AND (r.proargnames)[1:r.pronargs] IS NOT DISTINCT FROM (f.proargnames)[1:f.pronargs]
   AND f.pronargdefaults = 0 AND r.pronargdefaults = 0 AND f.provariadic = 0 AND r.provariadic = 0
   AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc o
                    WHERE o.pronamespace = f.pronamespace AND o.proname IN (f.proname, r.proname)
                      AND o.oid NOT IN (f.oid, r.oid)))SQL";

// Takes the message from the result, then from the connection, then from context, stopping at the
// first that is not empty. r may be null, as when libpq could not build a result; the fields then
// stay empty and only the connection status can select a class more specific than DatabaseError.
[[noreturn]] void raiseFailure(pg_conn* conn, pg_result* r, const std::string& context) {
    std::string msg;
    DatabaseError::Fields fields;
    if (r) {
        msg = trimRight(PQresultErrorMessage(r));
        auto field = [r](int code) {
            const char* v = PQresultErrorField(r, code);
            return std::string(v ? v : "");
        };
        fields = {field(PG_DIAG_SQLSTATE),       field(PG_DIAG_SCHEMA_NAME),   field(PG_DIAG_TABLE_NAME),
                  field(PG_DIAG_COLUMN_NAME),    field(PG_DIAG_DATATYPE_NAME), field(PG_DIAG_CONSTRAINT_NAME),
                  field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT)};
    }
    if (msg.empty()) msg = trimRight(PQerrorMessage(conn));
    if (msg.empty()) msg = context;
    throwDatabaseError(msg, std::move(fields), context, conn && PQstatus(conn) != CONNECTION_OK);
}

} // namespace

void throwDatabaseError(const std::string& message, DatabaseError::Fields fields, std::string statement,
                        bool connectionLost) {
    const std::string& state = fields.sqlState;
    const std::string_view kind = std::string_view(state).substr(0, 2);
    // Tested before the other classes, because a dead connection outweighs whatever the statement
    // reported. State 23505 on a live connection has the class 23 and becomes IntegrityViolation;
    // with connectionLost set, the same state becomes ConnectionLost. An empty or unlisted state
    // falls through to plain DatabaseError.
    if (connectionLost || kind == "08" || state == "57P01" || state == "57P02" || state == "57P03")
        throw ConnectionLost(message, std::move(fields), std::move(statement));
    if (kind == "23") throw IntegrityViolation(message, std::move(fields), std::move(statement));
    if (state == "40001" || state == "40P01")
        throw SerializationFailure(message, std::move(fields), std::move(statement));
    if (state == "42501") throw InsufficientPrivilege(message, std::move(fields), std::move(statement));
    if (state == "57014") throw QueryCancelled(message, std::move(fields), std::move(statement));
    throw DatabaseError(message, std::move(fields), std::move(statement));
}

// Appends lines such as "SQLSTATE: 23505" and skips empty fields. Detail, hint and the statement
// are not part of this text.
std::string DatabaseError::withFields() const {
    std::string text = what();
    const std::pair<const char*, const std::string*> lines[] = {
        {"SQLSTATE", &m_fields.sqlState}, {"SCHEMA", &m_fields.schema},
        {"TABLE", &m_fields.table},       {"COLUMN", &m_fields.column},
        {"DATATYPE", &m_fields.dataType}, {"CONSTRAINT", &m_fields.constraint}};
    for (const auto& [name, value] : lines)
        if (!value->empty()) text += std::string("\n") + name + ": " + *value;
    return text;
}

void ResultDeleter::operator()(pg_result* r) const {
    PQclear(r);
}

Connection::~Connection() {
    if (m_conn) PQfinish(m_conn);
}

void Connection::raise(pg_result* r, const std::string& context) {
    raiseFailure(m_conn, r, context);
}

// Accepts statements with or without rows and discards the rows. A null result from PQexec reads
// as a fatal error status, so it reaches raise as well.
void Connection::execPlain(const std::string& sql) {
    ResultPtr r(PQexec(m_conn, sql.c_str()));
    auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) raise(r.get(), sql);
}

// The statement must produce a row set, even an empty one; a plain command status is treated as a
// failure here.
ResultPtr Connection::queryPlain(const std::string& sql) {
    ResultPtr r(PQexec(m_conn, sql.c_str()));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) raise(r.get(), sql);
    return r;
}

// values and types are read by parameter position and must hold at least as many entries as
// st.params. A null pointer in values is allowed and binds SQL NULL.
ResultPtr Connection::exec(const PgStatement& st, const std::vector<const Value*>& values,
                           const std::vector<DataType>& types) {
    const std::size_t n = st.params.size();
    std::vector<std::string> texts(n);
    std::vector<const char*> ptrs(n, nullptr);
    std::vector<Oid> oids(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Value* v = values[i];
        // A parameter of unknown type takes the type of its value. Without a value it stays
        // Unknown, which oidOf sends as text.
        DataType t = types[i] == DataType::Unknown && v ? v->type() : types[i];
        oids[i] = oidOf(t, v);
        // The pointer stays null, which libpq sends as SQL NULL; the parameter type has already
        // been set above.
        if (!v || v->isNull()) continue;
        switch (t) {
        case DataType::Float:
        case DataType::Integer: {
            texts[i] = oids[i] == pgtype::Int8 ? std::to_string(*exactWhole(*v)) : formatFloat(v->asFloat());
            // The server reads a point as the decimal separator, so a comma in the formatted
            // number would be rejected or misread.
            std::replace(texts[i].begin(), texts[i].end(), ',', '.');
            break;
        }
        case DataType::DateTime:
            texts[i] = v->asDateTime().iso();
            break;
        case DataType::Boolean:
            texts[i] = v->asBoolean() ? "true" : "false";
            break;
        default:
            texts[i] = v->asString();
            break;
        }
        // Oracle holds no empty strings: '' is NULL.
        if (texts[i].empty()) continue;
        // Points into texts, which was sized before the loop and is not resized, so the pointers
        // hold until the statement has been sent.
        ptrs[i] = texts[i].c_str();
    }
    ResultPtr r;
    if (st.valuesShapePlan) {
        // Planned with these values every time: a plan made for other values could be far off.
        r.reset(PQexecParams(m_conn, st.sql.c_str(), static_cast<int>(n), oids.data(), ptrs.data(), nullptr,
                             nullptr, 0));
    } else {
        const std::string& name = prepared(st.sql, oids);
        // A query that cannot return rows runs on the server once (access and columns checked);
        // afterwards its empty result is answered here, saving a round trip per reopen.
        if (st.neverReturnsRows) {
            // If the copy cannot be made, the statement simply runs on the server again.
            if (auto it = m_emptyResults.find(name); it != m_emptyResults.end())
                if (ResultPtr copy{PQcopyResult(it->second.get(), PG_COPYRES_ATTRS)}) return copy;
        }
        r.reset(PQexecPrepared(m_conn, name.c_str(), static_cast<int>(n), ptrs.data(), nullptr, nullptr, 0));
        if (st.neverReturnsRows && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 0)
            m_emptyResults.emplace(name, PQcopyResult(r.get(), PG_COPYRES_ATTRS));
    }
    auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) raise(r.get(), st.sql);
    return r;
}

// The parameter types belong to the key because one text can arrive with different ones: a Float
// parameter is bigint for 5 and numeric for 5.5, and each combination needs its own server-side
// statement. The returned reference stays valid as the map grows.
const std::string& Connection::prepared(const std::string& sql, const std::vector<unsigned int>& oids) {
    std::string key = sql;
    for (unsigned int oid : oids) key += '\x1f' + std::to_string(oid);
    auto it = m_prepared.find(key);
    if (it != m_prepared.end()) return it->second;
    // Entries are never removed, so the size gives an unused number: with two statements stored,
    // the next is telok_3. A failed PQprepare stores nothing, and its number is used again.
    std::string name = "telok_" + std::to_string(m_prepared.size() + 1);
    ResultPtr r(PQprepare(m_conn, name.c_str(), sql.c_str(), static_cast<int>(oids.size()), oids.data()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) raise(r.get(), sql);
    return m_prepared.emplace(std::move(key), std::move(name)).first->second;
}

// Runs the catalog query with the row form suffix as $1 and sorts its rows by the tag in the first
// column: 'p' is a package schema, 'f' a function that has a row form.
PackageCatalog readCatalog(pg_conn* conn, const ServerConventions& conventions) {
    const char* values[] = {conventions.rowFormSuffix.c_str()};
    ResultPtr r(PQexecParams(conn, kCatalogQuery, 1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) raiseFailure(conn, r.get(), "catalog");
    PackageCatalog c;
    c.conventions = conventions;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const bool package = *PQgetvalue(r.get(), i, 0) == 'p';
        // With an empty suffix no name distinguishes a row form from its function, so only
        // packages are kept.
        if (package || !conventions.rowFormSuffix.empty())
            (package ? c.packageSchemas : c.rowForms).insert(PQgetvalue(r.get(), i, 1));
    }
    return c;
}

// Read once, at the first translation or direct call, then kept. Packages created on the server
// later, or changes to the session's conventions, reach only connections that have not yet read
// their catalog.
const PackageCatalog& Connection::catalog() {
    if (!m_catalog) m_catalog = std::make_unique<PackageCatalog>(readCatalog(m_conn, m_session.conventions));
    return *m_catalog;
}

// The cache key is the exact text, so texts differing only in spacing are translated separately.
// The returned reference stays valid while the connection exists, since map entries do not move. A
// failed translation is not stored.
const Translation& Connection::translate(const std::string& oracleSql) {
    auto it = m_translations.find(oracleSql);
    if (it != m_translations.end()) return it->second;
    try {
        return m_translations.emplace(oracleSql, translateOracle(oracleSql, catalog())).first->second;
    } catch (const TranslationError& e) {
        // Callers thus need to catch only DatabaseError, whether the translator or the server
        // refused the text.
        throw DatabaseError(e.what());
    }
}

void Connection::startTransaction() {
    if (m_inTransaction) throw DatabaseError("Uma transação já está ativa nesta conexão.");
    execPlain("BEGIN");
    // Set only after BEGIN succeeded, so a failed start leaves no transaction to end.
    m_inTransaction = true;
}

void Connection::commit() {
    if (!m_inTransaction) throw DatabaseError("Não há transação ativa nesta conexão.");
    // Cleared before the COMMIT: when that fails, for example on a deferred constraint, the server
    // has ended the transaction, and the connection must not go on reporting it as active.
    m_inTransaction = false;
    execPlain("COMMIT");
}

void Connection::rollback() {
    if (!m_inTransaction) throw DatabaseError("Não há transação ativa nesta conexão.");
    m_inTransaction = false;
    // A connection lost in the middle of a transaction has nothing left to roll back.
    if (PQstatus(m_conn) != CONNECTION_OK) return;
    execPlain("ROLLBACK");
}

Transaction::~Transaction() {
    // Nothing to do after commit(), or when the transaction was already ended directly through the
    // database component.
    if (!m_open || !m_db.inTransaction()) return;
    try {
        m_db.rollback();
    } catch (const DatabaseError&) {
    }
}

void Transaction::commit() {
    // Comes first so that, if the commit throws, the destructor does not attempt a rollback.
    m_open = false;
    m_db.commit();
}

Session::Session(std::string name) : m_name(std::move(name)) {}
Session::~Session() = default;

Session& Session::defaultSession() {
    static Session s("Default");
    return s;
}

Connection& Session::openConnection(const std::string& conninfo) {
    pg_conn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        // The message belongs to the connection object, so it is copied before PQfinish frees it.
        // libpq returns an object for a failed login too, and that must also be released.
        std::string msg = trimRight(PQerrorMessage(c));
        PQfinish(c);
        throw DatabaseError(msg.empty() ? "Falha ao conectar ao banco de dados." : msg);
    }
    PQsetClientEncoding(c, "UTF8");
    // Stored before the setup runs, so that a setup failure can be undone through closeConnection.
    // The constructor is private to Connection and its friend Session, which rules out
    // make_unique.
    m_connections.push_back(std::unique_ptr<Connection>(new Connection(*this, c)));
    Connection& conn = *m_connections.back();
    try {
        ResultPtr r(PQexec(c, kSessionSetup));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) conn.raise(r.get(), "session setup");
    } catch (...) {
        closeConnection(conn);
        throw;
    }
    return conn;
}

// Attached components are detached first, which closes their datasets; after that the connection
// is destroyed and the reference c is no longer valid.
void Session::closeConnection(Connection& c) {
    for (Database* db : m_databases)
        if (db->connected() && db->handle() == c.handle()) db->setHandle(0);
    std::erase_if(m_connections, [&](const auto& p) { return p.get() == &c; });
}

// Compares the handle with the connections the session owns and never dereferences it, so a value
// that matches none gives nullptr.
Connection* Session::findConnection(std::intptr_t handle) const {
    for (const auto& c : m_connections)
        if (c->handle() == handle) return c.get();
    return nullptr;
}

void Session::registerDatabase(Database* db) {
    m_databases.push_back(db);
}
void Session::unregisterDatabase(Database* db) {
    std::erase(m_databases, db);
}

// With duplicate names, the component registered first is found.
Database* Session::findDatabase(const std::string& name) const {
    for (Database* db : m_databases)
        if (detail::sameName(db->databaseName(), name)) return db;
    return nullptr;
}

Database::Database(std::string databaseName, Session& session)
    : m_name(std::move(databaseName)), m_session(session) {
    m_session.registerDatabase(this);
}

// The connection is closed while the component is still registered; then the remaining queries are
// told that their database is gone.
Database::~Database() {
    close();
    m_session.unregisterDatabase(this);
    for (Query* q : m_queries) q->databaseGone();
}

void Database::setParams(std::vector<std::string> lines) {
    if (connected())
        throw DatabaseError("Não é possível alterar os parâmetros de um banco de dados conectado.");
    m_params = std::move(lines);
}

// Accepts LF and CRLF line ends and skips empty lines: "A=1\r\n\r\nB=2" gives "A=1" and "B=2".
// Replaces the whole list, and like setParams throws while connected.
void Database::setParamsText(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        pos = end + 1;
    }
    setParams(std::move(lines));
}

bool Database::hasParam(const std::string& name) const {
    return std::any_of(m_params.begin(), m_params.end(), [&](const std::string& l) {
        auto eq = l.find('=');
        return eq != std::string::npos && detail::sameName(std::string_view(l).substr(0, eq), name);
    });
}

// Splits at the first '=' only, so "SERVER NAME=host=db port=5432" yields "host=db port=5432".
// Lines without '=' are ignored, and the first of several equal names wins.
std::string Database::paramValue(const std::string& name) const {
    for (const std::string& l : m_params) {
        auto eq = l.find('=');
        if (eq != std::string::npos && detail::sameName(std::string_view(l).substr(0, eq), name))
            return l.substr(eq + 1);
    }
    return {};
}

void Database::setHandle(std::intptr_t handle) {
    if (handle == 0) {
        // An owned connection is closed for good; an adopted one is only released, after the
        // datasets that use it.
        if (m_conn && m_ownsConnection) {
            close();
            return;
        }
        closeDatasets();
        m_conn = nullptr;
        m_ownsConnection = false;
        return;
    }
    // Looked up before anything is closed, so an unknown handle throws and leaves the current
    // attachment as it was.
    Connection* c = m_session.findConnection(handle);
    if (!c) {
        throw DatabaseError("O handle de conexão informado não pertence à sessão \"" + m_session.name() +
                            "\" do acesso a dados.");
    }
    // Returning here keeps the ownership flag: a component given the handle of its own connection
    // goes on owning it.
    if (m_conn == c) return;
    if (m_conn) close();
    m_conn = c;
    m_ownsConnection = false;
}

void Database::open() {
    if (m_conn) return;
    std::string conninfo = paramValue("SERVER NAME");
    // Quotes a value for a libpq connection string, where a quote or backslash inside needs a
    // backslash: a'b becomes 'a\'b'. Without this, a space or quote in a password would break the
    // string apart.
    auto quote = [](const std::string& v) {
        std::string q = "'";
        for (char ch : v) {
            if (ch == '\'' || ch == '\\') q += '\\';
            q += ch;
        }
        return q + "'";
    };
    if (hasParam("USER NAME") && !paramValue("USER NAME").empty())
        conninfo += " user=" + quote(paramValue("USER NAME"));
    if (hasParam("PASSWORD") && !paramValue("PASSWORD").empty())
        conninfo += " password=" + quote(paramValue("PASSWORD"));
    Connection& c = m_session.openConnection(conninfo);
    m_conn = &c;
    m_ownsConnection = true;
    // The connection is already attached, so the handler can run statements through this component
    // without opening another one. If it throws, the new connection is closed and the component is
    // left detached.
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

void Database::closeDatasets() {
    // Works on a copy, so the loop stays valid even if closing a query changes the registrations.
    auto queries = m_queries;
    for (Query* q : queries) q->close();
}

void Database::close() {
    closeDatasets();
    if (m_conn && m_ownsConnection) {
        Connection* c = m_conn;
        // Detached before closeConnection, which looks for components still using the connection
        // and would otherwise call back into this one.
        m_conn = nullptr;
        m_ownsConnection = false;
        m_session.closeConnection(*c);
    }
    m_conn = nullptr;
    m_ownsConnection = false;
}

// Throws when the login fails, so the reference returned belongs to an attached connection.
Connection& Database::connection() {
    if (!m_conn) open();
    return *m_conn;
}

void Database::startTransaction() {
    connection().startTransaction();
}
void Database::commit() {
    connection().commit();
}
void Database::rollback() {
    connection().rollback();
}

void Database::registerQuery(Query* q) {
    // Registering the same query twice keeps a single entry.
    if (std::find(m_queries.begin(), m_queries.end(), q) == m_queries.end()) m_queries.push_back(q);
}
void Database::unregisterQuery(Query* q) {
    std::erase(m_queries, q);
}

} // namespace dataaccess
