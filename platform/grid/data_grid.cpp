/*
 * Shows a query as a read-only table whose selection drives the query. The constructor installs
 * one DatasetModel for the grid's lifetime, and setQuery only swaps the query inside it. Rows,
 * columns and cell texts come from that model, while a change of the current cell goes straight to
 * the query as a record move.
 */
#include "grid/data_grid.h"

#include <QHeaderView>

namespace grid {

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_model(new DatasetModel(this)) {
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
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    // The grid's current row is the query's current record.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        // A model without rows gives an invalid index, and a row that already matches recNo needs
        // no move, so neither reaches moveTo.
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
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (m_model->rowCount() == 0) return;
    setCurrentIndex(m_model->index(row, column));
}

void DataGrid::setFieldVisible(const QString& fieldName, bool visible) {
    // Without a query the model reports zero columns, so the loop body never dereferences a null
    // query. The loop runs on after a match, so duplicate names are all switched.
    for (int c = 0; c < fieldCount(); ++c)
        if (QString::fromStdString(query()->field(c).fieldName()).compare(fieldName, Qt::CaseInsensitive) ==
            0)
            setColumnHidden(c, !visible);
}

} // namespace grid
