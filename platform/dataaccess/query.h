#pragma once
// Query objects: an Oracle-dialect statement held as lines, named parameters, a client-side row
// buffer with navigation and typed fields, edit states, cached updates applied through an update
// object, dataset events and notifications to views.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/scoped.h"
#include "dataaccess/database.h"
#include "dataaccess/value.h"

namespace dataaccess {

class Query;

class Param {
  public:
    explicit Param(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    DataType dataType() const { return m_type; }
    const Value& value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }

    void setAsFloat(double v) { set(DataType::Float, v); }
    void setAsInteger(std::int64_t v) { set(DataType::Integer, v); }
    void setAsString(std::string v) { set(DataType::String, std::move(v)); }
    void setAsDateTime(DateTime v) { set(DataType::DateTime, v); }
    // A value of its own type (a null keeps the declared type, or none).
    void setValue(const Value& v);
    void clear(DataType type = DataType::Unknown) { set(type, Value()); }

  private:
    void set(DataType t, Value v) {
        m_type = t;
        m_value = std::move(v);
    }
    std::string m_name;
    DataType m_type = DataType::Unknown;
    Value m_value;
};

// A column of the current row of a query; reads and writes go to the row buffer.
class Field {
  public:
    const std::string& fieldName() const { return m_name; }
    DataType dataType() const { return m_type; }
    int index() const { return m_index; }
    std::string displayFormat;
    std::string displayLabel;
    bool visible = true;
    bool readOnly = false;

    const Value& value() const;
    bool isNull() const { return value().isNull(); }
    double asFloat() const { return value().asFloat(); }
    std::int64_t asInteger() const { return value().asInteger(); }
    std::string asString() const { return value().asString(); }
    DateTime asDateTime() const { return value().asDateTime(); }
    // Text as the screens show it: numbers in the display format, dates in the short format.
    std::string displayText() const;
    const Value& oldValue() const;

    // Writing puts the query into edit state when it is browsing.
    void setValue(const Value& v);
    void setAsFloat(double v) { setValue(Value(v)); }
    void setAsString(const std::string& v) { setValue(Value(v)); }
    void setAsDateTime(DateTime v) { setValue(Value(v)); }
    void clear() { setValue(Value()); }

  private:
    friend class Query;
    Field(Query& q, std::string name, DataType t, int index)
        : m_query(q), m_name(std::move(name)), m_type(t), m_index(index) {}
    Query& m_query;
    std::string m_name;
    DataType m_type;
    int m_index;
};

// Modify, insert and delete statements of cached updates. Their parameters are field names, or
// "OLD_" + a field name for the value the row had when it was read. An empty statement makes that
// kind of change stay in memory.
class UpdateSQL {
  public:
    std::vector<std::string> modifySQL, insertSQL, deleteSQL;
    void setModifySQL(const std::string& text);
    void setInsertSQL(const std::string& text);
    void setDeleteSQL(const std::string& text);
};

// Views (grids) watching a query.
class DatasetObserver {
  public:
    virtual ~DatasetObserver() = default;
    virtual void datasetReset(Query&) {}            // opened, closed, reloaded
    virtual void rowChanged(Query&, int /*row*/) {} // a value of a row changed
    // Values of any rows changed while the controls were disabled (no row came or went).
    virtual void valuesChanged(Query& q) { datasetReset(q); }
    virtual void rowInserted(Query&, int /*row*/) {}
    virtual void rowRemoved(Query&, int /*row*/) {}
    virtual void currentChanged(Query&, int /*row*/) {}
    // The query is being destroyed: drop every pointer to it (no member of it may be used now).
    virtual void queryDestroyed(Query&) {}
};

enum class DatasetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

class Query {
  public:
    explicit Query(std::string databaseName = "Data_Base");
    virtual ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    std::string objectName;

    // --- statement ---
    const std::vector<std::string>& sql() const { return m_sql; }
    std::string sqlText() const; // lines joined with '\n', one after the last
    void setSql(std::vector<std::string> lines);
    void setSqlText(const std::string& text);
    void addLine(const std::string& line);
    void clearSql() { setSql({}); }

    // --- parameters: one per distinct name in the statement, names without regard to case ---
    std::vector<Param>& params() { return m_params; }
    Param& paramByName(const std::string& name);
    Param* findParam(const std::string& name);

    // --- database ---
    const std::string& databaseName() const { return m_databaseName; }
    void setDatabaseName(const std::string& name);
    Database& database() const; // resolved through the default session's aliases

    // --- open / close / execute ---
    void open();
    void close();
    void execSQL();
    bool active() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }
    std::int64_t rowsAffected() const { return m_rowsAffected; }

    // --- buffer and navigation ---
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int recNo() const { return m_current; } // 0-based; -1 when empty
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool locate(const std::string& fieldName, const Value& v);

    // --- fields ---
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field& field(int i) { return *m_fields.at(i); }
    const Field& field(int i) const { return *m_fields.at(i); }
    Field& fieldByName(const std::string& name);
    const Field& fieldByName(const std::string& name) const;
    Field* findField(const std::string& name);
    const Field* findField(const std::string& name) const;
    const Value& valueAt(int row, int col) const { return m_rows.at(row).values.at(col); }
    // The value as read, before any edit of the row.
    const Value& oldValueAt(int row, int col) const;
    // Writes a cell of any row, as a grid editor does (the row becomes current and is posted).
    void setValueAt(int row, int col, const Value& v);

    // --- editing ---
    void edit();
    void insert();
    void append() { insert(); }
    void post();
    void cancel();
    void deleteRecord();
    bool cachedUpdates = false;
    UpdateSQL* updateObject = nullptr;
    bool requestLive = false; // without cached updates a query result is read-only
    // Server settings (name, value) for this query's own statements only: set for their
    // transaction (one of its own when none is open) and put back after them.
    std::vector<std::pair<std::string, std::string>> localSettings;
    void applyUpdates();
    void commitUpdates();
    void cancelUpdates();
    bool updatesPending() const;
    UpdateStatus updateStatus() const;

    // --- events ---
    std::function<void(Query&)> afterOpen, beforePost, afterPost, afterInsert, afterClose, afterScroll;

    // --- views ---
    void addObserver(DatasetObserver* o);
    void removeObserver(DatasetObserver* o);
    void disableControls() { ++m_disableCount; }
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    void databaseGone() {
        m_db = nullptr;
        m_state = DatasetState::Inactive;
        m_rows.clear();
        m_spare.clear();
    }

  private:
    friend class Field;
    struct Row {
        std::vector<Value> values;
        // The cells changed since the row was read, with their value as read (for OLD_ parameters
        // and cancelUpdates). Only changed cells are kept, so writing a cell copies one value.
        std::vector<std::pair<int, Value>> old;
        UpdateStatus status = UpdateStatus::Unmodified;
        const Value& oldAt(int c) const;
        bool changed() const;
        void restore();
    };
    // The first value each cell had in the edit under way, for cancel.
    struct EditUndo {
        std::vector<std::pair<int, Value>> prior;
        std::size_t oldKept = 0;
    };

    void rebuildParams();
    void bindAndRun(const std::vector<std::string>& oracleLines,
                    const std::function<const Value*(const std::string&)>& lookup,
                    const std::function<DataType(const std::string&)>& typeOf, bool wantRows);
    void runUpdate(const std::vector<std::string>& lines, const Row& row);
    void runWithParams(bool wantRows);
    void requireBrowse(const char* what);
    void setCurrent(int row);
    void notifyReset();
    void notifyRow(int row);
    template <typename F> void notify(F f, bool* pending = nullptr);
    void checkActive(const char* what) const;
    Field& fieldAtCurrent(int col);

    std::string m_databaseName;
    Database* m_db = nullptr;
    std::vector<std::string> m_sql;
    std::vector<Param> m_params;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<Row> m_rows;
    // The rows of the last result, kept by close() for the next open to fill in place: a search
    // reopened over tens of thousands of rows would otherwise give their memory back to the system
    // and fault it in again, page by page, which costs more than reading the values.
    std::vector<Row> m_spare;
    std::vector<Row> m_deleted;
    EditUndo m_editUndo;
    int m_current = -1;
    int m_insertedAt = -1;
    bool m_eof = true, m_bof = true;
    DatasetState m_state = DatasetState::Inactive;
    std::int64_t m_rowsAffected = 0;
    int m_disableCount = 0;
    bool m_resetPending = false;
    bool m_valuesPending = false; // only values changed while disabled
    bool m_currentPending = false;
    std::vector<DatasetObserver*> m_observers;
    std::vector<std::string> m_resultNames;
};

// The display of a query's controls suspended for a scope.
using DisabledControls = scoped::Pair<Query, &Query::disableControls, &Query::enableControls>;

} // namespace dataaccess
