#pragma once
// A grid's columns, bands, grouping and summaries over a query, without a view: what a program
// that writes a grid's spreadsheet with no screen builds in the view's place. Every group is open,
// every column has its designed width.

#include <QObject>
#include <vector>

#include "grid/dataset_model.h"
#include "grid/grid_column.h"
#include "grid/grid_export.h"
#include "grid/grid_model.h"

namespace grid {

class Table : public QObject, public ColumnHost, public ExportView {
    Q_OBJECT
  public:
    // Design the columns and the grouping first, then set the query: one grouping of its rows.
    explicit Table(QObject* parent = nullptr);
    ~Table() override;
    void setQuery(dataaccess::Query* query) { m_dataset->setQuery(query); }

    GridBand* createBand(const QString& name, const QString& caption = {}, int width = 0);
    std::vector<GridColumn*> createColumns(const std::vector<ColumnRow>& rows, const QString& prefix = {},
                                           const std::vector<GridBand*>& bands = {});
    GridColumn* column(const QString& name) const;
    const std::vector<GridColumn*>& columns() const { return m_columns; }

    SummaryItem& addGroupSummary(GridColumn* column, SummaryKind kind, const QString& format = {},
                                 GridColumn* groupedBy = nullptr, const QString& fieldName = {});
    SummaryItem& addFooterSummary(GridColumn* column, SummaryKind kind, const QString& format = {},
                                  const QString& fieldName = {});
    void setFooterVisible(bool visible) { m_footerVisible = visible; }
    void setGroupFooterMode(GroupFooterMode mode);
    GridModel& model() { return *m_model; }

    void structureChanged() override;
    void groupingChanged() override { structureChanged(); }

    GridModel& exportModel() override { return *m_model; }
    std::vector<GridColumn*> exportColumns() const override;
    int exportWidth(GridColumn* column) const override;
    CellHint exportHint(int record, GridColumn* column) const override;
    bool exportExpanded(const GridModel::Node&) const override { return true; }
    bool exportFooter() const override { return m_footerVisible; }
    int exportFocusedRecord() const override;

  private:
    DatasetModel* m_dataset;
    GridModel* m_model;
    std::vector<GridBand*> m_bands;
    std::vector<GridColumn*> m_columns;
    bool m_footerVisible = false;
};

} // namespace grid
