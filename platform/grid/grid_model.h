#pragma once
// The model a grid view shows: the records of a row source under group rows (by one or more
// grouping columns), with group footer rows carrying the group summaries, and the view footer's
// totals. Columns are the view's columns in display order. The model owns its summary
// description; what only a view can say (which cells it lets the buyer edit, hints, when edits
// are posted) it asks of its host, and without one every cell with a field is editable.

#include <QAbstractItemModel>
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

#include "grid/grid_column.h"
#include "grid/row_source.h"

namespace grid {

enum class GroupFooterMode {
    Hidden,
    WhenExpanded, // the last row of an expanded group
    Always,       // a row after the group row, shown also when the group is collapsed
};

class GridModelHost {
  public:
    virtual bool cellEditable(const GridColumn* column) const = 0;
    virtual QString cellToolTip(int record, GridColumn* column) const = 0;
    virtual bool postsEditsAtOnce() const = 0;
    // Whether open groups stay open when the source is reset (a reload).
    virtual bool keepsExpansionOnReset() const = 0;

  protected:
    ~GridModelHost() = default;
};

class GridModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    static constexpr int ValueRole = RowSource::ValueRole;
    static constexpr int RecordRole = Qt::UserRole + 2; // record number of a data row, -1 otherwise
    static constexpr int KindRole = Qt::UserRole + 3;   // NodeKind as int
    static constexpr int LevelRole = Qt::UserRole + 4;  // group depth

    enum class NodeKind { Data, Group, GroupFooter };

    struct Aggregate {
        double sum = 0, min = 0, max = 0;
        int count = 0; // non-null values
    };

    struct Node {
        NodeKind kind = NodeKind::Data;
        int level = 0;   // 0 for top-level rows
        int record = -1; // data rows
        Node* parent = nullptr;
        int row = 0; // position among the parent's children
        std::vector<Node*> children;
        // group rows (and their footers, which point to the group through `group`)
        GridColumn* groupColumn = nullptr;
        dataaccess::Value key;
        QString text;
        QString path; // identifies the group across rebuilds
        int recordCount = 0;
        Node* group = nullptr;
        std::vector<Aggregate> aggregates; // one per group summary item
    };

    explicit GridModel(RowSource* source, GridModelHost* host = nullptr, QObject* parent = nullptr);

    RowSource* source() const { return m_source; }

    // --- summaries (taken up by the next rebuild) ---
    SummaryItem& addFooterSummary(GridColumn* column, SummaryKind kind, const QString& format = {},
                                  const QString& fieldName = {});
    SummaryItem& addGroupSummary(GridColumn* column, SummaryKind kind, const QString& format = {},
                                 GridColumn* groupedBy = nullptr, const QString& fieldName = {});
    void clearSummaries();
    const std::vector<SummaryItem>& footerSummaries() const { return m_footerItems; }
    const std::vector<SummaryItem>& groupSummaries() const { return m_groupItems; }
    void setGroupFooterMode(GroupFooterMode mode);
    GroupFooterMode groupFooterMode() const { return m_groupFooterMode; }

    // --- Qt model ---
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // --- structure ---
    // Columns in display order (hidden ones included); rebuilds.
    void setColumns(std::vector<GridColumn*> columns);
    const std::vector<GridColumn*>& columns() const { return m_columns; }
    GridColumn* column(int c) const;
    int columnOf(const GridColumn* col) const;
    int fieldOf(int c) const;
    int fieldOf(const GridColumn* col) const;
    // The records shown (null: all) and their order within their groups (null column: the
    // source's order); both taken up by the next rebuild. Edits do not move a record: a new sort
    // or filter, or a reload, does.
    void setRecordFilter(std::function<bool(int record)> accept) { m_filter = std::move(accept); }
    bool hasRecordFilter() const { return static_cast<bool>(m_filter); }
    void setSort(GridColumn* column, Qt::SortOrder order);
    GridColumn* sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    int shownRecordCount() const { return m_shown; }
    // Regroups and recomputes every summary; keepExpansion asks the view to restore its open groups.
    void rebuild(bool keepExpansion);
    bool keepExpansion() const { return m_keepExpansion; }

    const Node* node(const QModelIndex& index) const;
    const Node& root() const { return m_root; }
    QModelIndex indexOf(const Node* n, int column = 0) const;
    QModelIndex indexOfRecord(int record, int column = 0) const;
    const Node* nodeOfRecord(int record) const;
    int recordCount() const { return m_source->rowCount(); }

    // --- texts and values ---
    // The record's value in the column (computed for a calculated column).
    dataaccess::Value value(int record, const GridColumn* col) const;
    // The text a cell shows: the value in the column's format, then the display-text callback.
    QString cellText(int record, GridColumn* col) const;
    // The value in the column's format, without the callback.
    QString formatValue(const GridColumn* col, int field, const dataaccess::Value& v) const;
    QString groupFooterText(const Node* footer, const GridColumn* col) const;
    QString footerText(const GridColumn* col) const;
    // The value of a view footer or group summary (nullopt without values).
    std::optional<double> footerValue(int item) const;
    std::optional<double> groupSummaryValue(const Node* group, int item) const;
    double summaryValue(const SummaryItem& item, const Aggregate& a, int records) const;

  Q_SIGNALS:
    void summariesChanged();
    // Values of records changed (after their rows and sums were updated).
    void recordsChanged();

  private:
    void sourceReset();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void sourceRowsChanged();
    void build();
    void computeSummaries();
    void accumulate(Aggregate& a, const dataaccess::Value& v) const;
    void resolveFields();
    bool keysChanged(int record) const;
    bool shownChanged(int record) const;
    std::vector<int> shownInOrder() const;

    bool keepsExpansionOnReset() const { return m_host && m_host->keepsExpansionOnReset(); }

    RowSource* m_source;
    GridModelHost* m_host;
    std::vector<SummaryItem> m_footerItems, m_groupItems;
    GroupFooterMode m_groupFooterMode = GroupFooterMode::Hidden;
    std::vector<GridColumn*> m_columns;
    std::vector<int> m_fields; // field index of each column
    std::vector<GridColumn*> m_groupColumns;
    std::vector<int> m_groupFields;
    Node m_root;
    std::deque<Node> m_nodes;
    std::vector<Node*> m_recordNode;
    std::vector<Aggregate> m_footer; // one per view footer item
    std::vector<int> m_footerFields, m_groupSummaryFields;
    std::vector<int> m_footerOncePer; // per footer item: the field whose values it counts once, or -1
    int m_records = 0;
    int m_shown = 0;
    std::function<bool(int)> m_filter;
    QPointer<GridColumn> m_sortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_keepExpansion = false;
};

} // namespace grid
