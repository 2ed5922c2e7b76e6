#pragma once
// The plain data grid: a read-only table over a query, one column per field, with clickable
// titles (the search dialogs' lists). The base form's Enter rule treats it (and only it) as a grid.

#include <QTableView>

#include "dataaccess/query.h"
#include "grid/dataset_model.h"

namespace grid {

class DataGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setQuery(dataaccess::Query* query);
    dataaccess::Query* query() const { return m_model->query(); }

    int fieldCount() const;
    int selectedIndex() const; // the current column, -1 when none
    void setSelectedIndex(int column);
    // Hides or shows the columns of a field name (compared without regard to case).
    void setFieldVisible(const QString& fieldName, bool visible);

  signals:
    void titleClicked(int column);

  private:
    DatasetModel* m_model;
};

} // namespace grid
