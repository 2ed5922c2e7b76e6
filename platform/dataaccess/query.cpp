/*
 * Runs the application's Oracle-dialect SQL on PostgreSQL and keeps the result in memory as an
 * editable set of rows with a cursor. open and execSQL go through bindAndRun, which translates the
 * text, binds values by name and, for open, builds the fields and rows. A field holds no value of
 * its own: it reads and writes the current row. Edits stay in memory, with the earlier values
 * beside them, until applyUpdates runs the update object's statement for each changed row through
 * the same bindAndRun. Observers hear of changes through notify, which can hold them back.
 */
#include "dataaccess/query.h"
#include "dataaccess/pg_types.h"

#include "dataaccess/names.h"
#include "dataaccess/sql_tokens.h"

#include <algorithm>
#include <charconv>
#include <libpq-fe.h>
#include <utility>

namespace dataaccess {

namespace {

// Adds a cell's value to a list of (column, value) unless the column is there already: the list
// keeps each cell's first value.
void keepFirst(std::vector<std::pair<int, Value>>& list, int column, const Value& value) {
    if (std::none_of(list.begin(), list.end(), [column](const auto& p) { return p.first == column; }))
        list.emplace_back(column, value);
}

using detail::sameName;
using detail::upperAscii;

// PostgreSQL folds unquoted names to lower case where Oracle reports them in upper case; a name
// quoted in the statement without capitals is reported as written.
std::string oracleColumnName(const char* pgName, const std::vector<std::string>& asWritten) {
    std::string n(pgName);
    if (std::find(asWritten.begin(), asWritten.end(), n) != asWritten.end()) return n;
    // A capital survives PostgreSQL's folding only in a quoted name, so a name with one is already
    // as written: "Total" stays Total, while total becomes TOTAL.
    bool hasUpper = std::any_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return hasUpper ? n : upperAscii(n);
}

DataType typeOfOid(Oid oid) {
    switch (oid) {
    case pgtype::Int8:
    case pgtype::Int2:
    case pgtype::Int4:
        return DataType::Integer; // exact: a bigint key read as a double loses digits past 2^53
    // An OID has 32 bits, so a double holds it exactly.
    case pgtype::ObjectId:
    case pgtype::Float4:
    case pgtype::Float8:
    case pgtype::Numeric:
        return DataType::Float;
    case pgtype::Date:
    case pgtype::Timestamp:
    case pgtype::TimestampTz:
        return DataType::DateTime;
    case pgtype::Bool:
        return DataType::Boolean;
    // Text and any type without a case above keep the server's text form.
    default:
        return DataType::String;
    }
}

// Takes the server's text form of a cell that is not null. Integers, floats and dates that do not
// parse come back as a string value instead of raising an error, so a value's type can differ from
// its field's.
Value parseValue(const char* text, int len, DataType t) {
    switch (t) {
    case DataType::Integer: {
        std::int64_t v = 0;
        auto r = std::from_chars(text, text + len, v);
        // The whole text must be consumed: "12a" would otherwise pass as 12.
        if (r.ec == std::errc() && r.ptr == text + len) return Value(v);
        return Value(std::string(text, static_cast<std::size_t>(len)));
    }
    case DataType::Float: {
        double v = 0;
        auto r = std::from_chars(text, text + len, v);
        if (r.ec == std::errc()) return Value(v);
        return Value(std::string(text, static_cast<std::size_t>(len)));
    }
    case DataType::DateTime: {
        std::string_view s(text, static_cast<std::size_t>(len));
        // 26 characters hold a date and time with six fraction digits, as in "2024-05-01
        // 12:30:45.123456"; what follows them, such as "-03", is cut off before parsing.
        if (auto d = DateTime::parseIso(s.substr(0, std::min<std::size_t>(s.size(), 26)))) return Value(*d);
        if (auto d = DateTime::parseShort(s)) return Value(*d);
        return Value(std::string(s));
    }
    case DataType::Boolean:
        // PostgreSQL writes booleans as "t" and "f" in text form.
        return Value(text[0] == 't');
    default:
        return Value(std::string(text, static_cast<std::size_t>(len)));
    }
}

// A whole-number column takes whole numbers only: a fraction rounded into a key would name
// another row.
Value wholeOrRefused(const Value& v) {
    // An integer value is checked as it is, because the way through a double would change digits
    // past 2^53; other types are read as a number first.
    if (const auto whole = exactWhole(v.type() == DataType::Integer ? v : Value(v.asFloat())))
        return Value(*whole);
    throw ConversionError("'" + v.asString() + "' não é um valor inteiro válido");
}

// A final newline adds no empty line, but empty lines in between are kept: "a\r\nb\n" gives "a"
// and "b", "a\n\nb" gives three lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            if (pos < text.size()) lines.push_back(text.substr(pos));
            break;
        }
        std::string l = text.substr(pos, end - pos);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        pos = end + 1;
    }
    return lines;
}

// Every line gets its newline, the last one too, so a "--" comment ends with its own line and
// cannot swallow the next.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

} // namespace

// The parameter takes over the type of the value. A null has none to give, so the type set before
// stays and the null is still bound with it.
void Param::setValue(const Value& v) {
    DataType t = v.isNull() ? m_type : v.type();
    if (t == DataType::Integer) t = DataType::Float;
    set(t, v);
}

// The reference points into the current row's cell, so it must not be kept across a call that
// moves, removes or reloads rows. Without a current row it refers to a shared null.
const Value& Field::value() const {
    static const Value null;
    if (m_query.m_current < 0 || m_query.m_current >= m_query.recordCount()) return null;
    return m_query.m_rows[m_query.m_current].values[m_index];
}

const Value& Field::oldValue() const {
    static const Value null;
    if (m_query.m_current < 0 || m_query.m_current >= m_query.recordCount()) return null;
    return m_query.m_rows[m_query.m_current].oldAt(m_index);
}

std::string Field::displayText() const {
    return formatValue(value(), displayFormat);
}

void Field::setValue(const Value& v) {
    Query& q = m_query;
    // Writing to a field while browsing starts an edit by itself; on a closed query the state
    // check below refuses it.
    if (q.m_state == DatasetState::Browse) q.edit();
    if (q.m_state != DatasetState::Edit && q.m_state != DatasetState::Insert)
        throw DatabaseError("O conjunto de dados não está em modo de edição ou inserção.");
    Value stored = v;
    // A value converted to the field's type, as the old data-access layer stored it.
    if (!v.isNull()) {
        // The conversion comes before any change to the row, so a value that cannot be converted
        // leaves the row's cells and undo lists untouched.
        switch (m_type) {
        case DataType::Float:
            stored = Value(v.asFloat());
            break;
        case DataType::Integer:
            stored = wholeOrRefused(v);
            break;
        case DataType::DateTime:
            stored = Value(v.asDateTime());
            break;
        case DataType::String:
            stored = Value(v.asString());
            break;
        default:
            break;
        }
        // Oracle treats an empty string as null, so a text cell is stored that way too.
        if (m_type == DataType::String && stored.asString().empty()) stored = Value();
    }
    Query::Row& row = q.m_rows[q.m_current];
    // Two undo levels are kept. A cell fetched as 5, set to 7 and posted, then set to 9, has 7 in
    // the edit's list and 5 in the row's: cancel goes back to 7, cancelUpdates to 5.
    if (q.m_state == DatasetState::Edit) keepFirst(q.m_editUndo.prior, m_index, row.values[m_index]);
    // An inserted row has no earlier values on the server, so nothing is recorded for it; oldAt
    // answers null for such a row.
    if (row.status != UpdateStatus::Inserted) keepFirst(row.old, m_index, row.values[m_index]);
    row.values[m_index] = stored;
    q.notifyRow(q.m_current);
}

void UpdateSQL::setModifySQL(const std::string& text) {
    modifySQL = splitLines(text);
}
void UpdateSQL::setInsertSQL(const std::string& text) {
    insertSQL = splitLines(text);
}
void UpdateSQL::setDeleteSQL(const std::string& text) {
    deleteSQL = splitLines(text);
}

Query::Query(std::string databaseName) : m_databaseName(std::move(databaseName)) {}

Query::~Query() {
    // A query may go before the views that show it; they forget it and show nothing.
    const auto observers = std::exchange(m_observers, {});
    // The member list is already empty here, so an observer that removes itself during the call
    // does not disturb the loop.
    for (DatasetObserver* o : observers) o->queryDestroyed(*this);
    if (m_db) m_db->unregisterQuery(this);
}

std::string Query::sqlText() const {
    return joinLines(m_sql);
}

// The open result belongs to the old text, so the query is closed before the text changes.
// Parameters whose names occur in the new text keep their values.
void Query::setSql(std::vector<std::string> lines) {
    if (active()) close();
    m_sql = std::move(lines);
    rebuildParams();
}

void Query::setSqlText(const std::string& text) {
    setSql(splitLines(text));
}

void Query::addLine(const std::string& line) {
    if (active()) close();
    m_sql.push_back(line);
    rebuildParams();
}

// Parameters still named in the text are carried over with type and value, the rest are dropped.
// The vector is rebuilt, so a Param reference or pointer obtained earlier is invalid after any
// change to the text.
void Query::rebuildParams() {
    std::vector<Param> old = std::move(m_params);
    m_params.clear();
    // The translator's own lexer finds them, so that both agree on literals, comments and quoted names.
    for (const std::string& n : sql::bindNames(sqlText())) {
        auto it = std::find_if(old.begin(), old.end(), [&](const Param& p) { return sameName(p.name(), n); });
        m_params.push_back(it != old.end() ? *it : Param(n));
    }
}

Param* Query::findParam(const std::string& name) {
    for (Param& p : m_params)
        if (sameName(p.name(), name)) return &p;
    return nullptr;
}

Param& Query::paramByName(const std::string& name) {
    if (Param* p = findParam(name)) return *p;
    throw DatabaseError("Parâmetro '" + name + "' não encontrado.");
}

void Query::setDatabaseName(const std::string& name) {
    if (active()) close();
    m_databaseName = name;
}

// The name is looked up again at each call, so the database needs to exist only when a statement
// runs, not when the query is created.
Database& Query::database() const {
    Database* db = Session::defaultSession().findDatabase(m_databaseName);
    if (!db) throw DatabaseError("Banco de dados '" + m_databaseName + "' não encontrado.");
    return *db;
}

namespace {

// Sets the settings for the open transaction; with keepOld, returns the statement that puts the
// values they had back.
std::string applyLocalSettings(Connection& conn,
                               const std::vector<std::pair<std::string, std::string>>& settings,
                               bool keepOld) {
    // Both statements are a single SELECT with one column per setting, so column i of the old
    // values belongs to settings[i]. One setting x with value 1 gives "SELECT set_config('x', '1',
    // true)" and "SELECT current_setting('x')".
    std::string set = "SELECT ";
    std::string read = "SELECT ";
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const std::string sep = i ? ", " : "";
        // The third argument, true, makes the setting local to the transaction: it ends with
        // COMMIT or ROLLBACK.
        set += sep + "set_config(" + sql::stringLiteral(settings[i].first) + ", " +
               sql::stringLiteral(settings[i].second) + ", true)";
        read += sep + "current_setting(" + sql::stringLiteral(settings[i].first) + ")";
    }
    std::string restore;
    if (keepOld) {
        // The old values have to be read before the new ones are set below.
        ResultPtr old = conn.queryPlain(read);
        restore = "SELECT ";
        for (std::size_t i = 0; i < settings.size(); ++i)
            restore += (i ? ", " : "") + std::string("set_config(") + sql::stringLiteral(settings[i].first) +
                       ", " + sql::stringLiteral(PQgetvalue(old.get(), 0, static_cast<int>(i))) + ", true)";
    }
    conn.execPlain(set);
    return restore;
}

} // namespace

// The common path of open, execSQL and applyUpdates. The callbacks supply value and type for each
// bind name, so the same code serves the query's parameters and a row's columns. With wantRows the
// result of the last statement replaces the fields and rows.
void Query::bindAndRun(const std::vector<std::string>& lines,
                       const std::function<const Value*(const std::string&)>& lookup,
                       const std::function<DataType(const std::string&)>& typeOf, bool wantRows) {
    Database& db = database();
    Connection& conn = db.connection();
    // The database name may lead to another database than last time; the query then leaves the old
    // one's register before it joins the new one's.
    if (m_db != &db) {
        if (m_db) m_db->unregisterQuery(this);
        m_db = &db;
    }
    db.registerQuery(this);
    const Translation& tr = conn.translate(joinLines(lines));
    // Several statements must succeed or fail together, and a transaction-local setting would be
    // gone before the next statement if each ran on its own. A single statement without settings
    // needs no transaction here, and one opened by the caller is never committed or rolled back by
    // this method.
    const bool wrap = (tr.statements.size() > 1 || !localSettings.empty()) && !conn.inTransaction();
    if (wrap) conn.execPlain("BEGIN");
    // The statements' own transaction ends with them: committed after the last, rolled back when one
    // fails (a failed rollback is dropped: the first error is the one that travels).
    bool ended = !wrap;
    const scoped::OnExit endWrap([&] {
        if (!ended) conn.execPlain("ROLLBACK");
    });
    try {
        // Inside the caller's transaction the previous values come back after the statements.
        std::string restore;
        if (!localSettings.empty()) restore = applyLocalSettings(conn, localSettings, !wrap);
        m_rowsAffected = 0;
        for (std::size_t s = 0; s < tr.statements.size(); ++s) {
            const PgStatement& st = tr.statements[s];
            std::vector<const Value*> values;
            std::vector<DataType> types;
            // Entry i of both lists belongs to $(i+1), so values and types are filled in the order
            // of st.params. A null pointer means that the lookup knows no such name.
            for (const std::string& n : st.params) {
                values.push_back(lookup(n));
                types.push_back(typeOf(n));
            }
            ResultPtr r = conn.exec(st, values, types);
            // The counts of a block's statements are added up: an UPDATE of 2 rows and a DELETE of
            // 3 give 5. The text is empty for commands that report no count.
            if (const char* n = PQcmdTuples(r.get()); n && *n) m_rowsAffected += std::stoll(n);
            if (wantRows && s + 1 == tr.statements.size()) {
                pg_result* res = r.get();
                const int nf = PQnfields(res), nr = PQntuples(res);
                m_fields.clear();
                m_resultNames.clear();
                for (int c = 0; c < nf; ++c) {
                    DataType t = typeOfOid(PQftype(res, c));
                    m_resultNames.push_back(oracleColumnName(PQfname(res, c), st.namesAsWritten));
                    m_fields.push_back(std::unique_ptr<Field>(new Field(*this, m_resultNames.back(), t, c)));
                }
                // Rows left by the last close are used again, so their value vectors keep their
                // memory. Each one is therefore cleared and reset before it is filled.
                std::vector<Row> rows = std::move(m_spare);
                m_spare.clear();
                rows.resize(static_cast<std::size_t>(nr));
                for (int i = 0; i < nr; ++i) {
                    Row& row = rows[static_cast<std::size_t>(i)];
                    row.old.clear();
                    row.status = UpdateStatus::Unmodified;
                    row.values.clear();
                    row.values.reserve(static_cast<std::size_t>(nf));
                    for (int c = 0; c < nf; ++c) {
                        const int len = PQgetlength(res, i, c);
                        // A null has length 0, but so has an empty string; the second test tells
                        // them apart and is needed only for that length.
                        if (len == 0 && PQgetisnull(res, i, c))
                            row.values.emplace_back();
                        else
                            row.values.push_back(
                                parseValue(PQgetvalue(res, i, c), len,
                                           m_fields[static_cast<std::size_t>(c)]->dataType()));
                    }
                }
                // The rows are put in place only after every cell has been read.
                m_rows = std::move(rows);
            }
        }
        // The text is empty unless the caller's transaction is in use; in a transaction of its
        // own, the COMMIT below ends the settings.
        if (!restore.empty()) conn.execPlain(restore);
        if (wrap) {
            conn.execPlain("COMMIT");
            // Set only after COMMIT has returned: if it throws, the guard above still sends
            // ROLLBACK.
            ended = true;
        }
    } catch (DatabaseError& e) {
        // The error gets the text as the program wrote it, before translation. A text already set
        // is kept, and the newlines added by joinLines are trimmed.
        if (e.statementAsWritten().empty()) {
            std::string written = joinLines(lines);
            while (!written.empty() && written.back() == '\n') written.pop_back();
            e.setStatementAsWritten(std::move(written));
        }
        throw;
    }
}

// The statement with the query's own parameters.
void Query::runWithParams(bool wantRows) {
    // A name without a parameter gives a null pointer, which differs from a parameter whose value
    // is null. The pointers refer into m_params, which must not be rebuilt while the statement
    // runs.
    auto lookup = [this](const std::string& n) -> const Value* {
        Param* p = findParam(n);
        return p ? &p->value() : nullptr;
    };
    auto typeOf = [this](const std::string& n) {
        Param* p = findParam(n);
        return p ? p->dataType() : DataType::Unknown;
    };
    bindAndRun(m_sql, lookup, typeOf, wantRows);
}

// Does nothing on an open query, so fresh data needs close first. The state changes only after the
// statement has succeeded; an error leaves the query inactive. An empty result has current row -1
// and is at both ends at once.
void Query::open() {
    if (active()) return;
    m_deleted.clear();
    runWithParams(true);
    m_state = DatasetState::Browse;
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    notifyReset();
    if (afterOpen) afterOpen(*this);
}

// Changes not yet applied are dropped without a question. The fields are destroyed, so pointers
// and references to them end here, while the SQL text and the parameters stay for the next open.
void Query::close() {
    if (!active()) return;
    m_state = DatasetState::Inactive;
    // The old rows are kept for their memory only; the next run with rows overwrites them.
    m_spare = std::move(m_rows);
    m_rows.clear();
    m_deleted.clear();
    m_fields.clear();
    m_current = -1;
    m_eof = m_bof = true;
    if (m_db) m_db->unregisterQuery(this);
    m_db = nullptr;
    notifyReset();
    if (afterClose) afterClose(*this);
}

void Query::execSQL() {
    runWithParams(false);
    // bindAndRun has registered the query with the database. A closed query holds no result to
    // look after, so it leaves again; an open one stays registered.
    if (m_db && !active()) {
        m_db->unregisterQuery(this);
        m_db = nullptr;
    }
}

void Query::checkActive(const char* what) const {
    if (!active())
        throw DatabaseError(std::string("Operação não permitida com o conjunto de dados fechado: ") + what);
}

void Query::setCurrent(int row) {
    // Leaving a row posts its pending edit first. If a handler throws during the post, the cursor
    // stays where it is.
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) post();
    m_current = row;
    notify([&](DatasetObserver* o) { o->currentChanged(*this, row); }, &m_currentPending);
    if (afterScroll) afterScroll(*this);
}

void Query::first() {
    checkActive("first");
    if (!m_rows.empty()) setCurrent(0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void Query::last() {
    checkActive("last");
    if (!m_rows.empty()) setCurrent(recordCount() - 1);
    m_eof = true;
    m_bof = m_rows.empty();
}

void Query::next() {
    checkActive("next");
    // The end is reached by a step beyond the last row, not by arriving on it. With 3 rows, next
    // from row 1 goes to row 2 with eof false; one more next stays on row 2 and sets eof, so a
    // loop until eof sees each row.
    if (m_current + 1 < recordCount()) {
        setCurrent(m_current + 1);
        m_bof = false;
    } else {
        if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) post();
        m_eof = true;
    }
}

void Query::prior() {
    checkActive("prior");
    if (m_current > 0) {
        setCurrent(m_current - 1);
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void Query::moveTo(int row) {
    checkActive("moveTo");
    if (row < 0 || row >= recordCount()) throw DatabaseError("Registro fora do intervalo.");
    setCurrent(row);
    // A jump clears both flags, even when it lands on the first or the last row.
    m_bof = m_eof = false;
}

bool Query::locate(const std::string& fieldName, const Value& v) {
    checkActive("locate");
    Field& f = fieldByName(fieldName);
    for (int i = 0; i < recordCount(); ++i) {
        const Value& cell = m_rows[static_cast<std::size_t>(i)].values[static_cast<std::size_t>(f.index())];
        // Null matches only null. Number columns compare by value, so the spelling of a number
        // does not decide; the others compare as text.
        bool match = cell.isNull()
                         ? v.isNull()
                         : (!v.isNull() && (cell.type() == DataType::Float || cell.type() == DataType::Integer
                                                ? sameValue(cell, v)
                                                : cell.asString() == v.asString()));
        if (match) {
            // Going through moveTo posts a pending edit, even if the match is the current row.
            // Without a match the cursor and the edit stay as they are.
            moveTo(i);
            return true;
        }
    }
    return false;
}

// If the result has several columns of the same name, the first one is found.
const Field* Query::findField(const std::string& name) const {
    for (const auto& f : m_fields)
        if (sameName(f->fieldName(), name)) return f.get();
    return nullptr;
}

Field* Query::findField(const std::string& name) {
    return const_cast<Field*>(std::as_const(*this).findField(name));
}

const Field& Query::fieldByName(const std::string& name) const {
    if (const Field* f = findField(name)) return *f;
    throw DatabaseError((objectName.empty() ? std::string("Query") : objectName) + ": campo '" + name +
                        "' não encontrado.");
}

Field& Query::fieldByName(const std::string& name) {
    return const_cast<Field&>(std::as_const(*this).fieldByName(name));
}

// Only cells that were written have an entry in old; for the others the present value is also the
// old one. An inserted row answers null for every column.
const Value& Query::Row::oldAt(int c) const {
    static const Value null;
    if (status == UpdateStatus::Inserted) return null;
    for (const auto& [k, v] : old)
        if (k == c) return v;
    return values[static_cast<std::size_t>(c)];
}

// Compares the values themselves, so a cell set from 5 to 7 and back to 5 does not count as a
// change although its entry is still in old.
bool Query::Row::changed() const {
    return std::any_of(old.begin(), old.end(), [this](const auto& p) {
        return !(values[static_cast<std::size_t>(p.first)] == p.second);
    });
}

void Query::Row::restore() {
    for (auto& [c, v] : old) values[static_cast<std::size_t>(c)] = std::move(v);
    old.clear();
}

const Value& Query::oldValueAt(int row, int col) const {
    return m_rows.at(static_cast<std::size_t>(row)).oldAt(col);
}

void Query::setValueAt(int row, int col, const Value& v) {
    // Moving to the other row posts whatever edit was open on the one being left.
    if (row != m_current) moveTo(row);
    m_fields.at(static_cast<std::size_t>(col))->setValue(v);
}

void Query::edit() {
    checkActive("edit");
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) return;
    if (!cachedUpdates && !requestLive)
        throw DatabaseError("Não é possível modificar um conjunto de dados somente leitura.");
    if (m_current < 0) throw DatabaseError("Não é possível editar um conjunto de dados vazio.");
    m_editUndo.prior.clear();
    // Remembers how many old values the row had before this edit. New entries are appended, so
    // cancel can cut the list back: with 1 entry before and 2 added, it shrinks from 3 to 1.
    m_editUndo.oldKept = m_rows[static_cast<std::size_t>(m_current)].old.size();
    m_state = DatasetState::Edit;
}

void Query::insert() {
    checkActive("insert");
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) post();
    if (!cachedUpdates && !requestLive)
        throw DatabaseError("Não é possível modificar um conjunto de dados somente leitura.");
    Row row;
    row.values.resize(m_fields.size());
    row.status = UpdateStatus::Inserted;
    // The new row goes in before the current one, which moves down by one; in an empty set it
    // becomes row 0.
    int at = m_current < 0 ? 0 : m_current;
    m_rows.insert(m_rows.begin() + at, std::move(row));
    m_current = at;
    m_insertedAt = at;
    m_state = DatasetState::Insert;
    m_eof = m_bof = false;
    notify([&](DatasetObserver* o) { o->rowInserted(*this, at); });
    if (afterInsert) afterInsert(*this);
}

void Query::post() {
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert) return;
    // The state is still Edit or Insert during the handler, so it can change fields, call cancel,
    // or throw to keep the row unposted.
    if (beforePost) beforePost(*this);
    if (m_state == DatasetState::Browse) return; // the handler cancelled
    // Taken only after the handler, which may have added or removed rows and so moved them in
    // memory.
    Row& row = m_rows[static_cast<std::size_t>(m_current)];
    // An edit that changed nothing leaves the row Unmodified, so applyUpdates sends no statement
    // for it. An inserted row keeps its status however often it is edited.
    if (m_state == DatasetState::Edit && row.status == UpdateStatus::Unmodified && row.changed())
        row.status = UpdateStatus::Modified;
    m_state = DatasetState::Browse;
    notifyRow(m_current);
    if (afterPost) afterPost(*this);
}

void Query::cancel() {
    if (m_state == DatasetState::Edit) {
        Row& row = m_rows[static_cast<std::size_t>(m_current)];
        // Puts back the values from before this edit only; changes posted earlier remain, and so
        // does the row's status.
        for (auto& [c, v] : m_editUndo.prior) row.values[static_cast<std::size_t>(c)] = std::move(v);
        row.old.resize(m_editUndo.oldKept);
        m_editUndo.prior.clear();
        m_state = DatasetState::Browse;
        notifyRow(m_current);
    } else if (m_state == DatasetState::Insert) {
        int at = m_current;
        m_rows.erase(m_rows.begin() + at);
        m_state = DatasetState::Browse;
        // The row after the removed one has taken its index; if there is none, the new last row
        // becomes current, or -1 when no rows are left.
        m_current = m_rows.empty() ? -1 : std::min(at, recordCount() - 1);
        notify([&](DatasetObserver* o) { o->rowRemoved(*this, at); });
    }
}

void Query::deleteRecord() {
    checkActive("delete");
    // A row still being inserted is simply withdrawn.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    // The open edit is undone first, so the row is deleted with its last posted values.
    if (m_state == DatasetState::Edit) cancel();
    if (m_current < 0) throw DatabaseError("Não é possível excluir de um conjunto de dados vazio.");
    if (!cachedUpdates && !requestLive)
        throw DatabaseError("Não é possível modificar um conjunto de dados somente leitura.");
    int at = m_current;
    Row row = std::move(m_rows[static_cast<std::size_t>(at)]);
    m_rows.erase(m_rows.begin() + at);
    // An inserted row that was never applied is unknown to the server and vanishes here. Others
    // are kept in m_deleted, since their values are needed for the delete statement and for
    // cancelUpdates.
    if (row.status != UpdateStatus::Inserted) {
        row.status = UpdateStatus::Deleted;
        m_deleted.push_back(std::move(row));
    }
    m_current = m_rows.empty() ? -1 : std::min(at, recordCount() - 1);
    m_eof = m_rows.empty();
    notify([&](DatasetObserver* o) { o->rowRemoved(*this, at); });
}

void Query::runUpdate(const std::vector<std::string>& lines, const Row& row) {
    bool blank = std::all_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find_first_not_of(" \t\r") == std::string::npos;
    });
    // An empty statement means that this kind of change is not written at all.
    if (blank) return;
    auto column = [this](const std::string& n, bool& isOld) -> int {
        std::string name = n;
        isOld = false;
        // ":OLD_ID" stands for the value column ID had before the changes, which lets a WHERE
        // clause find a row whose key was edited. A real column named OLD_ID takes precedence.
        if (name.size() > 4 && sameName(name.substr(0, 4), "OLD_") && !findField(name)) {
            name = name.substr(4);
            isOld = true;
        }
        Field* f = findField(name);
        return f ? f->index() : -1;
    };
    auto lookup = [&](const std::string& n) -> const Value* {
        bool isOld;
        int c = column(n, isOld);
        if (c < 0) return nullptr;
        return isOld ? &row.oldAt(c) : &row.values[static_cast<std::size_t>(c)];
    };
    auto typeOf = [&](const std::string& n) {
        bool isOld;
        int c = column(n, isOld);
        return c < 0 ? DataType::Unknown : m_fields[static_cast<std::size_t>(c)]->dataType();
    };
    bindAndRun(lines, lookup, typeOf, false);
}

// Each row's statement runs on its own through bindAndRun. A caller who wants all of them to stand
// or fall together has to open a transaction around this call.
void Query::applyUpdates() {
    checkActive("applyUpdates");
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) post();
    if (!updateObject) throw DatabaseError("Não há objeto de atualização para aplicar as alterações.");
    // Deletions go first, so a new row may take over the key of a deleted one.
    for (const Row& r : m_deleted) runUpdate(updateObject->deleteSQL, r);
    for (const Row& r : m_rows) {
        if (r.status == UpdateStatus::Modified)
            runUpdate(updateObject->modifySQL, r);
        else if (r.status == UpdateStatus::Inserted)
            runUpdate(updateObject->insertSQL, r);
    }
    // Reached only when no statement threw. After an error all marks stay, so another call sends
    // every change again, including those that had already run.
    commitUpdates();
}

// Only forgets the marks and old values in memory, making the present values the new starting
// point; it sends nothing to the server.
void Query::commitUpdates() {
    m_deleted.clear();
    for (Row& r : m_rows) {
        r.status = UpdateStatus::Unmodified;
        r.old.clear();
    }
}

// Returns to the values last fetched or applied: inserted rows go, changed cells get their old
// values back. Deleted rows return at the end of the list, not in their former places.
void Query::cancelUpdates() {
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) cancel();
    std::vector<Row> kept;
    for (Row& r : m_rows) {
        if (r.status == UpdateStatus::Inserted) continue;
        r.restore();
        r.status = UpdateStatus::Unmodified;
        kept.push_back(std::move(r));
    }
    for (Row& r : m_deleted) {
        r.restore();
        r.status = UpdateStatus::Unmodified;
        kept.push_back(std::move(r));
    }
    m_rows = std::move(kept);
    m_deleted.clear();
    m_current = m_rows.empty() ? -1 : 0;
    notifyReset();
}

// A row gets its Modified status in post, so an edit still open on an unmodified row does not
// count yet; an inserted row counts at once.
bool Query::updatesPending() const {
    return !m_deleted.empty() || std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) {
        return r.status != UpdateStatus::Unmodified;
    });
}

UpdateStatus Query::updateStatus() const {
    if (m_current < 0) return UpdateStatus::Unmodified;
    return m_rows[static_cast<std::size_t>(m_current)].status;
}

void Query::addObserver(DatasetObserver* o) {
    m_observers.push_back(o);
}
void Query::removeObserver(DatasetObserver* o) {
    std::erase(m_observers, o);
}

// While the controls are disabled a notification is only remembered: a changed value or a moved
// current row as such (views then refresh those), anything else as a reset.
template <typename F> void Query::notify(F f, bool* pending) {
    // Without a flag of its own, an event such as an inserted or removed row is remembered as a
    // reset, because the views must then read everything again.
    if (m_disableCount > 0) {
        *(pending ? pending : &m_resetPending) = true;
        return;
    }
    // Works on a copy, so an observer may add or remove observers during its call.
    auto observers = m_observers;
    for (DatasetObserver* o : observers) f(o);
}

void Query::notifyReset() {
    notify([&](DatasetObserver* o) { o->datasetReset(*this); });
}

void Query::notifyRow(int row) {
    notify([&](DatasetObserver* o) { o->rowChanged(*this, row); }, &m_valuesPending);
}

void Query::enableControls() {
    if (m_disableCount == 0) return;
    // Calls to disable and enable nest: only the last enable delivers what was held back.
    if (--m_disableCount > 0) return;
    // The flags are cleared before anyone is told, so an observer that disables the controls again
    // starts with none set.
    const bool reset = std::exchange(m_resetPending, false);
    const bool values = std::exchange(m_valuesPending, false);
    const bool current = std::exchange(m_currentPending, false);
    // A reset makes the views read everything again, so the two smaller notices are left out.
    if (reset) {
        notifyReset();
        return;
    }
    // However many rows changed in the meantime, one notice covers them all, and the current row
    // is reported as it is now.
    if (values) notify([&](DatasetObserver* o) { o->valuesChanged(*this); });
    if (current) notify([&](DatasetObserver* o) { o->currentChanged(*this, m_current); });
}

} // namespace dataaccess
