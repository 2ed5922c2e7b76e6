#pragma once
// Grid views over data-access queries: TableView (plain columns) and BandedTableView (columns under
// bands), both on QTreeView, and GridControl, the widget that holds a view with its group-by box.
//
//   grid::GridControl grid(parent);                       // objectName "cxGrid1"
//   auto* v = grid.createView<grid::BandedTableView>("grdPrincipal");
//   v->setQuery(&Q_Principal);
//   auto* band = v->createBand("grdPrincipalBand0", "Produto");
//   auto* c = v->createColumn("grdPrincipalColumn2", "CODIGO_PRODUTO", "Código");
//   c->setBand(band, 1);
//   c->readOnly = true;
//
// The focused row follows the query's current record and moving in the grid moves the query.

#include <QStringList>
#include <QTreeView>
#include <QWidget>
#include <exception>
#include <memory>
#include <set>

#include "core/scoped.h"
#include "dataaccess/query.h"
#include "grid/dataset_model.h"
#include "grid/grid_column.h"
#include "grid/grid_export.h"
#include "grid/grid_model.h"

class QLabel;

namespace grid {

class GridDelegate;
class GridHeader;
class FooterBar;

class TableView : public QTreeView, public ColumnHost, public ExportView, private GridModelHost {
    Q_OBJECT
  public:
    using QTreeView::edit; // the public slot, beside the overridden trigger form
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setQuery(dataaccess::Query* query);
    dataaccess::Query* query() const;
    DatasetModel* datasetModel() const { return m_dataset; }
    GridModel* gridModel() const { return m_model; }

    // --- columns ---
    GridColumn* createColumn(const QString& name, const QString& fieldName = {}, const QString& caption = {});
    using ColumnRow = grid::ColumnRow;
    std::vector<GridColumn*> createColumns(const std::vector<ColumnRow>& rows, const QString& prefix = {},
                                           const std::vector<GridBand*>& bands = {});
    const std::vector<GridColumn*>& columns() const { return m_columns; }
    GridColumn* column(const QString& name) const;
    GridColumn* columnByField(const QString& fieldName) const;
    // Every column in display order, hidden ones included.
    virtual std::vector<GridColumn*> displayColumns() const;
    // The columns shown, in display order (not hidden, not grouped).
    std::vector<GridColumn*> visibleColumns() const;
    bool isColumnShown(const GridColumn* col) const;

    // --- options and styles (read when used) ---
    struct Options {
        bool cellHints = true;
        bool tabMovesBetweenCells = true;
        bool enterMovesToNextCell = false;
        bool editing = true;
        bool deleting = true;         // Ctrl+Delete deletes the focused record
        bool inserting = true;        // Insert inserts a record
        bool immediatePost = false;   // every posted cell value is posted to the record at once
        bool columnAutoWidth = false; // columns share the width of the view
        bool restoreExpansionOnReload = false;
        bool assignGroupValuesOnInsert = true;
        bool groupByBox = false;
        bool headerMenu = true;
        bool sorting = false; // a click on a column's heading sorts by it, a second click reverses
    } options;

    struct Styles {
        QFont content;
        QColor contentColor = Qt::white;
        QColor oddColor; // invalid: no alternating colour
        QColor textColor = Qt::black;
        QColor selectionColor = QColor(0x33, 0x99, 0xFF);
        QColor selectionTextColor = Qt::white;
        QColor headerColor = QColor(0xEB, 0xEB, 0xEB);
        QColor headerTextColor = Qt::black;
        QColor groupColor = QColor(0xE6, 0xE6, 0xE6);
        QColor footerColor = QColor(0xF0, 0xF0, 0xF0);
    } styles;
    // Applies styles.content and the row colours; call after changing styles.
    void applyStyles();

    // --- callbacks ---
    std::function<void(CustomDrawCell& cell)> onCustomDrawCell;
    // Errors raised while posting an edit or moving the query inside an event of the grid, passed on
    // as they were thrown (a silent abort stays one, a database error keeps its type).
    std::function<void(std::exception_ptr error)> onError;
    // Asked before Ctrl+Delete deletes the focused record; true deletes.
    std::function<bool(int record)> onConfirmDelete;

    // --- summaries ---
    SummaryItem& addFooterSummary(GridColumn* column, SummaryKind kind, const QString& format = {},
                                  const QString& fieldName = {});
    SummaryItem& addGroupSummary(GridColumn* column, SummaryKind kind, const QString& format = {},
                                 GridColumn* groupedBy = nullptr, const QString& fieldName = {});
    void clearSummaries();
    const std::vector<SummaryItem>& footerSummaries() const { return m_model->footerSummaries(); }
    const std::vector<SummaryItem>& groupSummaries() const { return m_model->groupSummaries(); }
    void setFooterVisible(bool visible);
    bool footerVisible() const { return m_footerVisible; }
    QString footerText(const GridColumn* column) const;
    void setGroupFooterMode(GroupFooterMode mode);
    GroupFooterMode groupFooterMode() const { return m_model->groupFooterMode(); }

    // --- layout ---
    // The columns' widths, order and visibility as lines of text ("name;width;index;position;
    // visible") that settings can keep; applyColumnLayout takes them back, skipping lines of
    // columns the view does not have.
    QStringList columnLayout() const;
    void applyColumnLayout(const QStringList& lines);
    // The designed layout, which restoreDefaultLayout (and the header menu) brings back.
    void markDefaultLayout();
    void restoreDefaultLayout();
    bool hasDefaultLayout() const { return !m_defaultLayout.isEmpty(); }
    // Moves a shown column one place to the left (-1) or right (+1) among the columns of its band.
    void moveColumn(GridColumn* column, int step);

    // --- grouping ---
    std::vector<GridColumn*> groupingColumns() const;
    void clearGrouping();
    void fullExpand();
    void fullCollapse();
    // Group rows in display order (every level), and whether each is expanded.
    std::vector<QModelIndex> groupRows() const;

    // --- filtering and sorting (within the groups) ---
    // Shows only the records accept takes (null: all); groups and sums follow.
    void setRecordFilter(std::function<bool(int record)> accept);
    void setSortColumn(GridColumn* column, Qt::SortOrder order = Qt::AscendingOrder);
    GridColumn* sortColumn() const { return m_model->sortColumn(); }
    Qt::SortOrder sortOrder() const { return m_model->sortOrder(); }
    // What a click on the column's heading does: sorts by it, or reverses its order.
    void sortByHeading(GridColumn* column);

    // --- updates ---
    // Suspends painting and the model's reaction to the query; the last endUpdate refreshes once.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateLock > 0 || m_endingUpdate; }

    // --- focus ---
    bool isEditing() const { return state() == EditingState; }
    int focusedRecord() const;
    void setFocusedRecord(int record);
    // Writes what an open cell editor holds into its record and closes it; false when the editor
    // refuses its text (it then stays open).
    bool commitOpenEditor();
    // The first row shown (inside the first group, opened) current, the view scrolled to the top.
    void focusFirstRow();
    GridColumn* focusedColumn() const;
    void setFocusedColumn(GridColumn* column);

    // --- cells ---
    QString displayText(int record, GridColumn* column) const;
    bool cellEditable(const GridColumn* column) const override;
    CellHint cellHint(int record, GridColumn* column) const;
    void reportError(std::exception_ptr error);

    // Called by columns and bands when the layout changes.
    void structureChanged() override;
    void groupingChanged() override;
    // Applies column widths (and the automatic width) to the header.
    void applyWidths();
    int captionFloor(const GridColumn& column) const;
    FooterBar* footerBar() const { return m_footer; }
    GridHeader* gridHeader() const { return m_header; }

  Q_SIGNALS:
    void focusedRecordChanged(int record);
    // Columns, grouping or footers changed (the control updates its group-by box and footer).
    void layoutUpdated();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyboardSearch(const QString&) override {}
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // What the export asks of the view: the columns shown, their widths, hints and open groups.
    GridModel& exportModel() override { return *m_model; }
    std::vector<GridColumn*> exportColumns() const override { return visibleColumns(); }
    int exportWidth(GridColumn* column) const override;
    CellHint exportHint(int record, GridColumn* column) const override { return cellHint(record, column); }
    bool exportExpanded(const GridModel::Node& group) const override;
    bool exportFooter() const override { return footerVisible(); }
    int exportFocusedRecord() const override { return focusedRecord(); }

    QString cellToolTip(int record, GridColumn* column) const override;
    bool postsEditsAtOnce() const override { return options.immediatePost; }
    bool keepsExpansionOnReset() const override { return options.restoreExpansionOnReload || isUpdating(); }
    void relayout();
    void saveExpansion();
    void restoreExpansion();
    void queryCurrentChanged(int record);
    QModelIndex nextCell(const QModelIndex& from, bool forward) const;
    void showHeaderMenu(const QPoint& pos);
    void deleteFocused();
    void insertRecord();

    DatasetModel* m_dataset;
    GridModel* m_model;
    GridDelegate* m_delegate;
    GridHeader* m_header;
    FooterBar* m_footer;
    std::vector<GridColumn*> m_columns;
    bool m_footerVisible = false;
    int m_updateLock = 0;
    bool m_structureDirty = false;
    bool m_syncing = false;
    std::set<QString> m_expanded;
    bool m_endingUpdate = false;
    QStringList m_defaultLayout;
};

class BandedTableView : public TableView {
    Q_OBJECT
  public:
    explicit BandedTableView(QWidget* parent = nullptr);
    GridBand* createBand(const QString& name, const QString& caption = {}, int width = 0);
    const std::vector<GridBand*>& bands() const { return m_bands; }
    GridBand* band(const QString& name) const;
    // Bands in display order: left-fixed, then free, then right-fixed, each by index.
    std::vector<GridBand*> displayBands() const;
    // Columns by band, then by position within the band; columns without a band come last.
    std::vector<GridColumn*> displayColumns() const override;

  private:
    std::vector<GridBand*> m_bands;
};

// The grid control: one level showing one view, with the optional group-by box above it.
class GridControl : public QWidget {
    Q_OBJECT
  public:
    explicit GridControl(QWidget* parent = nullptr);
    template <typename View> View* createView(const QString& name) {
        auto* v = new View(this);
        v->setObjectName(name);
        setView(v);
        return v;
    }
    void setView(TableView* view);
    TableView* view() const { return m_view; }
    void updateGroupByBox();

  private:
    TableView* m_view = nullptr;
    QLabel* m_groupBox;
};

// Automatic column width: the view's width shared in proportion to the columns' widths, no
// column under its floor (those at their floor keep it, the others share the rest), the rounding
// given to the last column not at its floor. Width 0 marks a column not shown (it stays 0).
std::vector<int> distributeWidths(const std::vector<int>& widths, const std::vector<int>& floors,
                                  int available);
// Without automatic width: each shown column at least at its floor.
std::vector<int> atLeastFloors(const std::vector<int>& widths, const std::vector<int>& floors);

// The export of the control's view (ExportError when it has none).
void exportGrid(GridControl& grid, const QString& fileName, ExportFormat format,
                const ExportOptions& options = {});

// A view's painting and model updates suspended for a scope.
using UpdateLock = scoped::Pair<TableView, &TableView::beginUpdate, &TableView::endUpdate>;

} // namespace grid
