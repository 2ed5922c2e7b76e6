/*
 * Shows a query's records in a read-only Qt table and keeps the two in step. The model observes
 * the query and turns its notifications into model signals, reading values from the query on
 * demand instead of holding a copy. In the other direction, a change of the grid's current row
 * moves the query to that record. Without an active query the table is empty, and the remaining
 * code relies on that.
 */
#include "ui/data_grid.h"

#include <QHeaderView>

namespace ui {

QueryTableModel::QueryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QueryTableModel::~QueryTableModel() {
    if (m_query) m_query->removeObserver(this);
}

// The observer registration moves with the pointer: the old query is left before the new one is
// joined, all inside one model reset so that views drop their old indexes. Null detaches the grid.
void QueryTableModel::setQuery(dataaccess::Query* query) {
    beginResetModel();
    if (m_query) m_query->removeObserver(this);
    m_query = query;
    if (m_query) m_query->addObserver(this);
    endResetModel();
}

// Forgets the pointer without removeObserver, since the query is already going away; the
// destructor then has nothing left to unregister from.
void QueryTableModel::queryDestroyed(dataaccess::Query&) {
    beginResetModel();
    m_query = nullptr;
    endResetModel();
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() || !m_query || !m_query->active() ? 0 : m_query->recordCount();
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_query || !m_query->active() ? 0 : m_query->fieldCount();
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_query || !m_query->active()) return {};
    const dataaccess::Value& v = m_query->valueAt(index.row(), index.column());
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(
            dataaccess::formatValue(v, m_query->field(index.column()).displayFormat));
    }
    if (role == Qt::TextAlignmentRole) {
        const auto type = m_query->field(index.column()).dataType();
        const bool number = type == dataaccess::DataType::Float || type == dataaccess::DataType::Integer;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_query || !m_query->active())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) return QString();
    const dataaccess::Field& f = m_query->field(section);
    return QString::fromStdString(f.displayLabel.empty() ? f.fieldName() : f.displayLabel);
}

void QueryTableModel::datasetReset(dataaccess::Query&) {
    beginResetModel();
    endResetModel();
}

void QueryTableModel::rowChanged(dataaccess::Query&, int row) {
    // The range check comes first because index() gives an invalid index for a row outside the
    // table.
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Insertions and removals arrive after no begin call of the model, so both are reported as a full
// reset, which also clears the view's current cell.
void QueryTableModel::rowInserted(dataaccess::Query&, int) {
    datasetReset(*m_query);
}
void QueryTableModel::rowRemoved(dataaccess::Query&, int) {
    datasetReset(*m_query);
}

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_model(new QueryTableModel(this)) {
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The selection model used below is created by setModel, so the connection has to come after
    // it.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    // The grid's current row is the query's current record.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        // Skipping the row the query already stands on avoids a needless move.
        if (query() && query()->active() && cur.isValid() && cur.row() != query()->recNo())
            query()->moveTo(cur.row());
    });
}

void DataGrid::setQuery(dataaccess::Query* q) {
    m_model->setQuery(q);
}

int DataGrid::fieldCount() const {
    return m_model->columnCount();
}

int DataGrid::selectedIndex() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void DataGrid::setSelectedIndex(int column) {
    // With no current cell the first row is taken, and through the connection made in the
    // constructor the query moves there too.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (m_model->rowCount() == 0) return;
    setCurrentIndex(m_model->index(row, column));
}

void DataGrid::setFieldVisible(const QString& fieldName, bool visible) {
    // fieldCount() is 0 without an active query, so the loop body never meets a null query().
    for (int c = 0; c < fieldCount(); ++c)
        if (QString::fromStdString(query()->field(c).fieldName()).compare(fieldName, Qt::CaseInsensitive) ==
            0)
            setColumnHidden(c, !visible);
}

} // namespace ui
