/*
 * Holds the description of a grid's columns and bands, puts them in display order, and supplies
 * summary texts and small button icons. Most setters store their value and then tell the host,
 * which may be null, that the layout or the grouping has changed. Column tables are turned into
 * objects by columnsFromRows through a caller's factory. The ordering functions only return new
 * lists and leave the objects as they are. Glyph icons are drawn once and shared through a cache.
 */
#include "grid/grid_column.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <map>

#include <algorithm>

namespace grid {

ImageList::ImageList(const QString& name, QObject* parent) : QObject(parent) {
    setObjectName(name);
}

int ImageList::add(const QIcon& icon) {
    m_icons.push_back(icon);
    // The position returned is the index that icon() takes; icons are only appended here, so
    // earlier indexes stay valid.
    return count() - 1;
}

QIcon ImageList::icon(int index) const {
    if (index < 0 || index >= count()) return {};
    return m_icons[static_cast<std::size_t>(index)];
}

GridBand::GridBand(ColumnHost* host, QObject* parent, const QString& name, int index)
    : QObject(parent), m_host(host), m_index(index) {
    setObjectName(name);
}

GridBand& GridBand::setWidth(int w) {
    m_width = w;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridBand& GridBand::setFixed(Fixed f) {
    m_fixed = f;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridBand& GridBand::setVisible(bool v) {
    m_visible = v;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridBand& GridBand::setIndex(int i) {
    m_index = i;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridColumn::GridColumn(ColumnHost* host, QObject* parent, const QString& name, int index)
    : QObject(parent), m_host(host), m_index(index) {
    setObjectName(name);
}

GridColumn& GridColumn::setFieldName(const QString& field) {
    m_fieldName = field;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridColumn& GridColumn::setVisible(bool v) {
    m_visible = v;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridColumn& GridColumn::setWidth(int w) {
    m_width = w;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridColumn& GridColumn::setBand(GridBand* band, int position) {
    m_band = band;
    m_bandPosition = position;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridColumn& GridColumn::setIndex(int i) {
    m_index = i;
    if (m_host) m_host->structureChanged();
    return *this;
}

GridColumn& GridColumn::setGroupIndex(int level) {
    m_groupIndex = level;
    // Grouping has its own notification, unlike the other setters, which report a structure
    // change.
    if (m_host) m_host->groupingChanged();
    return *this;
}

std::vector<GridColumn*> columnsFromRows(const std::vector<ColumnRow>& rows, const QString& prefix,
                                         const std::vector<GridBand*>& bands, const MakeColumn& make) {
    std::vector<GridColumn*> made;
    made.reserve(rows.size());
    for (const ColumnRow& row : rows) {
        // The factory creates the column, and this function only configures it and returns plain
        // pointers. The prefix goes before the row's object name, not its field name, so a later
        // columnNamed needs the prefixed name.
        GridColumn* col = make(prefix + QString::fromUtf8(row.name), QString::fromUtf8(row.field),
                               QString::fromUtf8(row.caption));
        col->headerAlignment = Qt::AlignCenter;
        col->readOnly = true;
        // A width of 0 in the table means not given and leaves the column's own width alone.
        if (row.width) col->setWidth(row.width);
        // A negative band number means no band. Otherwise it is a position in the bands list, and
        // at() throws for one past the end, so the bands must be made before the columns.
        if (row.band >= 0) col->setBand(bands.at(static_cast<std::size_t>(row.band)), row.bandPosition);
        if (row.headerColor) col->headerColor = QColor(QString::fromLatin1(row.headerColor));
        // A row may point at a caller's variable, which then receives the finished column.
        if (row.member) *row.member = col;
        made.push_back(col);
    }
    return made;
}

GridColumn* columnNamed(const std::vector<GridColumn*>& columns, const QString& name) {
    for (GridColumn* c : columns)
        if (c->objectName() == name) return c;
    return nullptr;
}

std::vector<GridBand*> bandsInDisplayOrder(std::vector<GridBand*> bands) {
    auto rank = [](GridBand* b) {
        // Left-fixed bands rank 0, unfixed ones 1 and the remaining kind 2, and rank goes before
        // index: a left-fixed band with index 5 still precedes an unfixed one with index 0.
        return b->fixed() == GridBand::Fixed::Left ? 0 : b->fixed() == GridBand::Fixed::None ? 1 : 2;
    };
    std::stable_sort(bands.begin(), bands.end(), [&](GridBand* a, GridBand* b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a->index() < b->index();
    });
    return bands;
}

std::vector<GridColumn*> columnsByBand(const std::vector<GridBand*>& bands,
                                       const std::vector<GridColumn*>& columns) {
    std::vector<GridColumn*> out;
    for (GridBand* b : bandsInDisplayOrder(bands)) {
        std::vector<GridColumn*> inBand;
        for (GridColumn* c : columns)
            if (c->band() == b) inBand.push_back(c);
        // The stable sort keeps columns with equal band positions in the order in which they were
        // passed.
        std::stable_sort(inBand.begin(), inBand.end(),
                         [](GridColumn* x, GridColumn* y) { return x->bandPosition() < y->bandPosition(); });
        out.insert(out.end(), inBand.begin(), inBand.end());
    }
    // Columns without a band, or with one that is not in the list, go to the end in their given
    // order, so no column is lost from the result.
    for (GridColumn* c : columns)
        if (!c->band() || std::find(bands.begin(), bands.end(), c->band()) == bands.end()) out.push_back(c);
    return out;
}

bool columnShown(const GridColumn* col) {
    // A group index of 0 or more means the grid is grouped by this column, which takes it out of
    // the shown columns even if it is marked visible. A hidden band hides its columns too.
    if (!col || !col->isVisible() || col->groupIndex() >= 0) return false;
    if (col->band() && !col->band()->isVisible()) return false;
    return true;
}

QString summaryText(const SummaryItem& item, double value, bool hasValue) {
    // A count is still shown when there is no value, while other summaries stay blank.
    if (!hasValue && item.kind != SummaryKind::Count) return {};
    if (!item.format.isEmpty())
        return QString::fromStdString(dataaccess::formatNumber(value, item.format.toStdString()));
    // The count arrives as a double, so without a format it is cast to a whole number: 12.0 shows
    // as "12".
    if (item.kind == SummaryKind::Count) return QString::number(static_cast<long long>(value));
    return QString::fromStdString(dataaccess::formatFloat(value));
}

namespace detail {

namespace {
std::map<Glyph, QIcon>& glyphCache() {
    static std::map<Glyph, QIcon> cache;
    return cache;
}

QIcon drawGlyph(Glyph g) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(60, 60, 60));
    switch (g) {
    case Glyph::DropDown: {
        const QPointF tri[3] = {{4, 6}, {12, 6}, {8, 11}};
        p.drawPolygon(tri, 3);
        break;
    }
    case Glyph::Calendar:
        p.setBrush(Qt::white);
        p.drawRect(2, 3, 12, 11);
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(2, 3, 12, 3);
        // Steps of 3 give y = 8 and 11 and x = 4, 7 and 10, so six dots stand for the days.
        for (int y = 8; y <= 12; y += 3)
            for (int x = 4; x <= 11; x += 3) p.drawPoint(x, y);
        break;
    case Glyph::Ellipsis:
        for (int x = 4; x <= 12; x += 4) p.drawEllipse(QPointF(x, 10), 1.2, 1.2);
        break;
    }
    return QIcon(pm);
}
} // namespace

QIcon glyph(Glyph g) {
    auto& cache = glyphCache();
    auto it = cache.find(g);
    if (it != cache.end()) return it->second;
    // Pixmaps need a running GUI application. The empty icon is returned without being cached, so
    // a later call can still draw the real one.
    if (!qGuiApp) return {};
    return cache[g] = drawGlyph(g);
}

void createSharedGlyphs() {
    if (!qGuiApp) return; // drawn on first use instead
    for (Glyph g : {Glyph::DropDown, Glyph::Calendar, Glyph::Ellipsis}) glyph(g);
}

void releaseSharedGlyphs() {
    // The cache is static and would otherwise outlive the application object, which pixmaps must
    // not do, so call this before that object is destroyed. A glyph requested afterwards, while
    // the application still exists, is drawn and cached anew.
    glyphCache().clear();
}

} // namespace detail

} // namespace grid
