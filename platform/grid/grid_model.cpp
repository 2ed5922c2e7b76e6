/*
 * Turns the flat records of a row source into a tree of group, data and group footer rows and
 * serves it as a Qt item model. A rebuild runs in a fixed order inside a model reset: fields are
 * resolved, records filtered and sorted, nodes built, then sums accumulated up the parent links.
 * Summary, sort and filter settings are only stored until such a rebuild. Source signals end in a
 * rebuild or, when no record changes its group or visibility, in dataChanged with fresh sums.
 * Indexes point to nodes, so none outlives a rebuild.
 */
#include "grid/grid_model.h"

#include <set>

#include <algorithm>
#include <numeric>

namespace grid {

using dataaccess::DataType;
using dataaccess::Value;

GridModel::GridModel(RowSource* source, GridModelHost* host, QObject* parent)
    : QAbstractItemModel(parent), m_source(source), m_host(host) {
    connect(source, &QAbstractItemModel::modelReset, this, &GridModel::sourceReset);
    connect(source, &QAbstractItemModel::dataChanged, this, &GridModel::sourceDataChanged);
    // Inserting and removing share one slot because both shift the record numbers kept in the
    // nodes, which only a rebuild can renew.
    connect(source, &QAbstractItemModel::rowsInserted, this, &GridModel::sourceRowsChanged);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &GridModel::sourceRowsChanged);
}

// --- summaries -----------------------------------------------------------------------------------

SummaryItem& GridModel::addFooterSummary(GridColumn* column, SummaryKind kind, const QString& format,
                                         const QString& fieldName) {
    // The reference returned points into a vector: finish setting up the item before adding
    // another, since growth may move it.
    m_footerItems.push_back(SummaryItem{column, fieldName, kind, format, nullptr, {}});
    return m_footerItems.back();
}

SummaryItem& GridModel::addGroupSummary(GridColumn* column, SummaryKind kind, const QString& format,
                                        GridColumn* groupedBy, const QString& fieldName) {
    // Without a groupedBy column the item applies to the groups of every level; with one, only to
    // groups of that column.
    m_groupItems.push_back(SummaryItem{column, fieldName, kind, format, groupedBy, {}});
    return m_groupItems.back();
}

void GridModel::clearSummaries() {
    m_footerItems.clear();
    m_groupItems.clear();
}

void GridModel::setGroupFooterMode(GroupFooterMode mode) {
    if (mode == m_groupFooterMode) return;
    m_groupFooterMode = mode;
}

// --- structure -----------------------------------------------------------------------------------

void GridModel::setColumns(std::vector<GridColumn*> columns) {
    m_columns = std::move(columns);
    rebuild(true);
}

GridColumn* GridModel::column(int c) const {
    return c >= 0 && c < static_cast<int>(m_columns.size()) ? m_columns[static_cast<std::size_t>(c)]
                                                            : nullptr;
}

int GridModel::columnOf(const GridColumn* col) const {
    auto it = std::find(m_columns.begin(), m_columns.end(), col);
    return it == m_columns.end() ? -1 : static_cast<int>(it - m_columns.begin());
}

int GridModel::fieldOf(int c) const {
    return c >= 0 && c < static_cast<int>(m_fields.size()) ? m_fields[static_cast<std::size_t>(c)] : -1;
}

int GridModel::fieldOf(const GridColumn* col) const {
    int c = columnOf(col);
    return c >= 0 ? fieldOf(c) : m_source->fieldIndex(col ? col->fieldName() : QString());
}

void GridModel::resolveFields() {
    // Field numbers are looked up by name once per rebuild and cached in step with the columns and
    // summary items, so these lists must be refilled before build and computeSummaries use them.
    m_fields.clear();
    for (GridColumn* c : m_columns) m_fields.push_back(m_source->fieldIndex(c->fieldName()));
    m_groupColumns.clear();
    m_groupFields.clear();
    std::vector<GridColumn*> grouped;
    // Grouping needs a field in the source: a column with a group index but no such field is left
    // out, and the levels below it move up.
    for (GridColumn* c : m_columns)
        if (c->groupIndex() >= 0 && m_source->fieldIndex(c->fieldName()) >= 0) grouped.push_back(c);
    // Group indexes need not be consecutive, only ordered: 0, 2, 5 give levels 0, 1, 2. Columns
    // with equal indexes keep their display order.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](GridColumn* a, GridColumn* b) { return a->groupIndex() < b->groupIndex(); });
    for (GridColumn* c : grouped) {
        m_groupColumns.push_back(c);
        m_groupFields.push_back(m_source->fieldIndex(c->fieldName()));
    }
    auto fieldsOf = [this](const std::vector<SummaryItem>& items) {
        std::vector<int> out;
        for (const SummaryItem& s : items) {
            // The item's own field name wins over its column's, so a sum can stand under one
            // column and add up another field.
            QString f = !s.fieldName.isEmpty() ? s.fieldName : (s.column ? s.column->fieldName() : QString());
            out.push_back(m_source->fieldIndex(f));
        }
        return out;
    };
    m_footerFields = fieldsOf(m_footerItems);
    m_footerOncePer.clear();
    // -1 means that the item has no once-per field and takes in every record.
    for (const SummaryItem& s : m_footerItems)
        m_footerOncePer.push_back(s.oncePerField.isEmpty() ? -1 : m_source->fieldIndex(s.oncePerField));
    m_groupSummaryFields = fieldsOf(m_groupItems);
}

void GridModel::rebuild(bool keepExpansion) {
    // The flag holds only during the reset, so a view must read it while handling modelReset; it
    // is cleared before the two signals below.
    m_keepExpansion = keepExpansion;
    beginResetModel();
    resolveFields();
    build();
    computeSummaries();
    endResetModel();
    m_keepExpansion = false;
    emit summariesChanged();
    emit recordsChanged();
}

void GridModel::setSort(GridColumn* column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
}

// The records that pass the filter, by their group keys and then by the sort column.
std::vector<int> GridModel::shownInOrder() const {
    // The result holds record numbers, not positions. Both the early return and the stable sort
    // leave ties in source order.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(m_records));
    for (int r = 0; r < m_records; ++r)
        if (!m_filter || m_filter(r)) order.push_back(r);
    const std::size_t levels = m_groupFields.size();
    GridColumn* sortBy = m_sortColumn && columnOf(m_sortColumn) >= 0 ? m_sortColumn.data() : nullptr;
    if (levels == 0 && !sortBy) return order;
    // One value per record for the sort column: a calculated column is computed once.
    std::vector<Value> keys;
    if (sortBy) {
        // Indexed by record number so that the comparison can use a and b directly; slots of
        // records filtered out stay unused.
        keys.resize(static_cast<std::size_t>(m_records));
        for (int r : order) keys[static_cast<std::size_t>(r)] = value(r, sortBy);
    }
    // The direction applies to the sort column only. With groups 1 and 2 and a descending sort,
    // group 1 still comes first, but its records run 30, 20, 10.
    const int direction = m_sortOrder == Qt::DescendingOrder ? -1 : 1;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (std::size_t l = 0; l < levels; ++l) {
            int c = dataaccess::compareValues(m_source->value(a, m_groupFields[l]),
                                              m_source->value(b, m_groupFields[l]));
            if (c != 0) return c < 0;
        }
        if (!sortBy) return false;
        return direction * dataaccess::compareValues(keys[static_cast<std::size_t>(a)],
                                                     keys[static_cast<std::size_t>(b)]) <
               0;
    });
    return order;
}

void GridModel::build() {
    // Frees every node that earlier indexes and node pointers refer to, which is why this runs
    // only between beginResetModel and endResetModel.
    m_nodes.clear();
    m_root = Node();
    m_root.level = -1;
    m_records = m_source->rowCount();
    m_recordNode.assign(static_cast<std::size_t>(m_records), nullptr);

    const std::vector<int> order = shownInOrder();
    m_shown = static_cast<int>(order.size());
    const std::size_t levels = m_groupFields.size();

    // The group now receiving records at each level. One open group per level is enough because
    // the order puts records with equal keys next to each other.
    std::vector<Node*> open(levels, nullptr);
    for (int rec : order) {
        // The first level whose key differs from the open group's starts new groups from there on.
        std::size_t from = levels;
        for (std::size_t l = 0; l < levels; ++l) {
            if (!open[l] || !(open[l]->key == m_source->value(rec, m_groupFields[l]))) {
                from = l;
                break;
            }
        }
        // With groups A and 1 open, a record A, 2 gives from = 1: only a new level 1 group under
        // A. A record B, 2 after it gives from = 0, so level 1 also gets a new group although its
        // key is still 2. Equal keys leave from at levels, and nothing is opened.
        for (std::size_t l = from; l < levels; ++l) {
            // The deque never moves its elements when it grows at the end, so the node pointers
            // kept in parents, children and m_recordNode stay valid.
            Node& g = m_nodes.emplace_back();
            g.kind = NodeKind::Group;
            g.level = static_cast<int>(l);
            g.parent = l == 0 ? &m_root : open[l - 1];
            g.groupColumn = m_groupColumns[l];
            g.key = m_source->value(rec, m_groupFields[l]);
            QString keyText = formatValue(g.groupColumn, m_groupFields[l], g.key);
            // The callback is given the record that opened the group, the first one in display
            // order, and its text also goes into the path.
            if (g.groupColumn->onGetDisplayText)
                g.groupColumn->onGetDisplayText(*g.groupColumn, rec, keyText);
            g.text = g.groupColumn->caption + QStringLiteral(" : ") + keyText;
            // The path joins the key texts from the outermost level inwards, so "2024" over "May"
            // is told apart from "May" under another year. Being text, it can be compared after
            // the nodes themselves are gone.
            g.path = (l == 0 ? QString() : g.parent->path + QChar(0x1F)) + keyText;
            g.parent->children.push_back(&g);
            open[l] = &g;
        }
        Node& d = m_nodes.emplace_back();
        d.kind = NodeKind::Data;
        d.level = static_cast<int>(levels);
        d.record = rec;
        d.parent = levels ? open[levels - 1] : &m_root;
        d.parent->children.push_back(&d);
        m_recordNode[static_cast<std::size_t>(rec)] = &d;
        // The record counts at all its levels, so an outer group's count includes the records of
        // its inner groups.
        for (std::size_t l = 0; l < levels; ++l) ++open[l]->recordCount;
    }

    // Group footers, for groups that have summaries to show.
    GroupFooterMode mode = m_groupFooterMode;
    const auto& items = m_groupItems;
    if (mode != GroupFooterMode::Hidden && !items.empty() && levels > 0) {
        // The groups are collected first because the footers are appended to m_nodes below, and
        // that would invalidate an iteration over it.
        std::vector<Node*> groups;
        for (Node& n : m_nodes)
            if (n.kind == NodeKind::Group) groups.push_back(&n);
        for (Node* g : groups) {
            bool any = std::any_of(items.begin(), items.end(), [&](const SummaryItem& s) {
                return !s.groupedBy || s.groupedBy == g->groupColumn;
            });
            if (!any) continue;
            Node& f = m_nodes.emplace_back();
            f.kind = NodeKind::GroupFooter;
            f.group = g;
            // As the group's last child the footer disappears when the group is collapsed.
            if (mode == GroupFooterMode::WhenExpanded) {
                f.level = g->level + 1;
                f.parent = g;
                g->children.push_back(&f);
            } else {
                f.level = g->level;
                f.parent = g->parent;
                auto& sib = g->parent->children;
                // As the next sibling the footer stays visible when the group is collapsed:
                // children A, B become A, footer of A, B, footer of B.
                sib.insert(std::find(sib.begin(), sib.end(), g) + 1, &f);
            }
        }
    }
    // Rows are numbered only now, since inserting footers shifts the siblings behind them. indexOf
    // relies on each number matching the place in children. The lambda receives itself as an
    // argument in order to recurse.
    auto number = [](Node& parent, auto& self) -> void {
        for (std::size_t i = 0; i < parent.children.size(); ++i) {
            parent.children[i]->row = static_cast<int>(i);
            if (parent.children[i]->kind == NodeKind::Group) self(*parent.children[i], self);
        }
    };
    number(m_root, number);
}

void GridModel::accumulate(Aggregate& a, const Value& v) const {
    // Nulls count for nothing, so the average of 10, null and 20 is 15, not 10.
    if (v.isNull()) return;
    std::optional<double> x = dataaccess::numericValue(v);
    if (!x) {
        ++a.count;
        return;
    }
    if (a.count == 0) a.min = a.max = *x;
    a.min = std::min(a.min, *x);
    a.max = std::max(a.max, *x);
    a.sum += *x;
    ++a.count;
}

void GridModel::computeSummaries() {
    const auto& footerItems = m_footerItems;
    const auto& groupItems = m_groupItems;
    // Results are cleared before the early return below, so a call with nothing to add up still
    // leaves no old sums behind.
    m_footer.assign(footerItems.size(), Aggregate{});
    for (Node& n : m_nodes)
        if (n.kind == NodeKind::Group) n.aggregates.assign(groupItems.size(), Aggregate{});
    if (footerItems.empty() && (groupItems.empty() || m_groupFields.empty())) return;
    std::vector<std::set<std::string>> counted(footerItems.size());
    for (int rec = 0; rec < m_records; ++rec) {
        if (!m_recordNode[static_cast<std::size_t>(rec)]) continue; // filtered out
        for (std::size_t i = 0; i < footerItems.size(); ++i) {
            if (m_footerFields[i] < 0) continue;
            // Only the first record, in source order, with a given once-per value is added. If
            // three records share order 7 and each carries its freight of 50, the sum gets 50
            // rather than 150.
            if (i < m_footerOncePer.size() && m_footerOncePer[i] >= 0 &&
                !counted[i].insert(m_source->value(rec, m_footerOncePer[i]).asString()).second)
                continue;
            accumulate(m_footer[i], m_source->value(rec, m_footerFields[i]));
        }
        if (groupItems.empty()) continue;
        // Each record is added directly to every enclosing group, not passed on from inner
        // results, so an outer average weighs records and not groups.
        for (Node* g = m_recordNode[static_cast<std::size_t>(rec)]->parent; g && g != &m_root; g = g->parent)
            for (std::size_t i = 0; i < groupItems.size(); ++i)
                if (m_groupSummaryFields[i] >= 0 &&
                    (!groupItems[i].groupedBy || groupItems[i].groupedBy == g->groupColumn))
                    accumulate(g->aggregates[i], m_source->value(rec, m_groupSummaryFields[i]));
    }
}

double GridModel::summaryValue(const SummaryItem& item, const Aggregate& a, int records) const {
    switch (item.kind) {
    case SummaryKind::Sum:
        return a.sum;
    case SummaryKind::Count:
        // An item with neither field nor column counts records, any other only non-null values:
        // for 5 records with 2 nulls, 5 against 3.
        return item.fieldName.isEmpty() && !item.column ? records : a.count;
    case SummaryKind::Min:
        return a.min;
    case SummaryKind::Max:
        return a.max;
    case SummaryKind::Average:
        return a.count ? a.sum / a.count : 0;
    }
    return 0;
}

std::optional<double> GridModel::footerValue(int item) const {
    const auto& items = m_footerItems;
    // The second size check covers an item added since the last rebuild, which has no aggregate
    // yet.
    if (item < 0 || item >= static_cast<int>(items.size()) || item >= static_cast<int>(m_footer.size()))
        return std::nullopt;
    const Aggregate& a = m_footer[static_cast<std::size_t>(item)];
    const SummaryItem& s = items[static_cast<std::size_t>(item)];
    // Without values a sum, minimum, maximum or average is reported as missing rather than as 0;
    // for a count, 0 is a real answer.
    if (a.count == 0 && s.kind != SummaryKind::Count) return std::nullopt;
    return summaryValue(s, a, m_records);
}

std::optional<double> GridModel::groupSummaryValue(const Node* group, int item) const {
    const auto& items = m_groupItems;
    if (!group || group->kind != NodeKind::Group || item < 0 ||
        item >= static_cast<int>(group->aggregates.size()))
        return std::nullopt;
    const SummaryItem& s = items[static_cast<std::size_t>(item)];
    // Every group has a slot for every item, including those meant for other grouping columns;
    // these slots are never filled and must not be read as results.
    if (s.groupedBy && s.groupedBy != group->groupColumn) return std::nullopt;
    const Aggregate& a = group->aggregates[static_cast<std::size_t>(item)];
    if (a.count == 0 && s.kind != SummaryKind::Count) return std::nullopt;
    return summaryValue(s, a, group->recordCount);
}

QString GridModel::footerText(const GridColumn* col) const {
    const auto& items = m_footerItems;
    QStringList parts;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].column != col) continue;
        auto v = footerValue(static_cast<int>(i));
        // The flag goes along with the number because 0 alone would not tell an empty result from
        // a true zero. Several items under one column become one line each.
        parts << summaryText(items[i], v.value_or(0), v.has_value());
    }
    return parts.join(QLatin1Char('\n'));
}

QString GridModel::groupFooterText(const Node* footer, const GridColumn* col) const {
    if (!footer || footer->kind != NodeKind::GroupFooter) return {};
    const auto& items = m_groupItems;
    QStringList parts;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].column != col) continue;
        // Skipped before the text is made, so items of other levels add no line to this footer.
        if (items[i].groupedBy && items[i].groupedBy != footer->group->groupColumn) continue;
        auto v = groupSummaryValue(footer->group, static_cast<int>(i));
        parts << summaryText(items[i], v.value_or(0), v.has_value());
    }
    return parts.join(QLatin1Char('\n'));
}

// --- source notifications ------------------------------------------------------------------------

void GridModel::sourceReset() {
    rebuild(keepsExpansionOnReset());
}

void GridModel::sourceRowsChanged() {
    rebuild(true);
}

bool GridModel::shownChanged(int record) const {
    // True in both directions: a record in the tree that the filter now rejects, and one outside
    // it that the filter now accepts.
    return (!m_filter || m_filter(record)) != (nodeOfRecord(record) != nullptr);
}

bool GridModel::keysChanged(int record) const {
    // A record without a node is filtered out and has no group to leave; shownChanged decides
    // whether it comes back.
    const Node* n = nodeOfRecord(record);
    if (!n) return false;
    const Node* g = n->parent;
    // Levels run from the innermost outwards in step with the parent links, so each group's key is
    // compared with the field of its own level.
    for (std::size_t l = m_groupFields.size(); l-- > 0; g = g->parent) {
        if (!g || g->kind != NodeKind::Group) return true;
        if (!(g->key == m_source->value(record, m_groupFields[l]))) return true;
    }
    return false;
}

void GridModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    // With a different row count the record numbers in the tree no longer match the source, so the
    // range cannot be used.
    if (m_records != m_source->rowCount()) {
        rebuild(true);
        return;
    }
    // One record that changes its group or visibility is enough to rebuild, and the rebuild covers
    // the rest of the range.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        if ((!m_groupFields.empty() && keysChanged(r)) || (m_filter && shownChanged(r))) {
            rebuild(true);
            return;
        }
    if (topLeft.row() == bottomRight.row()) {
        // The whole row is announced, not just the edited cell, because calculated columns may
        // depend on the changed field.
        if (const Node* n = nodeOfRecord(topLeft.row()))
            emit dataChanged(indexOf(n, 0), indexOf(n, columnCount() - 1));
    } else {
        // Many rows: one change per group holding any of them.
        std::vector<const Node*> parents;
        // Comparing with the last parent keeps runs of neighbours short; sorting and unique then
        // remove the repeats that are not adjacent.
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            if (const Node* n = nodeOfRecord(r); n && (parents.empty() || parents.back() != n->parent))
                parents.push_back(n->parent);
        std::sort(parents.begin(), parents.end());
        parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
        for (const Node* p : parents) {
            // For the root this is the invalid index, which index and rowCount take as the top
            // level.
            const QModelIndex parent = indexOf(p, 0);
            emit dataChanged(index(0, 0, parent), index(rowCount(parent) - 1, columnCount() - 1, parent));
        }
    }
    // Values changed but not the tree, so recomputing the sums is enough. Group footers are rows
    // and get dataChanged; the view footer is no row and relies on summariesChanged.
    if (!m_footerItems.empty() || !m_groupItems.empty()) {
        computeSummaries();
        for (const Node& n : m_nodes)
            if (n.kind == NodeKind::GroupFooter)
                emit dataChanged(indexOf(&n, 0), indexOf(&n, columnCount() - 1));
        emit summariesChanged();
    }
    emit recordsChanged();
}

// --- Qt model ------------------------------------------------------------------------------------

const GridModel::Node* GridModel::node(const QModelIndex& index) const {
    if (!index.isValid()) return &m_root;
    // The internal pointer is the parent of the indexed node, not the node itself; the row picks
    // the child. index, indexOf and parent must all keep to this.
    const Node* parent = static_cast<const Node*>(index.internalPointer());
    if (!parent || index.row() < 0 || index.row() >= static_cast<int>(parent->children.size()))
        return nullptr;
    return parent->children[static_cast<std::size_t>(index.row())];
}

QModelIndex GridModel::indexOf(const Node* n, int column) const {
    // The root maps to the invalid index, as Qt expects for the top of a tree.
    if (!n || n == &m_root || !n->parent) return {};
    return createIndex(n->row, column, const_cast<Node*>(n->parent));
}

const GridModel::Node* GridModel::nodeOfRecord(int record) const {
    if (record < 0 || record >= static_cast<int>(m_recordNode.size())) return nullptr;
    return m_recordNode[static_cast<std::size_t>(record)];
}

QModelIndex GridModel::indexOfRecord(int record, int column) const {
    return indexOf(nodeOfRecord(record), column);
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = node(parent);
    // The bounds are checked here because createIndex accepts any numbers.
    if (!p || row < 0 || row >= static_cast<int>(p->children.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, const_cast<Node*>(p));
}

QModelIndex GridModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const Node* p = static_cast<const Node*>(child.internalPointer());
    // The parent is given in column 0, the only column in which rowCount reports children.
    return p == &m_root ? QModelIndex() : indexOf(p, 0);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only the first column has children; otherwise each cell of a group row
    // would seem to carry the whole group.
    if (parent.isValid() && parent.column() != 0) return 0;
    const Node* p = node(parent);
    return p ? static_cast<int>(p->children.size()) : 0;
}

int GridModel::columnCount(const QModelIndex&) const {
    return static_cast<int>(m_columns.size());
}

bool GridModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

Value GridModel::value(int record, const GridColumn* col) const {
    // The calculation comes before any source field, so a calculated column needs none.
    if (col && col->calculate) return col->calculate(record);
    return m_source->value(record, fieldOf(col));
}

QString GridModel::formatValue(const GridColumn* col, int field, const Value& v) const {
    if (v.isNull() || !col) return {};
    switch (col->editor) {
    case EditorKind::CheckBox:
        return {};
    case EditorKind::ImageList:
        for (const ImageItem& item : col->imageList.items)
            if (sameValue(item.value, v)) return item.description;
        // A value that matches no item shows as blank, not as the raw value.
        return {};
    default:
        break;
    }
    const std::string fieldFormat = m_source->displayFormat(field);
    // The column's own format first, then its editor's, then the field's.
    std::string fmt = col->displayFormat.toStdString();
    if (v.type() == DataType::DateTime) {
        // A column format that is not a date format is passed over for dates: with ",0.00" on the
        // column, a date editor's own format is used, and for other editors the field's.
        if (!dataaccess::isDateFormat(fmt))
            fmt = col->editor == EditorKind::Date ? col->date.displayFormat.toStdString() : fieldFormat;
    } else if (fmt.empty() && col->editor == EditorKind::Currency) {
        fmt = col->currency.displayFormat().toStdString();
    }
    if (fmt.empty()) fmt = fieldFormat;
    return QString::fromStdString(dataaccess::formatValue(v, fmt, dataaccess::DateDefault::ShortDate));
}

QString GridModel::cellText(int record, GridColumn* col) const {
    QString text = formatValue(col, fieldOf(col), value(record, col));
    // The callback runs whatever the value, so it can also give a text to null or tick cells,
    // which arrive here blank.
    if (col && col->onGetDisplayText) col->onGetDisplayText(*col, record, text);
    return text;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    const Node* n = node(index);
    if (!n || !index.isValid()) return {};
    GridColumn* col = column(index.column());
    // These three roles are answered for every kind of row before the switch; a group or footer
    // row gives -1 as its record.
    if (role == KindRole) return static_cast<int>(n->kind);
    if (role == LevelRole) return n->level;
    if (role == RecordRole) return n->record;
    switch (n->kind) {
    case NodeKind::Group:
        // The caption belongs to column 0 only, so it is not repeated across the other columns.
        if (role == Qt::DisplayRole && index.column() == 0) return n->text;
        return {};
    case NodeKind::GroupFooter:
        if (role == Qt::DisplayRole) return groupFooterText(n, col);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case NodeKind::Data:
        break;
    }
    switch (role) {
    case Qt::DisplayRole:
        return cellText(n->record, col);
    case Qt::EditRole:
    case ValueRole:
        return QVariant::fromValue(value(n->record, col));
    case Qt::TextAlignmentRole: {
        // The column's alignment wins; without one the choice is made cell by cell from the type
        // of the value.
        if (col && col->alignment) return QVariant::fromValue(col->alignment);
        DataType t = value(n->record, col).type();
        bool number = t == DataType::Float || t == DataType::Integer;
        return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole: {
        if (!m_host || !col) return {};
        QString tip = m_host->cellToolTip(n->record, col);
        if (tip.isEmpty()) return {};
        return tip;
    }
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const Node* n = node(index);
    if (!n || n->kind != NodeKind::Data || (role != ValueRole && role != Qt::EditRole)) return false;
    GridColumn* col = column(index.column());
    int field = fieldOf(index.column());
    if (!col || field < 0) return false;
    // A variant that already holds a Value keeps its type. Anything else is passed on as text, so
    // 12 arrives as "12", and a null variant clears the field.
    Value v = value.canConvert<Value>() && value.userType() == qMetaTypeId<Value>()
                  ? value.value<Value>()
                  : (value.isNull() ? Value() : Value(value.toString().toStdString()));
    // Any one of these is enough to post at once: the host's general rule or the immediate posting
    // of the column's own editor.
    bool post = (m_host && m_host->postsEditsAtOnce()) ||
                (col->editor == EditorKind::CheckBox && col->checkBox.immediatePost) ||
                (col->editor == EditorKind::Date && col->date.immediatePost) ||
                (col->editor == EditorKind::Memo && col->memo.immediatePost);
    // No dataChanged is emitted here: the row, its group and the sums are refreshed when the
    // source signals the change to sourceDataChanged.
    m_source->setValue(n->record, field, v, post);
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    GridColumn* col = orientation == Qt::Horizontal ? column(section) : nullptr;
    if (!col) return {};
    switch (role) {
    case Qt::DisplayRole:
        return col->caption;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col->headerAlignment);
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    const Node* n = node(index);
    if (!n || !index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (n->kind != NodeKind::Data) return f;
    GridColumn* col = column(index.column());
    // A host's answer replaces the checks on the right entirely, so it has to consider read-only
    // columns and missing fields itself.
    const bool editable = m_host ? m_host->cellEditable(col)
                                 : col && !col->readOnly && fieldOf(col) >= 0 && m_source->writable();
    // Tick cells never get the editable flag, so views open no editor on them, yet setData still
    // accepts their values.
    if (editable && col->editor != EditorKind::CheckBox) f |= Qt::ItemIsEditable;
    if (n->kind == NodeKind::Data) f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace grid
