/*
 * Implements a grouped, editable grid on top of QTreeView, together with its banded variant and
 * the container widget that frames it. A dataset model feeds a node tree (groups, group footers,
 * data rows), and the view keeps its current cell and the query's current record in step in both
 * directions, with m_syncing stopping either side from answering the other. Column, grouping,
 * summary, filter and sort changes go through structureChanged, which relayouts at once or,
 * between beginUpdate and endUpdate, marks the structure dirty for one relayout at the end. Each
 * model reset then saves or drops the open groups, restores them, reapplies hidden columns and
 * widths, and refocuses the query's record. GridControl takes over the view's footer and follows
 * layoutUpdated to refresh the footer's visibility and the group-by box.
 */
#include "grid/grid_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "grid/grid_delegate.h"
#include "grid/grid_library.h"

namespace {
Q_LOGGING_CATEGORY(lcGrid, "telok.grid")
}

namespace grid {

using NodeKind = GridModel::NodeKind;

namespace {
// Searches depth first in child order, so the result is the topmost data row even when it sits
// inside nested groups, collapsed or not. Returns null when the branch holds no data row.
const GridModel::Node* firstDataNode(const GridModel::Node& parent) {
    for (const GridModel::Node* c : parent.children) {
        if (c->kind == NodeKind::Data) return c;
        if (const GridModel::Node* d = firstDataNode(*c)) return d;
    }
    return nullptr;
}
} // namespace

// The order matters: the models and the header exist before setHeader and setModel, and the reset
// handlers are connected after setModel. The footer starts as a hidden child of the view and stays
// hidden until a container gives it another parent.
TableView::TableView(QWidget* parent) : QTreeView(parent) {
    qRegisterMetaType<dataaccess::Value>();
    m_dataset = new DatasetModel(this);
    m_model = new GridModel(m_dataset, this, this);
    m_header = new GridHeader(this);
    setHeader(m_header);
    setModel(m_model);
    m_delegate = new GridDelegate(this);
    setItemDelegate(m_delegate);
    m_footer = new FooterBar(this, this);
    m_footer->hide();

    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // With tab navigation on, QAbstractItemView hands Tab and Backtab to keyPressEvent, which then
    // decides between moving to another cell and letting the focus leave the grid.
    setTabKeyNavigation(true);
    setRootIsDecorated(false);
    setIndentation(14);
    setAlternatingRowColors(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Expansion has to be read here, while the old nodes still exist; after the reset the tree has
    // forgotten which rows were open. When the model says the expansion is not worth keeping, any
    // earlier saved set is dropped too, so it cannot be applied to unrelated groups.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (m_model->keepExpansion())
            saveExpansion();
        else
            m_expanded.clear();
    });
    // setModel connected the view's own reset first, so this handler runs on a tree already
    // cleared and may expand rows again. Columns are hidden before the widths are applied and
    // before a current cell is chosen, because queryCurrentChanged picks a column by looking at
    // which ones are hidden.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setRootIsDecorated(!groupingColumns().empty());
        restoreExpansion();
        for (int c = 0; c < m_model->columnCount(); ++c)
            setColumnHidden(c, !isColumnShown(m_model->column(c)));
        applyWidths();
        if (dataaccess::Query* q = query(); q && q->active() && q->recNo() >= 0) {
            queryCurrentChanged(q->recNo());
            // The current record filtered out: the first record shown becomes current.
            if (!m_model->nodeOfRecord(q->recNo()) && !isUpdating())
                if (const GridModel::Node* first = firstDataNode(m_model->root()))
                    setCurrentIndex(m_model->indexOf(first, std::max(0, currentIndex().column())));
        }
        m_footer->update();
    });
    connect(m_model, &GridModel::summariesChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_dataset, &DatasetModel::currentRecordChanged, this, &TableView::queryCurrentChanged);
    connect(m_header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QWidget::customContextMenuRequested, this, &TableView::showHeaderMenu);
    applyStyles();
}

// The dataset model is a child object, deleted by the QObject base after this body, so it is still
// alive to receive the null query.
TableView::~TableView() {
    // Stop watching the query before the models go.
    m_dataset->setQuery(nullptr);
}

void TableView::setQuery(dataaccess::Query* query) {
    m_dataset->setQuery(query);
}
dataaccess::Query* TableView::query() const {
    return m_dataset->query();
}

// Must be called again after the styles change, since the colours are copied into the palette.
// Without a valid odd colour the alternate rows take the content colour, which makes the striping
// disappear.
void TableView::applyStyles() {
    setFont(styles.content);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, styles.contentColor);
    pal.setColor(QPalette::AlternateBase, styles.oddColor.isValid() ? styles.oddColor : styles.contentColor);
    pal.setColor(QPalette::Text, styles.textColor);
    setPalette(pal);
    viewport()->update();
}

// --- columns -------------------------------------------------------------------------------------

GridColumn* TableView::createColumn(const QString& name, const QString& fieldName, const QString& caption) {
    // The new column's index is the count before it is added, so it lands after the existing ones:
    // the third column created gets index 2.
    auto* c = new GridColumn(this, this, name, static_cast<int>(m_columns.size()));
    c->caption = caption.isEmpty() ? fieldName : caption;
    // The column joins the list before its field is set, because the relayout that follows reads
    // m_columns and would otherwise leave it out.
    m_columns.push_back(c);
    if (!fieldName.isEmpty())
        c->setFieldName(fieldName); // relayouts
    else
        structureChanged();
    return c;
}

std::vector<GridColumn*> TableView::createColumns(const std::vector<ColumnRow>& rows, const QString& prefix,
                                                  const std::vector<GridBand*>& bands) {
    // The callback lets the shared row reader create columns through createColumn, so they are
    // registered here like columns made one by one. Outside an update block each of them asks for
    // its own relayout.
    return columnsFromRows(rows, prefix, bands,
                           [this](const QString& name, const QString& field, const QString& caption) {
                               return createColumn(name, field, caption);
                           });
}

GridColumn* TableView::column(const QString& name) const {
    return columnNamed(m_columns, name);
}

// Field names match without regard to case, and the first created column wins when several show
// the same field. Null means no column has it.
GridColumn* TableView::columnByField(const QString& fieldName) const {
    for (GridColumn* c : m_columns)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

// The stable sort keeps creation order among columns with equal indexes, so duplicates do not
// change places from one relayout to the next.
std::vector<GridColumn*> TableView::displayColumns() const {
    std::vector<GridColumn*> cols = m_columns;
    std::stable_sort(cols.begin(), cols.end(),
                     [](GridColumn* a, GridColumn* b) { return a->index() < b->index(); });
    return cols;
}

// A column that is not in the model has no section to measure and gets 80; a hidden one has a
// section of size 0.
int TableView::exportWidth(GridColumn* column) const {
    const int section = m_model->columnOf(column);
    return section >= 0 ? header()->sectionSize(section) : 80;
}

bool TableView::exportExpanded(const GridModel::Node& group) const {
    return isExpanded(m_model->indexOf(&group));
}

bool TableView::isColumnShown(const GridColumn* col) const {
    return columnShown(col);
}

std::vector<GridColumn*> TableView::visibleColumns() const {
    std::vector<GridColumn*> out;
    for (GridColumn* c : m_model->columns())
        if (isColumnShown(c)) out.push_back(c);
    return out;
}

// Every change of columns, grouping, summaries, filter or sort ends here. While an update block is
// open only the flag is set, so ten changes inside the block cost one relayout in endUpdate.
void TableView::structureChanged() {
    if (m_updateLock > 0) {
        m_structureDirty = true;
        return;
    }
    relayout();
}

void TableView::groupingChanged() {
    structureChanged();
}

// Hands the model the columns in display order. The footer is shown only when it is wanted and no
// longer belongs to this view, as it would otherwise be drawn over the rows; layoutUpdated then
// lets the container adjust what surrounds the view.
void TableView::relayout() {
    m_structureDirty = false;
    m_model->setColumns(displayColumns());
    m_header->updateGeometry();
    m_footer->setVisible(m_footerVisible && m_footer->parentWidget() != this);
    emit layoutUpdated();
}

// A width of 0 marks a hidden column, which takes no part and stays 0. Example: widths 100, 100,
// 200 with floors 50, 90, 50 in 200 pixels. The second column's share is 50, under 90, so it is
// fixed at 90; of the remaining 110 the first would get 36, so it is fixed at 50; the third takes
// the last 60. The result is 50, 90, 60.
std::vector<int> distributeWidths(const std::vector<int>& widths, const std::vector<int>& floors,
                                  int available) {
    std::vector<int> out = widths;
    // Columns share the view in proportion to their widths. A share under a column's least
    // width would be widened by the header and push the last columns out of view, so such
    // columns keep their least width and the others share what is left.
    std::vector<bool> atFloor(widths.size(), false);
    long long flexTotal = 0;
    int rest = available;
    // Fixing a column at its floor shrinks what the others share, which can push another one under
    // its own floor, so the totals are recomputed until a pass fixes nothing. Each repeat has
    // fixed at least one more column, which bounds the loop.
    for (bool changed = true; changed;) {
        changed = false;
        flexTotal = 0;
        rest = available;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (widths[i] == 0) continue;
            if (atFloor[i])
                rest -= floors[i];
            else
                flexTotal += widths[i];
        }
        // Either every shown column is already at its floor, or the floors have used up the view.
        // No proportional share can be computed then, and the flexible columns fall back to their
        // floors below; the total may exceed the view.
        if (flexTotal == 0 || rest <= 0) break;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (widths[i] == 0 || atFloor[i] || widths[i] * rest / flexTotal >= floors[i]) continue;
            atFloor[i] = true;
            changed = true;
        }
    }
    int used = 0, last = -1;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] == 0) continue;
        out[i] = atFloor[i] || flexTotal == 0 || rest <= 0
                     ? floors[i]
                     : std::max(floors[i], static_cast<int>(widths[i] * rest / flexTotal));
        used += out[i];
        if (!atFloor[i]) last = static_cast<int>(i);
    }
    // Rounding goes to the last column that is not at its least width.
    const auto l = static_cast<std::size_t>(last);
    // Three equal columns in 200 pixels get 66 each, 198 in all, and the last becomes 68. The
    // condition also covers an overfull view, where the difference is negative and must not take
    // the column under its floor. With every column at its floor, last stays -1 and the cast value
    // is never used as an index.
    if (last >= 0 && out[l] + available - used >= floors[l]) out[l] += available - used;
    return out;
}

// Used when the columns do not share the view: each keeps its own width, raised to its floor if
// needed, and the total may be wider than the view. Zero stays zero so hidden columns remain
// marked.
std::vector<int> atLeastFloors(const std::vector<int>& widths, const std::vector<int>& floors) {
    std::vector<int> out(widths.size(), 0);
    for (std::size_t i = 0; i < widths.size(); ++i) out[i] = widths[i] ? std::max(widths[i], floors[i]) : 0;
    return out;
}

// The width under which a column's heading would be cut: its longest word (the heading wraps
// between words), in the header's font.
int TableView::captionFloor(const GridColumn& column) const {
    QFont f = m_header->font();
    f.setBold(column.headerBold);
    const QFontMetrics fm(f);
    // An empty caption leaves this at 0 and the result at 8, under the header floor of at least 12
    // that applyWidths compares it with.
    int widest = 0;
    for (const QString& word : column.caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    return widest + 8;
}

// Works in three steps: a wanted width for each shown column, a floor for each, then the final
// widths, either shared over the viewport or taken as they are. Throughout, 0 in widths means
// hidden, which holds because every shown column gets a positive width in the first step.
void TableView::applyWidths() {
    std::vector<GridColumn*> cols = m_model->columns();
    std::vector<int> widths(cols.size(), 0);
    // Columns without a width of their own share what their band leaves; others get a default.
    std::map<GridBand*, std::pair<int, int>> bandUse; // explicit width sum, columns without width
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (!isColumnShown(cols[i])) continue;
        auto& u = bandUse[cols[i]->band()];
        if (cols[i]->width() > 0)
            u.first += cols[i]->width();
        else
            ++u.second;
    }
    // The band sums must be complete before any share is taken, hence the second loop. In a band
    // 300 wide with one column of 120 and two without a width, each of the two gets (300 - 120) /
    // 2 = 90. If the explicit columns took 270, the share would be 15, under 20, and both would
    // get 80 instead. Columns without a band, or in a band without a width, also get 80.
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (!isColumnShown(cols[i])) continue;
        if (cols[i]->width() > 0) {
            widths[i] = cols[i]->width();
            continue;
        }
        GridBand* b = cols[i]->band();
        auto& u = bandUse[b];
        int share = 0;
        if (b && b->width() > 0 && u.second > 0) share = (b->width() - u.first) / u.second;
        widths[i] = share >= 20 ? share : 80;
    }
    // The least width of each column: its own minimum, or the header's, and for the first shown
    // column the indentation of the grouped rows drawn inside it.
    const int headerFloor = std::max(12, m_header->minimumSectionSize());
    std::vector<int> floors(widths.size(), 0);
    bool first = true;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] == 0) continue;
        floors[i] = std::max({headerFloor, cols[i]->minWidth, captionFloor(*cols[i])});
        // With two grouping columns and an indentation of 14, the first shown column needs 28
        // pixels more, or its text would be squeezed by the indentation.
        if (first) floors[i] += indentation() * static_cast<int>(groupingColumns().size());
        first = false;
    }
    const int available = viewport()->width();
    widths = options.columnAutoWidth && available > 0 ? distributeWidths(widths, floors, available)
                                                      : atLeastFloors(widths, floors);
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0) m_header->resizeSection(static_cast<int>(i), widths[i]);
    m_footer->update();
}

// Only shared widths depend on the size of the view; fixed ones are left alone so that a resize
// does not undo them.
void TableView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    if (options.columnAutoWidth) applyWidths();
}

void TableView::updateGeometries() {
    QTreeView::updateGeometries();
    m_footer->update();
}

// The footer is a separate widget and does not scroll with the viewport, so a horizontal move has
// to repaint it. Vertical scrolling leaves it as it is.
void TableView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    if (dx) m_footer->update();
}

// --- summaries -----------------------------------------------------------------------------------

SummaryItem& TableView::addFooterSummary(GridColumn* column, SummaryKind kind, const QString& format,
                                         const QString& fieldName) {
    // The model holds the item and the caller receives a reference to it. The relayout is
    // requested before the reference is returned, so later changes made through it do not trigger
    // one by themselves.
    SummaryItem& item = m_model->addFooterSummary(column, kind, format, fieldName);
    structureChanged();
    return item;
}

SummaryItem& TableView::addGroupSummary(GridColumn* column, SummaryKind kind, const QString& format,
                                        GridColumn* groupedBy, const QString& fieldName) {
    SummaryItem& item = m_model->addGroupSummary(column, kind, format, groupedBy, fieldName);
    structureChanged();
    return item;
}

void TableView::clearSummaries() {
    m_model->clearSummaries();
    structureChanged();
}

// The footer can show only after a container has taken it over; the signal tells that container to
// apply the new state.
void TableView::setFooterVisible(bool visible) {
    m_footerVisible = visible;
    m_footer->setVisible(visible && m_footer->parentWidget() != this);
    emit layoutUpdated();
}

QString TableView::footerText(const GridColumn* column) const {
    return m_model->footerText(column);
}

void TableView::setGroupFooterMode(GroupFooterMode mode) {
    // Setting the mode already in force returns early and spares the view a rebuild.
    if (mode == m_model->groupFooterMode()) return;
    m_model->setGroupFooterMode(mode);
    structureChanged();
}

// --- grouping ------------------------------------------------------------------------------------

std::vector<GridColumn*> TableView::groupingColumns() const {
    std::vector<GridColumn*> out;
    for (GridColumn* c : m_columns)
        if (c->groupIndex() >= 0) out.push_back(c);
    std::stable_sort(out.begin(), out.end(),
                     [](GridColumn* a, GridColumn* b) { return a->groupIndex() < b->groupIndex(); });
    return out;
}

void TableView::clearGrouping() {
    // The lock holds the view for the whole loop, so removing three grouping levels leads to one
    // relayout instead of three.
    const UpdateLock atualizacao(*this);
    for (GridColumn* c : m_columns) c->setGroupIndex(-1);
}

void TableView::fullExpand() {
    expandAll();
}
void TableView::fullCollapse() {
    collapseAll();
}

// Lists each group before the groups nested in it, whether expanded or not.
std::vector<QModelIndex> TableView::groupRows() const {
    std::vector<QModelIndex> out;
    // A lambda cannot refer to itself by name, so it receives itself as the second argument in
    // order to recurse.
    auto walk = [&](const GridModel::Node& n, auto& self) -> void {
        for (const GridModel::Node* c : n.children)
            if (c->kind == NodeKind::Group) {
                out.push_back(m_model->indexOf(c));
                self(*c, self);
            }
    };
    walk(m_model->root(), walk);
    return out;
}

void TableView::saveExpansion() {
    // A closed query (no rows) keeps what was open before it, for the reopening.
    if (m_model->root().children.empty()) return;
    // The set stores paths rather than nodes or indexes, because the reset replaces the nodes. The
    // walk also descends into collapsed groups, so an open group inside a closed one is
    // remembered.
    m_expanded.clear();
    auto walk = [&](const GridModel::Node& n, auto& self) -> void {
        for (const GridModel::Node* c : n.children)
            if (c->kind == NodeKind::Group) {
                if (isExpanded(m_model->indexOf(c))) m_expanded.insert(c->path);
                self(*c, self);
            }
    };
    walk(m_model->root(), walk);
}

// Matches groups of the new tree by their path; saved paths that no longer exist are simply
// ignored.
void TableView::restoreExpansion() {
    if (m_expanded.empty()) return;
    auto walk = [&](const GridModel::Node& n, auto& self) -> void {
        for (const GridModel::Node* c : n.children)
            if (c->kind == NodeKind::Group) {
                if (m_expanded.count(c->path)) expand(m_model->indexOf(c));
                self(*c, self);
            }
    };
    walk(m_model->root(), walk);
    // The set is dropped only once there were rows to apply it to. On closing a query the reset
    // finds an empty root and keeps the paths; on reopening, saveExpansion returns early for the
    // same reason, and the paths are still here to reopen the groups.
    if (!m_model->root().children.empty()) m_expanded.clear();
}

// --- updates -------------------------------------------------------------------------------------

void TableView::beginUpdate() {
    // Blocks nest by counting, and only the outermost one suspends the dataset and the painting.
    // Each call needs a matching endUpdate, or the view stays frozen.
    if (m_updateLock++ > 0) return;
    m_dataset->suspend();
    setUpdatesEnabled(false);
}

// An unmatched call does nothing, and inner calls only lower the count. The outermost one does the
// deferred work.
void TableView::endUpdate() {
    if (m_updateLock == 0) return;
    if (--m_updateLock > 0) return;
    m_endingUpdate = true;
    {
        // Restores painting and clears the flag even if the relayout or the resume throws, so an
        // error cannot leave the view disabled.
        const scoped::OnExit fim([this] {
            m_endingUpdate = false;
            setUpdatesEnabled(true);
        });
        // The columns are rebuilt before the dataset resumes, so whatever the resume brings in
        // meets the new structure.
        if (m_structureDirty) relayout();
        m_dataset->resume();
    }
    // Runs after the block, once m_endingUpdate is false again. Record moves made while the view
    // was updating were ignored by queryCurrentChanged, so the current record is taken up here.
    if (dataaccess::Query* q = query(); q && q->active() && q->recNo() >= 0) queryCurrentChanged(q->recNo());
    viewport()->update();
    m_footer->update();
}

// --- filtering and sorting ----------------------------------------------------------------------

void TableView::setRecordFilter(std::function<bool(int record)> accept) {
    m_model->setRecordFilter(std::move(accept));
    structureChanged();
}

void TableView::setSortColumn(GridColumn* column, Qt::SortOrder order) {
    m_model->setSort(column, order);
    structureChanged();
    m_header->viewport()->update();
}

// The first click on a heading sorts ascending, the second descending, the third ascending again;
// another column starts ascending. A null column changes nothing.
void TableView::sortByHeading(GridColumn* column) {
    if (!column) return;
    const bool reverse = column == sortColumn() && sortOrder() == Qt::AscendingOrder;
    setSortColumn(column, reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// --- focus ---------------------------------------------------------------------------------------

int TableView::focusedRecord() const {
    const GridModel::Node* n = m_model->node(currentIndex());
    return n && currentIndex().isValid() ? n->record : -1;
}

void TableView::setFocusedRecord(int record) {
    // Keeps the focused column; without a current cell its number is -1, which is raised to 0. A
    // record with no row in the view leaves the focus where it was.
    QModelIndex idx = m_model->indexOfRecord(record, std::max(0, currentIndex().column()));
    if (idx.isValid()) setCurrentIndex(idx);
}

// Returns true when the value was handed over or there was nothing to commit, and false when the
// editor holds an unacceptable number or date. In that case the editor stays open, and the caller
// should not go on with an action that relies on the value.
bool TableView::commitOpenEditor() {
    if (!isEditing()) return true;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) return true;
    if (auto* n = qobject_cast<NumberEditor*>(editor); n && !n->isAcceptable()) {
        n->showProblem();
        return false;
    }
    if (auto* d = qobject_cast<DateEditor*>(editor); d && !d->isAcceptable()) {
        QApplication::beep(); // as Enter on an impossible date does
        return false;
    }
    QAbstractItemDelegate* delegate = itemDelegateForIndex(currentIndex());
    // Sends the same two signals the delegate would send itself. The commit has to come first,
    // because the value is read from the editor that the second signal closes.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// Walks down the first child of each level, expanding as it goes, until it reaches a data row:
// with two grouping levels it opens two groups. The descent uses column 0, where the child rows
// hang, and changes to the focused column only at the end. If no data row is found the current
// cell stays, and the view just scrolls to the top.
void TableView::focusFirstRow() {
    QModelIndex i = m_model->index(0, 0);
    while (i.isValid()) {
        const GridModel::Node* n = m_model->node(i);
        if (!n || n->kind == NodeKind::Data) break;
        expand(i);
        i = m_model->index(0, 0, i);
    }
    if (i.isValid()) setCurrentIndex(i.siblingAtColumn(std::max(0, currentIndex().column())));
    scrollToTop();
}

GridColumn* TableView::focusedColumn() const {
    return m_model->column(currentIndex().column());
}

void TableView::setFocusedColumn(GridColumn* column) {
    int c = m_model->columnOf(column);
    QModelIndex cur = currentIndex();
    // Moves along the current row only, so without a current cell, or with a column that is not in
    // the model, nothing happens.
    if (c >= 0 && cur.isValid()) setCurrentIndex(cur.siblingAtColumn(c));
}

// Carries a focus change made in the view over to the query. The base class runs first and
// unconditionally; the rest is skipped for group rows and for changes that queryCurrentChanged
// started itself, which therefore do not emit focusedRecordChanged from here.
void TableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (!current.isValid() || m_syncing) return;
    const GridModel::Node* n = m_model->node(current);
    if (!n || n->kind != NodeKind::Data) return;
    dataaccess::Query* q = query();
    if (q && q->active() && q->recNo() != n->record) {
        // While moveTo runs, the query reports its new record back to this view; the flag makes
        // queryCurrentChanged ignore that echo. It must be cleared on the error path too, or the
        // two would stop following each other. After a failure focusedRecordChanged is not
        // emitted.
        m_syncing = true;
        try {
            q->moveTo(n->record);
        } catch (...) {
            m_syncing = false;
            reportError(std::current_exception());
            return;
        }
        m_syncing = false;
    }
    // Moving between cells of the same row keeps the same node and is not reported; only a change
    // of record is.
    if (!previous.isValid() || m_model->node(previous) != n) emit focusedRecordChanged(n->record);
}

// A change over many rows (values written with the query's controls disabled) repaints the view:
// measuring every changed cell's rectangle to repaint only those would cost more than the paint.
void TableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                            const QList<int>& roles) {
    if (topLeft.row() == bottomRight.row()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    viewport()->update();
}

// Carries a move of the query over to the view, the opposite way to currentChanged. It keeps the
// focused column if that is shown, and otherwise takes the first shown one. A record without a
// row, for example one filtered out, leaves the current cell alone.
void TableView::queryCurrentChanged(int record) {
    if (m_syncing || isUpdating()) return;
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column)) {
        column = 0;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!isColumnHidden(c)) {
                column = c;
                break;
            }
    }
    QModelIndex idx = m_model->indexOfRecord(record, column);
    if (!idx.isValid() || idx == currentIndex()) return;
    // The query moving does not open the groups: a record inside a collapsed group is focused unseen.
    bool scroll = hasAutoScroll();
    bool inCollapsed = false;
    // A single closed ancestor at any level is enough to hide the record, so all of them are
    // checked.
    for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent())
        inCollapsed = inCollapsed || !isExpanded(p);
    // With auto scroll on, the tree would scroll to the new current cell, and QTreeView::scrollTo
    // opens the collapsed parents on the way. The earlier setting is put back at the end.
    if (inCollapsed) setAutoScroll(false);
    m_syncing = true;
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
    setAutoScroll(scroll);
}

// --- cells ---------------------------------------------------------------------------------------

QString TableView::displayText(int record, GridColumn* column) const {
    return m_model->cellText(record, column);
}

// Every condition has to hold: editing switched on, a column that is not read-only and is bound to
// a field, an editor kind that accepts input, and a writable dataset. A button editor with
// read-only text counts as not editable, though other button editors do not.
bool TableView::cellEditable(const GridColumn* column) const {
    if (!column || !options.editing || column->readOnly) return false;
    if (m_model->fieldOf(column) < 0) return false;
    if (column->editor == EditorKind::ImageList) return false;
    if (column->editor == EditorKind::ButtonEdit && column->buttonEdit.readOnlyText) return false;
    return m_dataset->writable();
}

QString TableView::cellToolTip(int record, GridColumn* column) const {
    return options.cellHints ? cellHint(record, column).text : QString();
}

// Starts from an empty hint that the column's handler may fill in. The cellHints option is checked
// in cellToolTip only, so calling this directly runs the handler regardless.
CellHint TableView::cellHint(int record, GridColumn* column) const {
    CellHint h;
    if (column && column->onGetCellHint)
        column->onGetCellHint(*column, record, m_model->value(record, column), h);
    return h;
}

// Expects a real exception, normally std::current_exception() taken inside a catch block, because
// rethrowing a null pointer is undefined. An installed handler takes over completely; the error is
// logged only when there is none.
void TableView::reportError(std::exception_ptr error) {
    if (onError) {
        onError(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCWarning(lcGrid, "%s: %s", qPrintable(objectName()), e.what());
    } catch (...) {
        qCWarning(lcGrid, "%s: erro desconhecido", qPrintable(objectName()));
    }
}

// --- keyboard ------------------------------------------------------------------------------------

QModelIndex TableView::nextCell(const QModelIndex& from, bool forward) const {
    std::vector<int> order; // shown model columns by visual position
    for (int v = 0; v < m_header->count(); ++v) {
        int logical = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(logical)) order.push_back(logical);
    }
    if (order.empty()) return from;
    if (!from.isValid()) return m_model->index(0, order.front());
    const GridModel::Node* n = m_model->node(from);
    if (n && n->kind == NodeKind::Data) {
        auto it = std::find(order.begin(), order.end(), from.column());
        if (it != order.end()) {
            if (forward && it + 1 != order.end()) return from.siblingAtColumn(*(it + 1));
            if (!forward && it != order.begin()) return from.siblingAtColumn(*(it - 1));
        }
    }
    // indexBelow and indexAbove follow the rows on screen, so the contents of collapsed groups are
    // passed over.
    QModelIndex row = forward ? indexBelow(from) : indexAbove(from);
    if (!row.isValid()) return from;
    const GridModel::Node* rn = m_model->node(row);
    int col = rn && rn->kind == NodeKind::Data ? (forward ? order.front() : order.back()) : order.front();
    return row.siblingAtColumn(col);
}

QModelIndex TableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveNext || action == MovePrevious) return nextCell(currentIndex(), action == MoveNext);
    // Left and Right go from cell to cell of a row; a group row stays as it is (a tree would
    // close or open it).
    if (action == MoveLeft || action == MoveRight) {
        const QModelIndex cur = currentIndex();
        const GridModel::Node* n = m_model->node(cur);
        if (!cur.isValid() || !n || n->kind != NodeKind::Data) return cur;
        const QModelIndex next = nextCell(cur, action == MoveRight);
        // At the edge of a row nextCell continues on another row, which suits Tab but not the
        // arrow keys, so that result is refused. The parent is compared too, because row numbers
        // start again at 0 inside each group.
        return next.parent() == cur.parent() && next.row() == cur.row() ? next : cur;
    }
    return QTreeView::moveCursor(action, modifiers);
}

void TableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        // The editor is closed without a hint so that the base class does not choose the next cell
        // by its own order; nextCell then picks it, as it does for Tab and Enter.
        QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        QModelIndex next = nextCell(currentIndex(), hint == QAbstractItemDelegate::EditNextItem);
        if (next.isValid()) setCurrentIndex(next);
        return;
    }
    QTreeView::closeEditor(editor, hint);
}

// Handles the grid's own keys first and leaves the rest to the tree. Enter is taken only outside
// editing, so an open editor keeps it.
void TableView::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && state() != EditingState) {
        if (options.enterMovesToNextCell) {
            QModelIndex next = nextCell(currentIndex(), !(event->modifiers() & Qt::ShiftModifier));
            if (next.isValid()) setCurrentIndex(next);
            event->accept();
            return;
        }
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // An ignored Tab lets Qt move the focus to the next widget, which is how the user leaves
        // the grid when cell navigation is off.
        if (!options.tabMovesBetweenCells) {
            event->ignore();
            return;
        }
        QModelIndex next =
            nextCell(currentIndex(), key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        if (next.isValid()) setCurrentIndex(next);
        event->accept();
        return;
    }
    // The key is accepted even when deleting is switched off, so it does not reach the tree or a
    // parent widget. Plain Delete is not handled here.
    if (key == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        if (options.deleting) deleteFocused();
        event->accept();
        return;
    }
    if (key == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        if (options.inserting) insertRecord();
        event->accept();
        return;
    }
    // A plain tree opens and closes branches on "-", "+" and "*"; on an editable cell they are
    // typed into its editor like any other character (a negative quantity keeps its sign).
    if ((key == Qt::Key_Minus || key == Qt::Key_Plus || key == Qt::Key_Asterisk) && state() != EditingState &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        edit(currentIndex(), AnyKeyPressed, event)) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// A click on the selected row opens the clicked cell's editor only after the double-click interval,
// and until then the view refuses any other edit: what a buyer types right after clicking a
// quantity went to the type-ahead search, which moved to another row, and the rest of the figure
// landed in another product. A key opens the editor at once, with the key in it (asking for an
// edit on a current-cell change cancels the pending one); type-ahead search is off.
bool TableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if ((trigger == AnyKeyPressed || trigger == EditKeyPressed) && state() != EditingState)
        QTreeView::edit(index, CurrentChanged, nullptr);
    return QTreeView::edit(index, trigger, event);
}

// Does nothing without an open query or a focused record, and the confirmation handler, if there
// is one, can still refuse.
void TableView::deleteFocused() {
    dataaccess::Query* q = query();
    int record = focusedRecord();
    if (!q || !q->active() || record < 0) return;
    if (onConfirmDelete && !onConfirmDelete(record)) return;
    try {
        // deleteRecord takes no argument, so the query must stand on the focused record first. If
        // the move throws, the delete is not reached.
        q->moveTo(record);
        q->deleteRecord();
    } catch (...) {
        reportError(std::current_exception());
    }
}

void TableView::insertRecord() {
    dataaccess::Query* q = query();
    if (!q || !q->active()) return;
    // A record inserted inside a group takes the group's values.
    std::vector<std::pair<int, dataaccess::Value>> groupValues;
    const GridModel::Node* n = m_model->node(currentIndex());
    if (options.assignGroupValuesOnInsert && currentIndex().isValid() && n) {
        if (n->kind == NodeKind::GroupFooter) n = n->group;
        for (const GridModel::Node* g = n->kind == NodeKind::Group ? n : n->parent;
             g && g->kind == NodeKind::Group; g = g->parent)
            groupValues.emplace_back(m_model->fieldOf(g->groupColumn), g->key);
    }
    try {
        q->insert();
        for (auto& [field, value] : groupValues)
            if (field >= 0) q->field(field).setValue(value);
    } catch (...) {
        reportError(std::current_exception());
    }
}

// --- layout --------------------------------------------------------------------------------------

QStringList TableView::columnLayout() const {
    QStringList lines;
    for (GridColumn* c : m_columns)
        lines << QStringLiteral("%1;%2;%3;%4;%5")
                     .arg(c->objectName())
                     .arg(c->width())
                     .arg(c->index())
                     .arg(c->bandPosition())
                     .arg(c->isVisible() ? 1 : 0);
    return lines;
}

// Lines are applied one by one, and a bad one is skipped whole: a wrong number of parts, an
// unknown column, a part that is not a number, or a negative width. Columns without a line keep
// their present layout. The lock delays the relayout until all lines are in.
void TableView::applyColumnLayout(const QStringList& lines) {
    const UpdateLock atualizacao(*this);
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(';'));
        GridColumn* c = f.size() == 5 ? column(f[0]) : nullptr;
        bool ok[4] = {};
        const int width = c ? f[1].toInt(&ok[0]) : 0, index = c ? f[2].toInt(&ok[1]) : 0,
                  position = c ? f[3].toInt(&ok[2]) : 0, visible = c ? f[4].toInt(&ok[3]) : 0;
        if (!c || !ok[0] || !ok[1] || !ok[2] || !ok[3] || width < 0) continue;
        c->setWidth(width);
        c->setIndex(index);
        // The position means something only inside a band, so the column stays in the band it has
        // now and just takes the saved place there.
        if (c->band()) c->setBand(c->band(), position);
        c->setVisible(visible != 0);
    }
}

void TableView::markDefaultLayout() {
    m_defaultLayout = columnLayout();
}

void TableView::restoreDefaultLayout() {
    applyColumnLayout(m_defaultLayout);
}

// Only the sign of step counts: the column moves past one shown neighbour, even for a step of 3.
// Hidden columns are jumped over, and at the edge nothing changes. With A, a hidden H and B,
// moving A to the right gives B, H, A.
void TableView::moveColumn(GridColumn* column, int step) {
    if (!column || step == 0) return;
    // The columns beside it: those of its band by position, or the free ones by index.
    std::vector<GridColumn*> row;
    for (GridColumn* c : displayColumns())
        if (c->band() == column->band()) row.push_back(c);
    auto at = std::find(row.begin(), row.end(), column);
    if (at == row.end()) return;
    auto to = at;
    do {
        if ((step < 0 && to == row.begin()) || (step > 0 && to + 1 == row.end())) return;
        to += step < 0 ? -1 : 1;
    } while (!isColumnShown(*to));
    std::iter_swap(at, to);
    const UpdateLock atualizacao(*this);
    // The whole row is numbered again from 0, because earlier positions may have gaps or
    // duplicates that a plain exchange of two numbers would not settle.
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i]->band())
            row[i]->setBand(row[i]->band(), static_cast<int>(i));
        else
            row[i]->setIndex(static_cast<int>(i));
    }
}

// A click outside the columns finds no column, and the menu then has only the entries for the
// whole grid.
void TableView::showHeaderMenu(const QPoint& pos) {
    if (!options.headerMenu) return;
    GridColumn* col = m_model->column(m_header->logicalIndexAt(pos));
    QMenu menu(this);
    if (col) {
        if (col->groupIndex() < 0) {
            // The new level gets the count of existing ones as its index: with two levels at 0 and
            // 1 it becomes 2, the innermost.
            menu.addAction(text(textkey::GroupByColumn, QStringLiteral("Agrupar por esta coluna")), this,
                           [this, col] { col->setGroupIndex(static_cast<int>(groupingColumns().size())); });
        }
        menu.addAction(text(textkey::HideColumn, QStringLiteral("Ocultar esta coluna")), this,
                       [col] { col->setVisible(false); });
        menu.addAction(text(textkey::MoveLeft, QStringLiteral("Mover para a esquerda")), this,
                       [this, col] { moveColumn(col, -1); });
        menu.addAction(text(textkey::MoveRight, QStringLiteral("Mover para a direita")), this,
                       [this, col] { moveColumn(col, 1); });
    }
    if (hasDefaultLayout())
        menu.addAction(text(textkey::DefaultLayout, QStringLiteral("Restaurar layout padrão")), this,
                       [this] { restoreDefaultLayout(); });
    if (!groupingColumns().empty()) {
        menu.addAction(text(textkey::ClearGrouping, QStringLiteral("Remover agrupamento")), this,
                       [this] { clearGrouping(); });
        menu.addSeparator();
        menu.addAction(text(textkey::FullExpand, QStringLiteral("Expandir tudo")), this,
                       [this] { fullExpand(); });
        menu.addAction(text(textkey::FullCollapse, QStringLiteral("Recolher tudo")), this,
                       [this] { fullCollapse(); });
    }
    menu.addSeparator();
    QAction* footer = menu.addAction(text(textkey::ShowFooter, QStringLiteral("Rodapé")), this,
                                     [this](bool on) { setFooterVisible(on); });
    // Setting the check mark does not emit triggered, so preparing the entry does not call
    // setFooterVisible; only the user's click does.
    footer->setCheckable(true);
    footer->setChecked(m_footerVisible);
    menu.exec(m_header->mapToGlobal(pos));
}

// --- painting ------------------------------------------------------------------------------------

void TableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    // Rows other than groups, group footers included, are drawn by the tree cell by cell.
    const GridModel::Node* n = m_model->node(index);
    if (!n || n->kind != NodeKind::Group) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // A group row spans the shown columns: branch glyph, then "Caption : value".
    int left = INT_MAX, right = INT_MIN;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c)) continue;
        int x = columnViewportPosition(c);
        left = std::min(left, x);
        right = std::max(right, x + columnWidth(c));
    }
    if (left >= right) return;
    QRect r(left, option.rect.top(), right - left, option.rect.height());
    // Nodes are compared instead of indexes, as the current cell may be in any column of the group
    // row.
    bool current = currentIndex().isValid() && m_model->node(currentIndex()) == n;
    painter->save();
    painter->fillRect(r, current ? styles.selectionColor : styles.groupColor);
    painter->setPen(QColor(0xC8, 0xC8, 0xC8));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // One step more than the level leaves room for the group's own branch mark: with an
    // indentation of 14, level 0 takes 14 pixels and level 1 takes 28.
    int branchWidth = indentation() * (n->level + 1);
    drawBranches(painter, QRect(r.left(), r.top(), branchWidth, r.height()), index);
    QFont f = font();
    f.setBold(true);
    painter->setFont(f);
    painter->setPen(current ? styles.selectionTextColor : styles.textColor);
    painter->drawText(r.adjusted(branchWidth + 4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, n->text);
    painter->restore();
}

void TableView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // Drawn after the base class has finished, so the message lies over the empty background. It
    // also appears when a filter leaves no rows.
    if (m_model->rowCount() == 0) {
        QPainter p(viewport());
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   text(textkey::NoData, QStringLiteral("<Sem dados para exibir>")));
    }
}

// --- BandedTableView -----------------------------------------------------------------------------

BandedTableView::BandedTableView(QWidget* parent) : TableView(parent) {}

// Like a new column, a band is placed last and registered before anything asks for a relayout. A
// width of 0 or less leaves the band without a width of its own, and its columns are then not
// fitted to it.
GridBand* BandedTableView::createBand(const QString& name, const QString& caption, int width) {
    auto* b = new GridBand(this, this, name, static_cast<int>(m_bands.size()));
    b->caption = caption;
    m_bands.push_back(b);
    if (width > 0)
        b->setWidth(width);
    else
        structureChanged();
    return b;
}

GridBand* BandedTableView::band(const QString& name) const {
    for (GridBand* b : m_bands)
        if (b->objectName() == name) return b;
    return nullptr;
}

std::vector<GridBand*> BandedTableView::displayBands() const {
    return bandsInDisplayOrder(m_bands);
}

// Orders the columns by their bands instead of by column index alone, which is also the order
// moveColumn uses to find neighbours within a band.
std::vector<GridColumn*> BandedTableView::displayColumns() const {
    return columnsByBand(m_bands, columns());
}

void exportGrid(GridControl& grid, const QString& fileName, ExportFormat format,
                const ExportOptions& options) {
    // Without a view there is nothing to export, and the caller gets an ExportError before any
    // file name is used.
    if (!grid.view()) throw ExportError("A grade não tem visão para exportar.");
    exportGrid(*grid.view(), fileName, format, options);
}

// --- GridControl ---------------------------------------------------------------------------------

GridControl::GridControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_groupBox = new QLabel(this);
    m_groupBox->setContentsMargins(6, 4, 6, 4);
    m_groupBox->setStyleSheet(QStringLiteral("background:#A0A0A0;color:#FFFFFF"));
    m_groupBox->hide();
    layout->addWidget(m_groupBox);
}

// The previous view is taken out of the layout and disconnected but not deleted, and it remains a
// child of this widget. Passing null leaves the control without a view.
void GridControl::setView(TableView* view) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (m_view) {
        layout->removeWidget(m_view);
        layout->removeWidget(m_view->footerBar());
        disconnect(m_view, nullptr, this, nullptr);
    }
    m_view = view;
    if (!view) return;
    view->setParent(this);
    layout->addWidget(view, 1);
    // Giving the footer this parent is what allows it to show, as relayout and setFooterVisible
    // keep it hidden while it belongs to the view. setParent also hides a widget, so its
    // visibility is set again afterwards.
    view->footerBar()->setParent(this);
    layout->addWidget(view->footerBar());
    view->footerBar()->setVisible(view->footerVisible());
    view->show();
    // The handler reads m_view, which is the sender, because setView disconnects the old view
    // before replacing it.
    connect(view, &TableView::layoutUpdated, this, [this] {
        m_view->footerBar()->setVisible(m_view->footerVisible());
        updateGroupByBox();
    });
    updateGroupByBox();
}

// Shows the captions from the outermost grouping level to the innermost, such as "Region > City",
// or a hint on how to group when there is none. It reads the options each time, but runs only on
// setView and on layoutUpdated.
void GridControl::updateGroupByBox() {
    if (!m_view || !m_view->options.groupByBox) {
        m_groupBox->hide();
        return;
    }
    QStringList captions;
    for (GridColumn* c : m_view->groupingColumns()) captions << c->caption;
    m_groupBox->setText(
        captions.isEmpty()
            ? text(textkey::GroupByBox,
                   QStringLiteral("Clique com o botão direito no título de uma coluna para agrupar por ela"))
            : captions.join(QStringLiteral(" > ")));
    m_groupBox->show();
}

} // namespace grid
