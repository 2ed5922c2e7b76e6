/*
 * Presents a query's records to Qt views and turns the query's notifications into model signals.
 * Row and column counts are cached, and views are answered from the cache, so the counts change
 * only inside a begin/end pair. Cell values are not copied but read from the query on demand.
 * Edits go through setValue into the query's buffer. While suspended, data notifications only set
 * the stale flag, and the last resume replaces them all with a single reset.
 */
#include "grid/dataset_model.h"

namespace grid {

DatasetModel::DatasetModel(QObject* parent) : RowSource(parent) {}

DatasetModel::~DatasetModel() {
    if (m_query) m_query->removeObserver(this);
}

void DatasetModel::setQuery(dataaccess::Query* query) {
    if (query == m_query) return;
    // Unregister from the old query before the pointer is overwritten; otherwise it would keep
    // notifying a model that no longer shows it. Setting the same query again returns above, so
    // this model is not registered twice.
    if (m_query) m_query->removeObserver(this);
    m_query = query;
    if (m_query) m_query->addObserver(this);
    reset();
}

// Rereads both counts from the query, taking a missing or closed query as zero rows and columns.
// Clearing the stale flag here keeps a later resume from resetting a second time for changes
// already picked up.
void DatasetModel::reset() {
    beginResetModel();
    bool open = m_query && m_query->active();
    m_rows = open ? m_query->recordCount() : 0;
    m_columns = open ? m_query->fieldCount() : 0;
    m_stale = false;
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}
int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

const dataaccess::Value& DatasetModel::value(int record, int field) const {
    // The method returns a reference, so the null answer needs storage that outlives the call. Any
    // record or field outside the cached counts gets this shared null.
    static const dataaccess::Value null;
    if (!m_query || record < 0 || record >= m_rows || field < 0 || field >= m_columns) return null;
    return m_query->valueAt(record, field);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const dataaccess::Value& v = value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (v.isNull()) return {};
        // Edit and display share one text. ShortDate means that a date-time without a date pattern
        // shows its date alone, without the time.
        return QString::fromStdString(
            dataaccess::formatValue(v, displayFormat(index.column()), dataaccess::DateDefault::ShortDate));
    }
    case ValueRole:
        return QVariant::fromValue(v);
    case Qt::TextAlignmentRole: {
        const dataaccess::DataType type = fieldType(index.column());
        const bool number = type == dataaccess::DataType::Float || type == dataaccess::DataType::Integer;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !m_query) return false;
    dataaccess::Value v;
    // ValueRole carries a typed value unchanged, while EditRole passes text on as a string value
    // and a null variant as a database null. Other roles are refused before anything is written.
    if (role == ValueRole)
        v = value.value<dataaccess::Value>();
    else if (role == Qt::EditRole)
        v = value.isNull() ? dataaccess::Value() : dataaccess::Value(value.toString().toStdString());
    else
        return false;
    // Posts at once, so each cell edited through Qt's interface is its own posted change. Callers
    // that want to collect several cells use setValue with post false.
    setValue(index.row(), index.column(), v, true);
    return true;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_query) return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns) {
        const dataaccess::Field& f = m_query->field(section);
        return QString::fromStdString(f.displayLabel.empty() ? f.fieldName() : f.displayLabel);
    }
    // Rows have a marker column, not numbers.
    return orientation == Qt::Vertical ? QVariant(QString()) : QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_query->field(index.column()).readOnly) f |= Qt::ItemIsEditable;
    return f;
}

int DatasetModel::fieldIndex(const QString& name) const {
    // A closed query gives -1 even for a name it might know, in step with the zero columns that
    // reset reports for it.
    if (!m_query || !m_query->active() || name.isEmpty()) return -1;
    dataaccess::Field* f = m_query->findField(name.toStdString());
    return f ? f->index() : -1;
}

std::string DatasetModel::displayFormat(int field) const {
    if (!m_query || field < 0 || field >= m_columns) return {};
    return m_query->field(field).displayFormat;
}

dataaccess::DataType DatasetModel::fieldType(int field) const {
    if (!m_query || field < 0 || field >= m_columns) return dataaccess::DataType::Unknown;
    return m_query->field(field).dataType();
}

void DatasetModel::setValue(int record, int field, const dataaccess::Value& v, bool post) {
    if (!m_query) return;
    m_query->setValueAt(record, field, v);
    if (post) m_query->post();
}

void DatasetModel::suspend() {
    ++m_suspend;
}

void DatasetModel::resume() {
    if (m_suspend == 0) return;
    // Suspensions nest: after two suspends the first resume only lowers the count to 1, and the
    // second resets if something was marked stale. An unmatched resume returns above and cannot
    // push the count below zero.
    if (--m_suspend == 0 && m_stale) reset();
}

void DatasetModel::queryDestroyed(dataaccess::Query&) {
    // Drop the pointer first, so that reset sees no query and does not call into one being
    // destroyed. This runs even while suspended, because waiting for resume would leave a dangling
    // pointer.
    m_query = nullptr;
    reset();
}

void DatasetModel::datasetReset(dataaccess::Query&) {
    if (m_suspend > 0)
        m_stale = true;
    else
        reset();
}

void DatasetModel::rowChanged(dataaccess::Query&, int row) {
    if (m_suspend > 0) {
        m_stale = true;
        return;
    }
    if (row < 0 || row >= m_rows) return;
    emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

// Many rows written with the controls disabled: one change over every cell, no reset (the view
// keeps its open groups, focus and scroll position).
void DatasetModel::valuesChanged(dataaccess::Query&) {
    if (m_suspend > 0) {
        m_stale = true;
        return;
    }
    // The cell-wide signal below is valid only if the row count still matches. With 10 cached rows
    // and 12 in the query, views would never learn of the last two, so a full reset is made
    // instead.
    if (!m_query || m_rows != (m_query->active() ? m_query->recordCount() : 0)) {
        reset();
        return;
    }
    if (m_rows > 0 && m_columns > 0) emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

void DatasetModel::rowInserted(dataaccess::Query&, int row) {
    if (m_suspend > 0) {
        m_stale = true;
        return;
    }
    // Qt requires the count to change between the begin and end calls. The cached count moves by
    // exactly the one row announced, which lets views keep their state instead of starting over.
    beginInsertRows({}, row, row);
    ++m_rows;
    endInsertRows();
}

void DatasetModel::rowRemoved(dataaccess::Query&, int row) {
    if (m_suspend > 0) {
        m_stale = true;
        return;
    }
    beginRemoveRows({}, row, row);
    --m_rows;
    endRemoveRows();
}

void DatasetModel::currentChanged(dataaccess::Query&, int row) {
    if (m_suspend == 0) emit currentRecordChanged(row);
}

} // namespace grid
