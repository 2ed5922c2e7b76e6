/*
 * Keeps a grid's bands and columns in creation order and answers an exporter's questions about
 * them with no view present. A dataset model wraps the query and a grid model built on it holds
 * grouping and summaries. Changes to summaries or footer mode go to the grid model first, then
 * structureChanged gives it the columns again in band order. The export methods read from that
 * model, so they see the columns as last passed on.
 */
#include "grid/table.h"

namespace grid {

Table::Table(QObject* parent) : QObject(parent) {
    m_dataset = new DatasetModel(this);
    m_model = new GridModel(m_dataset, nullptr, this);
}

Table::~Table() {
    // Stop watching the query before the models go.
    m_dataset->setQuery(nullptr);
}

GridBand* Table::createBand(const QString& name, const QString& caption, int width) {
    // The size before the push is the band's index: the first gets 0, the second 1.
    auto* b = new GridBand(this, this, name, static_cast<int>(m_bands.size()));
    b->caption = caption;
    m_bands.push_back(b);
    if (width > 0) b->setWidth(width);
    return b;
}

std::vector<GridColumn*> Table::createColumns(const std::vector<ColumnRow>& rows, const QString& prefix,
                                              const std::vector<GridBand*>& bands) {
    return columnsFromRows(
        rows, prefix, bands, [this](const QString& name, const QString& field, const QString& caption) {
            auto* col = new GridColumn(this, this, name, static_cast<int>(m_columns.size()));
            // A row with no caption shows its field name as heading.
            col->caption = caption.isEmpty() ? field : caption;
            m_columns.push_back(col);
            col->setFieldName(field);
            return col;
        });
}

GridColumn* Table::column(const QString& name) const {
    return columnNamed(m_columns, name);
}

SummaryItem& Table::addGroupSummary(GridColumn* column, SummaryKind kind, const QString& format,
                                    GridColumn* groupedBy, const QString& fieldName) {
    SummaryItem& item = m_model->addGroupSummary(column, kind, format, groupedBy, fieldName);
    structureChanged();
    return item;
}

SummaryItem& Table::addFooterSummary(GridColumn* column, SummaryKind kind, const QString& format,
                                     const QString& fieldName) {
    SummaryItem& item = m_model->addFooterSummary(column, kind, format, fieldName);
    structureChanged();
    return item;
}

void Table::setGroupFooterMode(GroupFooterMode mode) {
    // Setting the mode already in force skips the rebuild of the column list.
    if (mode == m_model->groupFooterMode()) return;
    m_model->setGroupFooterMode(mode);
    structureChanged();
}

void Table::structureChanged() {
    m_model->setColumns(columnsByBand(m_bands, m_columns));
}

std::vector<GridColumn*> Table::exportColumns() const {
    std::vector<GridColumn*> out;
    for (GridColumn* c : m_model->columns())
        if (columnShown(c)) out.push_back(c);
    return out;
}

int Table::exportWidth(GridColumn* column) const {
    // A column with no positive width exports as 80.
    return column->width() > 0 ? column->width() : 80;
}

CellHint Table::exportHint(int record, GridColumn* column) const {
    // Without a handler the default hint is returned and the cell's value is not fetched.
    CellHint h;
    if (column && column->onGetCellHint)
        column->onGetCellHint(*column, record, m_model->value(record, column), h);
    return h;
}

int Table::exportFocusedRecord() const {
    const dataaccess::Query* q = m_dataset->query();
    // -1 stands for no focused record, given when there is no query or it is not active.
    return q && q->active() ? q->recNo() : -1;
}

} // namespace grid
