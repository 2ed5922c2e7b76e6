#pragma once
// What a grid model shows: records of named fields with typed values. DatasetModel serves a
// query's buffer; MemoryRows holds rows of its own (exports, tests, lists built on the client).
// Both are flat Qt models and announce their changes with the usual signals.

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "dataaccess/value.h"

namespace grid {

class RowSource : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The dataaccess::Value of a cell (data and setData).
    static constexpr int ValueRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // Field index by name (case ignored), -1 when there is no such field.
    virtual int fieldIndex(const QString& name) const = 0;
    // A null value outside the rows or fields.
    virtual const dataaccess::Value& value(int record, int field) const = 0;
    // Writes a cell; with post the edit is committed at once. Refusals raise.
    virtual void setValue(int record, int field, const dataaccess::Value& v, bool post) = 0;
    // The field's own display format ("" when it has none).
    virtual std::string displayFormat(int field) const;
    // The field's declared type (Unknown when only the values say it).
    virtual dataaccess::DataType fieldType(int field) const;
    // Whether cells can be written at all now (a closed query cannot).
    virtual bool writable() const { return true; }
};

class MemoryRows : public RowSource {
    Q_OBJECT
  public:
    explicit MemoryRows(QStringList fields, QObject* parent = nullptr);

    // Replaces every row (a model reset).
    void setRows(std::vector<std::vector<dataaccess::Value>> rows);
    void appendRow(std::vector<dataaccess::Value> row);
    void removeRow(int record);
    void setDisplayFormat(int field, std::string format);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int fieldIndex(const QString& name) const override;
    const dataaccess::Value& value(int record, int field) const override;
    void setValue(int record, int field, const dataaccess::Value& v, bool post) override;
    std::string displayFormat(int field) const override;

  private:
    QStringList m_fields;
    std::vector<std::string> m_formats;
    std::vector<std::vector<dataaccess::Value>> m_rows;
};

} // namespace grid
