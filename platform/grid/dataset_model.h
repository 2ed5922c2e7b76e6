#pragma once
// A flat Qt model over the row buffer of a dataaccess::Query: one row per record, one column per
// field. It watches the query (DatasetObserver) and writes edits into the buffer.
//
// A query that goes first leaves the model empty.

#include "dataaccess/query.h"
#include "grid/grid_column.h"
#include "grid/row_source.h"

namespace grid {

class DatasetModel : public RowSource, public dataaccess::DatasetObserver {
    Q_OBJECT
  public:
    explicit DatasetModel(QObject* parent = nullptr);
    ~DatasetModel() override;

    void setQuery(dataaccess::Query* query);
    dataaccess::Query* query() const { return m_query; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int fieldIndex(const QString& name) const override;
    const dataaccess::Value& value(int record, int field) const override;
    // Writes a cell into the buffer (the record becomes the query's current one); with post the
    // edit is posted at once. Errors of the query (read-only dataset, a refusing beforePost) raise.
    void setValue(int record, int field, const dataaccess::Value& v, bool post) override;
    std::string displayFormat(int field) const override;
    dataaccess::DataType fieldType(int field) const override;
    bool writable() const override { return m_query && m_query->active(); }

    // While suspended, the query's notifications only mark the model stale; resume resets it once.
    void suspend();
    void resume();
    bool suspended() const { return m_suspend > 0; }

  Q_SIGNALS:
    void currentRecordChanged(int record);

  protected:
    void datasetReset(dataaccess::Query&) override;
    void rowChanged(dataaccess::Query&, int row) override;
    void valuesChanged(dataaccess::Query&) override;
    void rowInserted(dataaccess::Query&, int row) override;
    void rowRemoved(dataaccess::Query&, int row) override;
    void currentChanged(dataaccess::Query&, int row) override;
    void queryDestroyed(dataaccess::Query&) override;

  private:
    void reset();
    dataaccess::Query* m_query = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_suspend = 0;
    bool m_stale = false;
};

} // namespace grid
