#pragma once
// The framework's own data grid: a read-only table over a query, one column per field, with
// clickable titles. The base form's Enter rule treats it (and only it) as a grid.

#include <QAbstractTableModel>
#include <QTableView>

#include "dataaccess/query.h"

namespace ui {

// Rows of a query as a Qt table; follows the query's notifications.
class QueryTableModel : public QAbstractTableModel, private dataaccess::DatasetObserver {
    Q_OBJECT
  public:
    explicit QueryTableModel(QObject* parent = nullptr);
    ~QueryTableModel() override;

    void setQuery(dataaccess::Query* query);
    dataaccess::Query* query() const { return m_query; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    void datasetReset(dataaccess::Query&) override;
    void rowChanged(dataaccess::Query&, int row) override;
    void rowInserted(dataaccess::Query&, int) override;
    void rowRemoved(dataaccess::Query&, int) override;
    void queryDestroyed(dataaccess::Query&) override;

    dataaccess::Query* m_query = nullptr;
};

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
    QueryTableModel* m_model;
};

} // namespace ui
