/*
 * Supplies the fallbacks for a field with no format or declared type, and holds a table of typed
 * values in memory. Rows enter through setRows or appendRow, which fit them to the field list, so
 * a checked record and field can then index the storage directly. Row and cell changes are
 * announced through the Qt model signals, and views read back through data, which builds its text
 * from value and displayFormat.
 */
#include "grid/row_source.h"

namespace grid {

std::string RowSource::displayFormat(int) const {
    return {};
}

dataaccess::DataType RowSource::fieldType(int) const {
    return dataaccess::DataType::Unknown;
}

// Sized from m_fields because the parameter has already been moved from; this relies on m_fields
// being declared before m_formats.
MemoryRows::MemoryRows(QStringList fields, QObject* parent)
    : RowSource(parent), m_fields(std::move(fields)), m_formats(static_cast<std::size_t>(m_fields.size())) {}

void MemoryRows::setRows(std::vector<std::vector<dataaccess::Value>> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // Short rows gain default values and long ones lose their tail: with three fields, rows of two
    // and of five cells both end with three.
    for (auto& r : m_rows) r.resize(static_cast<std::size_t>(m_fields.size()));
    endResetModel();
}

void MemoryRows::appendRow(std::vector<dataaccess::Value> row) {
    const int at = rowCount();
    beginInsertRows({}, at, at);
    row.resize(static_cast<std::size_t>(m_fields.size()));
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void MemoryRows::removeRow(int record) {
    if (record < 0 || record >= rowCount()) return;
    beginRemoveRows({}, record, record);
    m_rows.erase(m_rows.begin() + record);
    endRemoveRows();
}

void MemoryRows::setDisplayFormat(int field, std::string format) {
    if (field >= 0 && field < m_fields.size()) m_formats[static_cast<std::size_t>(field)] = std::move(format);
}

int MemoryRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MemoryRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant MemoryRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const dataaccess::Value& v = value(index.row(), index.column());
    // The typed value goes out before the null test, so this role delivers nulls too, while a null
    // displays as an empty cell.
    if (role == ValueRole) return QVariant::fromValue(v);
    if (role != Qt::DisplayRole || v.isNull()) return {};
    return QString::fromStdString(
        dataaccess::formatValue(v, displayFormat(index.column()), dataaccess::DateDefault::ShortDate));
}

QVariant MemoryRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return {};
    return m_fields[section];
}

int MemoryRows::fieldIndex(const QString& name) const {
    if (name.isEmpty()) return -1;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const dataaccess::Value& MemoryRows::value(int record, int field) const {
    // Static because a reference is returned; a reference to a stored cell, by contrast, lasts
    // only until the rows change.
    static const dataaccess::Value null;
    if (record < 0 || record >= rowCount() || field < 0 || field >= m_fields.size()) return null;
    return m_rows[static_cast<std::size_t>(record)][static_cast<std::size_t>(field)];
}

// The post flag is ignored: the cell is written at once either way.
void MemoryRows::setValue(int record, int field, const dataaccess::Value& v, bool) {
    if (record < 0 || record >= rowCount() || field < 0 || field >= m_fields.size()) return;
    m_rows[static_cast<std::size_t>(record)][static_cast<std::size_t>(field)] = v;
    emit dataChanged(index(record, field), index(record, field));
}

std::string MemoryRows::displayFormat(int field) const {
    return field >= 0 && field < m_fields.size() ? m_formats[static_cast<std::size_t>(field)] : std::string();
}

} // namespace grid
