/*
 * Paints the grid's cells, headings, bands and footer figures, and runs its in-place editors. An
 * edit passes through createEditor, setEditorData and updateEditorGeometry; Enter and Tab are
 * checked in eventFilter, and setModelData turns the typed text into a value and hands it to the
 * model. Tick boxes and glyph buttons are worked directly by editorEvent, without an editor
 * widget. Painting, clicks, hints and editor geometry take button positions from the same
 * function, so a button reacts exactly where it is drawn. The header writes widths dragged by the
 * user back to the columns, and header and footer both follow the header's section positions.
 */
#include "grid/grid_delegate.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolTip>
#include <cmath>

#include "grid/grid_library.h"
#include "grid/grid_view.h"

namespace grid {

using dataaccess::DataType;
using dataaccess::DateTime;
using dataaccess::Value;

namespace {

// Used only by buttonRect, from which painting, hit testing, text width and editor width all
// derive, so changing it here moves them together.
constexpr int kButtonWidth = 18;
constexpr int kPadding = 3;

GridModel::NodeKind kindOf(const QModelIndex& index) {
    return static_cast<GridModel::NodeKind>(index.data(GridModel::KindRole).toInt());
}

// A Windows line end becomes a single blank, since the carriage return is dropped and only the
// line feed is replaced: "a\r\nb" gives "a b".
QString oneLine(QString s) {
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.remove(QLatin1Char('\r'));
    return s;
}

// Where a pop-up shown below an editor goes so that all of it is on the editor's screen: moved
// left at the right edge, above the editor at the bottom edge.
QPoint insideScreen(const QRect& popup, const QPoint& editorTopLeft) {
    // The editor's corner picks the screen, not the pop-up's, because the pop-up may already lie
    // partly on a neighbouring screen or on none.
    QScreen* screen = QGuiApplication::screenAt(editorTopLeft);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return popup.topLeft();
    const QRect area = screen->availableGeometry();
    QPoint p = popup.topLeft();
    // QRect::right() is the last pixel inside, hence the + 1. On an area 0 to 1919 wide, a pop-up
    // of width 260 at x 1800 would end at 2060, past 1920, and moves to 1660.
    if (p.x() + popup.width() > area.right() + 1) p.setX(area.right() + 1 - popup.width());
    if (p.y() + popup.height() > area.bottom() + 1) {
        const int above = editorTopLeft.y() - popup.height();
        // Above the editor if there is room; otherwise against the bottom edge, where it may cover
        // the editor but stays on the screen.
        p.setY(above >= area.top() ? above : area.bottom() + 1 - popup.height());
    }
    // The left and top limits come last so that they win: a pop-up larger than the screen shows
    // its top left part and loses the far side.
    p.setX(std::max(p.x(), area.left()));
    p.setY(std::max(p.y(), area.top()));
    return p;
}

} // namespace

// --- DateEditor ----------------------------------------------------------------------------------

DateEditor::DateEditor(QWidget* parent) : QLineEdit(parent) {
    // Every part of the pattern is optional, so half-typed dates and eight digits without slashes
    // can be entered. It only limits the characters and their count; whether the text is a
    // complete date is decided in date().
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,2}/?[0-9]{0,2}/?[0-9]{0,4}")), this));
    setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    QAction* pick = addAction(detail::glyph(detail::Glyph::Calendar), QLineEdit::TrailingPosition);
    pick->setToolTip(grid::text(textkey::Calendar, QStringLiteral("Calendário")));
    connect(pick, &QAction::triggered, this, &DateEditor::showCalendar);
}

// Slashes alone count as blank, so "//" or "  /  /  " is an empty date and not a wrong one.
bool DateEditor::isBlank() const {
    QString t = text();
    t.remove(QLatin1Char('/'));
    return t.trimmed().isEmpty();
}

std::optional<DateTime> DateEditor::date() const {
    QString t = text().trimmed();
    // A complete dd/mm/yyyy is a date; so are its eight digits typed without the slashes.
    static const QRegularExpression digits(QStringLiteral("^\\d{8}$"));
    // "31122024" becomes "31/12/2024". Shorter forms such as "1/2/2024" or a year of two digits
    // fail the next test and give no date, because nothing here guesses the missing digits.
    if (digits.match(t).hasMatch()) t = t.left(2) + '/' + t.mid(2, 2) + '/' + t.mid(4);
    static const QRegularExpression full(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    if (!full.match(t).hasMatch()) return std::nullopt;
    return DateTime::parseShort(t.toStdString());
}

void DateEditor::setDate(const std::optional<DateTime>& d) {
    setText(d ? QString::fromStdString(d->formatShort()) : QString());
}

bool DateEditor::calendarVisible() const {
    return m_calendar && m_calendar->isVisible();
}

// The calendar is built at the first call and kept for later ones. A complete date in the editor
// is selected in it; with a partial or blank one it keeps the selection it had.
void DateEditor::showCalendar() {
    if (!m_calendar) {
        // A child of the editor, so that the grid does not take the focus move as leaving the editor.
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
            setDate(DateTime::fromYmdHms(d.year(), d.month(), d.day()));
            // Hidden first, then the focus goes back to the editor, so that the next Enter or Tab
            // reaches the editor and commits the picked date. Picking alone writes nothing to the
            // model.
            m_calendar->hide();
            setFocus();
        });
    }
    if (auto d = date()) {
        int y, mo, dd, h, mi, s, us;
        d->toYmdHms(y, mo, dd, h, mi, s, us);
        m_calendar->setSelectedDate(QDate(y, mo, dd));
    }
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    // Shown before it takes the focus: eventFilter asks calendarVisible() when the editor loses
    // the focus, and must find it visible or the editor would be closed.
    m_calendar->show();
    // Placed once shown, when its frame is known.
    m_calendar->move(insideScreen(QRect(m_calendar->pos(), m_calendar->frameGeometry().size()),
                                  mapToGlobal(QPoint(0, 0))));
    m_calendar->setFocus();
}

void DateEditor::keyPressEvent(QKeyEvent* event) {
    // Alt+Down opens the calendar from the keyboard; plain Down keeps its usual meaning in the
    // line edit.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- NumberEditor --------------------------------------------------------------------------------

NumberEditor::NumberEditor(int maxDecimals, QWidget* parent) : QLineEdit(parent), m_maxDecimals(maxDecimals) {
    // No validator is set, so anything can be typed; each change of the text, typed or set by
    // code, is judged by mark(), which can tell the user the reason instead of swallowing the key.
    setAlignment(Qt::AlignRight);
    connect(this, &QLineEdit::textChanged, this, &NumberEditor::mark);
}

// Reads a figure written with a decimal comma and optional dots for thousands, checking from the
// outside in: sign, commas, characters, thousands groups, count of decimals. The first rule broken
// gives the reason in why, which may be null; success clears it. "-1.234,50" splits into "1.234"
// and "50", is parsed as "1234.50" and returns -1234.5.
std::optional<double> NumberEditor::parse(const QString& text, int maxDecimals, QString* why) {
    auto refuse = [why](const char* reason) -> std::optional<double> {
        if (why) *why = QString::fromUtf8(reason);
        return std::nullopt;
    };
    QString t = text.trimmed();
    if (t.isEmpty()) return refuse("Informe um número.");
    const bool negative = t.startsWith(QLatin1Char('-'));
    // The sign is taken off here and applied at the end, so the checks below see only digits and
    // separators. A second minus, or a blank after the first, is then refused as a wrong
    // character.
    if (negative) t.remove(0, 1);
    const int comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0 && t.indexOf(QLatin1Char(','), comma + 1) >= 0)
        return refuse("Use uma só vírgula, para os decimais.");
    const QString inteira = comma >= 0 ? t.left(comma) : t;
    const QString decimais = comma >= 0 ? t.mid(comma + 1) : QString();
    for (QChar c : inteira + decimais)
        if (!c.isDigit() && c != QLatin1Char('.')) return refuse("Digite somente números, vírgula e ponto.");
    if (decimais.contains(QLatin1Char('.')))
        return refuse("O ponto separa milhares; os decimais vêm depois da vírgula.");
    QString digitos = inteira;
    // Dots are checked as groups rather than just removed: "7.5" read that way would silently
    // become 75. "1.234" and "12.345.678" pass, "7.5" and "1234.567" are refused, and "1234"
    // without a dot skips the test.
    if (inteira.contains(QLatin1Char('.'))) {
        // Thousands: one to three digits, then groups of exactly three.
        static const QRegularExpression milhares(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{3})+$"));
        if (!milhares.match(inteira).hasMatch())
            return refuse("O ponto separa milhares (1.234); para os decimais use a vírgula (7,5).");
        digitos.remove(QLatin1Char('.'));
    }
    // Digits are counted as typed, trailing zeros included, so with two decimals allowed "7,500"
    // is refused just like "7,125". Nothing is rounded.
    if (decimais.size() > maxDecimals) {
        if (why)
            *why = maxDecimals == 0 ? QString::fromUtf8("Este campo não aceita decimais.")
                                    : QString::fromUtf8("No máximo %1 casas decimais.").arg(maxDecimals);
        return std::nullopt;
    }
    // Catches a lone "-" or ",", which passed the earlier checks with no digit on either side.
    if (digitos.isEmpty() && decimais.isEmpty()) return refuse("Informe um número.");
    // parseFloat is given a dot as the decimal sign and a digit before it: ",5" is passed as
    // "0.5", and "7," as "7".
    auto v = dataaccess::parseFloat(((digitos.isEmpty() ? QStringLiteral("0") : digitos) +
                                     (decimais.isEmpty() ? QString() : QLatin1Char('.') + decimais))
                                        .toStdString());
    if (!v) return refuse("Informe um número.");
    if (why) why->clear();
    return negative ? -*v : *v;
}

// Empty for a blank editor as well as for a valid figure: a field left blank is not reported as an
// error, although parse() itself refuses empty text.
QString NumberEditor::problem() const {
    QString why;
    if (isBlank() || parse(text(), m_maxDecimals, &why)) return {};
    return why;
}

// Keeps the background and the tooltip in step with the text: both are set while the figure is
// wrong and both are cleared once it is right or blank.
void NumberEditor::mark() {
    const QString why = problem();
    setStyleSheet(why.isEmpty() ? QString() : QStringLiteral("QLineEdit { background: #FFCDD2; }"));
    setToolTip(why);
}

// Shows the reason at once below the editor instead of waiting for the mouse to hover. If there is
// no problem the text is empty, and QToolTip then hides any open tip.
void NumberEditor::showProblem() {
    mark();
    QToolTip::showText(mapToGlobal(QPoint(0, height())), problem(), this);
}

// --- GridDelegate --------------------------------------------------------------------------------

GridDelegate::GridDelegate(TableView* view) : QStyledItemDelegate(view), m_view(view) {}

// Buttons are packed against the cell's right edge in list order, hidden ones taking no room. In a
// cell from 0 to 99 with two visible buttons the first starts at 100 - 2 * 18 = 64 and the second
// at 82. A hidden button or an index outside the list gives a null rectangle, which the callers
// test for.
QRect GridDelegate::buttonRect(const QRect& cell, const GridColumn& column, int i) {
    int visibleIndex = 0, count = 0;
    for (const EditButton& b : column.buttonEdit.buttons) count += b.visible ? 1 : 0;
    for (int k = 0; k < static_cast<int>(column.buttonEdit.buttons.size()); ++k) {
        if (!column.buttonEdit.buttons[static_cast<std::size_t>(k)].visible) continue;
        if (k == i) {
            int x = cell.right() + 1 - (count - visibleIndex) * kButtonWidth;
            return QRect(x, cell.top(), kButtonWidth, cell.height());
        }
        ++visibleIndex;
    }
    return {};
}

// Returns the index in the full button list, hidden ones included, as onButtonClick and the hints
// expect it. A hidden button's null rectangle contains no point, so it can't be hit.
int GridDelegate::buttonAt(const QRect& cell, const GridColumn& column, const QPoint& pos) {
    for (int i = 0; i < static_cast<int>(column.buttonEdit.buttons.size()); ++i)
        if (buttonRect(cell, column, i).contains(pos)) return i;
    return -1;
}

// Group and footer rows, and cells without a column, get a plain band of text and return early.
// Data cells go through the custom-draw callback first and then paintContent, with the grid lines
// and focus frame on top.
void GridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    GridModel* model = m_view->gridModel();
    GridColumn* col = model->column(index.column());
    const auto& st = m_view->styles;
    auto kind = kindOf(index);
    // The callback receives this painter and may change its pen, font or clipping; save and
    // restore keep that from leaking into the next cell. Each way out of the method needs its
    // restore.
    p->save();
    if (kind != GridModel::NodeKind::Data || !col) {
        p->fillRect(option.rect, kind == GridModel::NodeKind::Group ? st.groupColor : st.footerColor);
        p->setPen(QColor(0xC8, 0xC8, 0xC8));
        p->drawLine(option.rect.topLeft(), option.rect.topRight());
        p->setPen(st.textColor);
        p->setFont(option.font);
        QString t = index.data(Qt::DisplayRole).toString();
        p->drawText(option.rect.adjusted(kPadding, 0, -kPadding, 0),
                    static_cast<int>(kind == GridModel::NodeKind::Group
                                         ? (Qt::AlignLeft | Qt::AlignVCenter)
                                         : (Qt::AlignRight | Qt::AlignVCenter)),
                    t);
        p->restore();
        return;
    }
    CustomDrawCell cd;
    cd.view = m_view;
    cd.column = col;
    cd.record = index.data(GridModel::RecordRole).toInt();
    cd.painter = p;
    cd.rect = option.rect;
    cd.selected = option.state & QStyle::State_Selected;
    // True for every cell of the current row, not just the current cell. The parent is compared
    // too, because row numbers start again under each group. The frame further down tests the
    // index itself.
    cd.focused =
        index.row() == m_view->currentIndex().row() && index.parent() == m_view->currentIndex().parent();
    cd.oddRow = option.features & QStyleOptionViewItem::Alternate;
    // Selection wins over row striping, and striping applies only if the view has a valid odd
    // colour. These are defaults that the callback below may replace.
    cd.background = cd.selected ? st.selectionColor
                                : (cd.oddRow && st.oddColor.isValid() ? st.oddColor : st.contentColor);
    cd.textColor = cd.selected ? st.selectionTextColor : st.textColor;
    cd.font = option.font;
    cd.text = index.data(Qt::DisplayRole).toString();
    if (m_view->onCustomDrawCell) m_view->onCustomDrawCell(cd);
    // Setting done skips only the background and the content; the grid lines and the focus frame
    // are still drawn over what the callback painted.
    if (!cd.done) {
        p->fillRect(cd.rect, cd.background);
        paintContent(p, option, index, *col, cd);
    }
    p->setPen(QColor(0xDD, 0xDD, 0xDD));
    p->drawLine(option.rect.topRight(), option.rect.bottomRight());
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (cd.focused && index == m_view->currentIndex() && m_view->hasFocus()) {
        // The focused cell: a solid frame that reads on every background of the row.
        p->setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
    p->restore();
}

// Tick boxes and images are drawn from the stored value and return early, so a text changed by the
// callback has no effect on them. Other editor kinds draw cd.text, next to their buttons if they
// have any.
void GridDelegate::paintContent(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                GridColumn& col, const CustomDrawCell& cd) const {
    QRect r = cd.rect;
    const Value v = index.data(GridModel::ValueRole).value<Value>();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    switch (col.editor) {
    case EditorKind::CheckBox: {
        QStyleOptionButton opt;
        int w = style->pixelMetric(QStyle::PM_IndicatorWidth),
            h = style->pixelMetric(QStyle::PM_IndicatorHeight);
        opt.rect = QRect(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
        // A value other than the checked one, null included, shows as not ticked; there is no
        // third state.
        opt.state = QStyle::State_Enabled |
                    (sameValue(v, col.checkBox.checked) ? QStyle::State_On : QStyle::State_Off);
        opt.palette = option.palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, p, option.widget);
        return;
    }
    case EditorKind::ImageList: {
        // A null cell stays empty unless an item is defined for null. Without this test it would
        // get defaultImageIndex, which is meant for values that are present but unknown.
        if (v.isNull() && std::none_of(col.imageList.items.begin(), col.imageList.items.end(),
                                       [](const ImageItem& i) { return i.value.isNull(); }))
            return;
        int img = col.imageList.defaultImageIndex;
        for (const ImageItem& item : col.imageList.items)
            if (sameValue(item.value, v)) {
                // The first matching item wins, so with duplicate values the order of the items
                // matters.
                img = item.imageIndex;
                break;
            }
        // Reached with a negative index when an item asks for no image or no default is set; the
        // image list is held by a QPointer and reads as null once it has been destroyed.
        if (img < 0 || !col.imageList.images) return;
        QSize s = col.imageList.images->imageSize;
        QRect ir(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height());
        col.imageList.images->icon(img).paint(p, ir);
        return;
    }
    default:
        break;
    }
    const QRect textRect = textArea(r, col, cd.focused);
    // Must stay the same condition as in textArea, otherwise text would run under the buttons or
    // leave a gap where none are drawn.
    bool buttons = col.editor == EditorKind::ButtonEdit && (col.buttonEdit.alwaysShowButtons || cd.focused);
    if (buttons) {
        for (int i = 0; i < static_cast<int>(col.buttonEdit.buttons.size()); ++i) {
            QRect br = buttonRect(r, col, i);
            if (br.isNull()) continue;
            QStyleOptionButton bo;
            bo.rect = br.adjusted(1, 1, -1, -1);
            bo.state = QStyle::State_Enabled | QStyle::State_Raised;
            bo.palette = option.palette;
            style->drawControl(QStyle::CE_PushButtonBevel, &bo, p, option.widget);
            const EditButton& b = col.buttonEdit.buttons[static_cast<std::size_t>(i)];
            // Preference order for a button's face: its image, then its caption, then an ellipsis
            // glyph, so a button with neither image nor caption is still recognisable.
            QIcon icon = b.imageIndex >= 0 && col.buttonEdit.images
                             ? col.buttonEdit.images->icon(b.imageIndex)
                             : QIcon();
            if (!icon.isNull()) {
                QRect ir(br.center().x() - 7, br.center().y() - 7, 14, 14);
                icon.paint(p, ir);
            } else {
                p->setPen(cd.textColor);
                if (b.caption.isEmpty())
                    detail::glyph(detail::Glyph::Ellipsis).paint(p, br.adjusted(1, 1, -1, -1));
                else
                    p->drawText(br, Qt::AlignCenter, b.caption);
            }
        }
    }
    // Set again after the buttons, whose drawing may have left another pen or font on the painter.
    p->setPen(cd.textColor);
    p->setFont(cd.font);
    auto align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    p->drawText(textRect, static_cast<int>(align),
                fittedText(cd.text, col, v, QFontMetrics(cd.font), textRect.width()));
}

// Takes the right edge back to the leftmost visible button. In a cell from 0 to 99 with buttons at
// 64 and 82, the text runs from 3 to 61. Without shown buttons only the padding is taken off.
QRect GridDelegate::textArea(const QRect& cell, const GridColumn& col, bool focused) {
    QRect textRect = cell.adjusted(kPadding, 0, -kPadding, 0);
    if (col.editor == EditorKind::ButtonEdit && (col.buttonEdit.alwaysShowButtons || focused))
        for (int i = 0; i < static_cast<int>(col.buttonEdit.buttons.size()); ++i) {
            const QRect br = buttonRect(cell, col, i);
            if (!br.isNull()) textRect.setRight(std::min(textRect.right(), br.left() - kPadding));
        }
    return textRect;
}

// Picks what is drawn in the given width: the text itself if it fits, an elided text, or "###" for
// figures. The kind is judged by the value's type and by the column's editor, so a date or an
// amount held in a text field is protected too.
QString GridDelegate::fittedText(const QString& text, const GridColumn& col, const Value& value,
                                 const QFontMetrics& fm, int width) {
    QString t = col.editor == EditorKind::Memo ? oneLine(text) : text;
    // Trailing blanks (fixed-width placeholders) are not text: elided, they would show "…".
    while (t.endsWith(QLatin1Char(' '))) t.chop(1);
    if (fm.horizontalAdvance(t) <= width) return t;
    // A figure cut short is a wrong figure: a number or a date that does not fit shows as "###",
    // as a spreadsheet does; text is elided.
    const bool figura = value.type() == DataType::Float || value.type() == DataType::Integer ||
                        value.type() == DataType::DateTime || col.editor == EditorKind::Currency ||
                        col.editor == EditorKind::Date;
    if (!figura) return fm.elidedText(t, Qt::ElideRight, width);
    // A very narrow column shows "##", "#" or in the end nothing, but no part of the figure.
    QString sinal = QStringLiteral("###");
    while (!sinal.isEmpty() && fm.horizontalAdvance(sinal) > width) sinal.chop(1);
    return sinal;
}

// The width is a fixed 60 whatever the cell holds; only the height follows the font, with 6 pixels
// to spare.
QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(60, QFontMetrics(option.font).height() + 6);
}

// Returning nullptr means that the cell has no widget editor: group and footer rows, cells the
// view doesn't let the user edit, button cells with fixed text, and tick boxes and images. Tick
// boxes are toggled in editorEvent instead.
QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    if (kindOf(index) != GridModel::NodeKind::Data) return nullptr;
    GridColumn* col = m_view->gridModel()->column(index.column());
    if (!col || !m_view->cellEditable(col)) return nullptr;
    QWidget* editor = nullptr;
    switch (col->editor) {
    case EditorKind::CheckBox:
    case EditorKind::ImageList:
        return nullptr;
    case EditorKind::ButtonEdit:
        if (col->buttonEdit.readOnlyText) return nullptr;
        editor = new QLineEdit(parent);
        break;
    case EditorKind::Text:
        editor = new QLineEdit(parent);
        break;
    case EditorKind::Currency:
        // The editor accepts as many decimals as the column can show. With 2 fixed and 0 optional,
        // "1,234" is refused for its three decimals; with 0 and 4 it is accepted.
        editor = new NumberEditor(col->currency.decimals + col->currency.optionalDecimals, parent);
        break;
    case EditorKind::Date:
        editor = new DateEditor(parent);
        break;
    case EditorKind::Memo: {
        auto* e = new QPlainTextEdit(parent);
        // Tab leaves the memo as it leaves the other editors, rather than typing a tab character.
        e->setTabChangesFocus(true);
        editor = e;
        break;
    }
    }
    // The cell already draws its own grid lines; a frame would take room from the text in a row
    // only slightly higher than the font.
    if (auto* le = qobject_cast<QLineEdit*>(editor)) le->setFrame(false);
    editor->setFont(m_view->font());
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    GridColumn* col = m_view->gridModel()->column(index.column());
    const Value v = index.data(GridModel::ValueRole).value<Value>();
    // DateEditor is itself a QLineEdit, so it has to be tested before the general case below. A
    // value that isn't a DateTime is shown as its text, for the user to correct or replace.
    if (auto* d = qobject_cast<DateEditor*>(editor)) {
        if (v.isNull())
            d->setDate(std::nullopt);
        else if (v.type() == DataType::DateTime)
            d->setDate(v.asDateTime());
        else
            d->setText(QString::fromStdString(v.asString()).trimmed());
        return;
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        m->setPlainText(v.isNull() ? QString() : QString::fromStdString(v.asString()));
        m->selectAll(); // as in the one-line editors, a key that opens the editor replaces the text
        return;
    }
    if (auto* le = qobject_cast<QLineEdit*>(editor)) {
        if (v.isNull())
            le->clear();
        else if (col && col->editor == EditorKind::Currency &&
                 (v.type() == DataType::Float || v.type() == DataType::Integer))
            // The figure as the cell shows it, without the thousands dots: what is typed over it
            // reads the same way.
            le->setText(QString::fromStdString(
                dataaccess::formatNumber(v.asFloat(), col->currency.displayFormat(false).toStdString())));
        else
            le->setText(QString::fromStdString(v.asString()));
        le->selectAll();
    }
}

// Converts by the type of the editor widget, the derived line edits before the plain one. Empty
// text leaves v without a value, which is how a field is cleared. Refused input returns before
// anything is written.
void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    GridModel* gm = m_view->gridModel();
    GridColumn* col = gm->column(index.column());
    int field = gm->fieldOf(index.column());
    // A column without a field shows a computed value, so there is nothing to write to.
    if (!col || field < 0) return;
    const DataType fieldType = gm->source()->fieldType(field);
    Value v;
    if (auto* d = qobject_cast<DateEditor*>(editor)) {
        if (!d->isAcceptable()) return; // refused: the field keeps its value
        if (auto date = d->date()) {
            // With dateOnly set, the time part is dropped before the value is compared or stored.
            DateTime dt = col->date.dateOnly ? date->dateOnly() : *date;
            // A text field holds the date as the module writes it, dd/mm/yyyy.
            v = fieldType == DataType::String ? Value(dt.formatShort()) : Value(dt);
        }
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        QString t = m->toPlainText();
        if (!t.isEmpty()) v = Value(t.toStdString());
    } else if (auto* n = qobject_cast<NumberEditor*>(editor)) {
        if (!n->isAcceptable()) {
            n->showProblem(); // refused: the field keeps its value
            return;
        }
        if (auto x = n->number()) v = Value(*x);
    } else if (auto* le = qobject_cast<QLineEdit*>(editor)) {
        QString t = le->text().trimmed();
        if (!t.isEmpty()) {
            v = Value(t.toStdString());
        }
    }
    // Unchanged text of an untouched cell writes nothing (the dataset stays browsing).
    if (sameValue(v, index.data(GridModel::ValueRole).value<Value>()) &&
        v.type() == index.data(GridModel::ValueRole).value<Value>().type())
        return;
    try {
        // An exception must not travel through Qt's event handling, so a failed write is caught
        // here and handed to the view to report.
        model->setData(index, QVariant::fromValue(v), GridModel::ValueRole);
    } catch (...) {
        m_view->reportError(std::current_exception());
    }
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    GridColumn* col = m_view->gridModel()->column(index.column());
    QRect r = option.rect;
    // The memo grows beyond its cell to at least the drop-down size, then shifts back into the
    // viewport. With a viewport 300 high and a cell at 250, a box 120 high would end at 369, so it
    // moves up to 180 to 299.
    if (col && col->editor == EditorKind::Memo) {
        r.setWidth(std::max(r.width(), col->memo.dropDownWidth));
        r.setHeight(std::max(r.height(), col->memo.dropDownHeight));
        QWidget* vp = editor->parentWidget();
        if (vp && r.bottom() > vp->height()) r.moveBottom(std::max(option.rect.bottom(), vp->height() - 1));
        if (vp && r.right() > vp->width()) r.moveRight(std::max(option.rect.right(), vp->width() - 1));
        // Larger than its cell, the memo overlaps its neighbours and has to lie above other child
        // widgets of the viewport.
        editor->raise();
    } else if (col && col->editor == EditorKind::ButtonEdit) {
        // The editor ends just before the leftmost visible button, so the buttons stay in view and
        // can be clicked while the text is being edited.
        for (int i = 0; i < static_cast<int>(col->buttonEdit.buttons.size()); ++i) {
            QRect br = buttonRect(option.rect, *col, i);
            if (!br.isNull()) r.setRight(std::min(r.right(), br.left() - 1));
        }
    }
    editor->setGeometry(r);
}

// True tells the view that the event has been dealt with. Tick boxes toggle on a left release
// inside the cell or on Space; buttons act on a left release over them; everything else goes to
// the base class.
bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    if (kindOf(index) != GridModel::NodeKind::Data) return false;
    GridColumn* col = m_view->gridModel()->column(index.column());
    if (!col) return false;
    if (col->editor == EditorKind::CheckBox) {
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease)
            toggle = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                     option.rect.contains(static_cast<QMouseEvent*>(event)->pos());
        else if (event->type() == QEvent::KeyPress)
            toggle = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        else if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (!toggle) return false;
        // In a cell that can't be edited the click is consumed without changing the value.
        if (!m_view->cellEditable(col)) return true;
        Value v = index.data(GridModel::ValueRole).value<Value>();
        // Whatever isn't the checked value goes to checked, so a null or unexpected value becomes
        // ticked at the first click.
        Value next = sameValue(v, col->checkBox.checked) ? col->checkBox.unchecked : col->checkBox.checked;
        try {
            model->setData(index, QVariant::fromValue(next), GridModel::ValueRole);
        } catch (...) {
            m_view->reportError(std::current_exception());
        }
        return true;
    }
    if (col->editor == EditorKind::ButtonEdit && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        int b = buttonAt(option.rect, *col, me->pos());
        // A click beside the buttons is left to the view. cellEditable isn't asked here, so
        // buttons also work in columns whose text can't be edited.
        if (me->button() != Qt::LeftButton || b < 0) return false;
        if (col->onButtonClick) {
            int record = index.data(GridModel::RecordRole).toInt();
            try {
                col->onButtonClick(*col, record, b);
            } catch (...) {
                m_view->reportError(std::current_exception());
            }
        }
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The hint of the button under the mouse comes before the cell's own hint, which is used only when
// the view has cell hints switched on. With neither, an open tip is hidden, so that it doesn't
// linger from the cell before.
bool GridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    GridColumn* col = m_view->gridModel()->column(index.column());
    QString tip;
    if (col && kindOf(index) == GridModel::NodeKind::Data) {
        if (col->editor == EditorKind::ButtonEdit) {
            int b = buttonAt(option.rect, *col, event->pos());
            if (b >= 0) tip = col->buttonEdit.buttons[static_cast<std::size_t>(b)].hint;
        }
        if (tip.isEmpty() && m_view->options.cellHints)
            tip = m_view->cellHint(index.data(GridModel::RecordRole).toInt(), col).text;
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

// Sees the events of an open editor before the editor does; true stops them there. Keys not
// handled here, Tab with acceptable text among them, go on to the base class.
bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    auto* date = qobject_cast<DateEditor*>(object);
    if (event->type() == QEvent::KeyPress && editor) {
        auto* ke = static_cast<QKeyEvent*>(event);
        int key = ke->key();
        bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // The check has to come before the editor closes: setModelData would only drop the refused
        // date, and the typed text would be lost with the editor.
        if ((enter || tab) && date && !date->isAcceptable()) {
            QApplication::beep();
            return true; // an impossible date is refused: the editor stays open
        }
        if (auto* number = qobject_cast<NumberEditor*>(editor);
            (enter || tab) && number && !number->isAcceptable()) {
            QApplication::beep();
            number->showProblem();
            return true;
        }
        if (enter) {
            // In a memo plain Enter belongs to the text and adds a line; Ctrl+Enter finishes the
            // edit.
            if (qobject_cast<QPlainTextEdit*>(editor) && !(ke->modifiers() & Qt::ControlModifier))
                return false;
            // Commit first, close second: setModelData reads the text from the editor, which must
            // still exist. The close hint then decides whether editing goes on in the next cell.
            emit commitData(editor);
            emit closeEditor(editor, m_view->options.enterMovesToNextCell
                                         ? QAbstractItemDelegate::EditNextItem
                                         : QAbstractItemDelegate::SubmitModelCache);
            return true;
        }
    }
    // Opening the calendar takes the focus from the editor. The base class would treat that as
    // leaving the cell, commit and close the editor, and with it the calendar, which is its child.
    if (event->type() == QEvent::FocusOut && date && date->calendarVisible()) return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

// --- GridHeader ----------------------------------------------------------------------------------

GridHeader::GridHeader(TableView* view) : QHeaderView(Qt::Horizontal, view), m_view(view) {
    // Columns can't be dragged to another place, and Qt's own section clicks are off: sorting is
    // decided in mouseReleaseEvent, which also has to tell clicks from resizes and from the band
    // row.
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignCenter);
    connect(this, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Only sizes changed while the left button is down count as the user's; widths set by code
        // or by a layout are not written back. The map keeps the last size per section, so a long
        // drag leaves one entry.
        if (m_pressed) m_resized[section] = size;
    });
}

void GridHeader::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    m_pressedAt = event->position().toPoint();
    m_resized.clear();
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, while m_pressed is still set, so a size it changes on release is
    // still recorded.
    QHeaderView::mouseReleaseEvent(event);
    const bool clicked = m_pressed && m_resized.empty() && event->button() == Qt::LeftButton;
    m_pressed = false;
    // The map is emptied and m_pressed cleared before the loop, because setWidth can make the view
    // rebuild its header, and the size changes from that must not be taken for another drag.
    const auto resized = std::exchange(m_resized, {});
    for (const auto& [section, size] : resized)
        if (GridColumn* col = m_view->gridModel()->column(section)) col->setWidth(size);
    // A click on a column's heading (not on its band, not a drag, not at an edge) sorts by it.
    const QPoint at = event->position().toPoint();
    if (!clicked || !m_view->options.sorting || at.y() < bandRowHeight() ||
        (at - m_pressedAt).manhattanLength() > QApplication::startDragDistance())
        return;
    // Press and release must be on the same section, and 4 pixels at each side are left to the
    // resize grip: in a section 100 wide, positions 4 to 96 sort. A point beyond the last section
    // gives -1 and is ignored.
    const int section = logicalIndexAt(at);
    const int x = at.x() - sectionViewportPosition(section);
    if (section < 0 || section != logicalIndexAt(m_pressedAt) || x < 4 || x > sectionSize(section) - 4)
        return;
    m_view->sortByHeading(m_view->gridModel()->column(section));
}

bool GridHeader::hasBands() const {
    auto* banded = qobject_cast<BandedTableView*>(m_view);
    return banded && !banded->bands().empty();
}

// Zero without bands, so sizing, painting and hit testing can add it unconditionally and the
// headings then start at the top.
int GridHeader::bandRowHeight() const {
    return hasBands() ? fontMetrics().height() + 8 : 0;
}

QSize GridHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // Room for a heading of two lines: a narrow column wraps its heading instead of cutting it.
    s.setHeight(2 * fontMetrics().height() + 8 + bandRowHeight());
    return s;
}

// The caption comes back whole if it fits on one line or wraps inside the area. The width is
// tested after wrapping as well, because a single long word can't be broken; such a caption is
// elided to one line.
QString GridHeader::headingText(const QString& caption, const QFontMetrics& fm, const QRect& area) {
    if (fm.horizontalAdvance(caption) <= area.width()) return caption;
    const QRect wrapped = fm.boundingRect(area, Qt::TextWordWrap, caption);
    if (wrapped.height() <= area.height() && wrapped.width() <= area.width()) return caption;
    return fm.elidedText(caption, Qt::ElideRight, area.width());
}

bool GridHeader::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole heading on hover, for headings the column shows cut.
        auto* he = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(he->pos());
        GridColumn* col = section >= 0 ? m_view->gridModel()->column(section) : nullptr;
        if (col && he->pos().y() >= bandRowHeight()) {
            QToolTip::showText(he->globalPos(), col->caption, viewport());
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}

// Replaces the base class's painting of a section. Invalid column colours fall back to the view's,
// and the rectangle starts below the band row, which paintEvent fills later.
void GridHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    GridColumn* col = m_view->gridModel()->column(logicalIndex);
    if (!col) return;
    const auto& st = m_view->styles;
    QRect r = rect.adjusted(0, bandRowHeight(), 0, 0);
    p->save();
    p->fillRect(r, col->headerColor.isValid() ? col->headerColor : st.headerColor);
    p->setPen(QColor(0xA0, 0xA0, 0xA0));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    QFont f = font();
    f.setBold(col->headerBold);
    p->setFont(f);
    p->setPen(col->headerTextColor.isValid() ? col->headerTextColor : st.headerTextColor);
    QRect tr = r.adjusted(3, 0, -3, 0);
    if (col == m_view->sortColumn()) {
        // The sort's direction: a small triangle at the right of the heading.
        const int cx = tr.right() - 4, cy = tr.center().y();
        const bool up = m_view->sortOrder() == Qt::AscendingOrder;
        const QPointF tri[3] = {{cx - 4.0, cy + (up ? 2.0 : -2.0)},
                                {cx + 4.0, cy + (up ? 2.0 : -2.0)},
                                {double(cx), cy + (up ? -3.0 : 3.0)}};
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The brush takes the heading's text colour from the pen, so it has to be set before the
        // pen is switched off. The inner save and restore bring the pen back for the caption.
        p->setBrush(p->pen().color());
        p->setPen(Qt::NoPen);
        p->drawPolygon(tri, 3);
        p->restore();
        // Narrowed before the caption is measured and drawn, so that it wraps or is elided short
        // of the triangle.
        tr.setRight(tr.right() - 10);
    }
    p->drawText(tr, static_cast<int>(col->headerAlignment | Qt::AlignVCenter) | Qt::TextWordWrap,
                headingText(col->caption, p->fontMetrics(), tr));
    p->restore();
}

// The base class paints the sections first; the bands are then drawn over the strip left free
// above the headings.
void GridHeader::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    auto* banded = qobject_cast<BandedTableView*>(m_view);
    if (!banded || banded->bands().empty()) return;
    QPainter p(viewport());
    GridModel* model = m_view->gridModel();
    int h = bandRowHeight();
    for (GridBand* band : banded->displayBands()) {
        // Starts as an inverted range that the first visible column sets right. For columns at 40
        // (60 wide) and 100 (80 wide) the band covers 40 to 180. It spans from the first to the
        // last column, so a band's columns have to stand side by side.
        int left = INT_MAX, right = INT_MIN;
        for (int c = 0; c < model->columnCount(); ++c) {
            GridColumn* col = model->column(c);
            if (col->band() != band || isSectionHidden(c)) continue;
            int x = sectionViewportPosition(c);
            left = std::min(left, x);
            right = std::max(right, x + sectionSize(c));
        }
        // Still inverted when the band has no visible column: nothing is drawn for it.
        if (left >= right) continue;
        QRect r(left, 0, right - left, h);
        p.fillRect(r, band->headerColor.isValid() ? band->headerColor : m_view->styles.headerColor);
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        QFont f = font();
        f.setBold(band->headerBold);
        p.setFont(f);
        p.setPen(band->headerTextColor.isValid() ? band->headerTextColor : m_view->styles.headerTextColor);
        p.drawText(r, Qt::AlignCenter, band->caption);
    }
}

// --- FooterBar -----------------------------------------------------------------------------------

FooterBar::FooterBar(TableView* view, QWidget* parent) : QWidget(parent), m_view(view) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize FooterBar::sizeHint() const {
    return QSize(100, fontMetrics().height() + 8);
}

void FooterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& st = m_view->styles;
    p.fillRect(rect(), st.footerColor);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawLine(rect().topLeft(), rect().topRight());
    GridModel* model = m_view->gridModel();
    QHeaderView* header = m_view->header();
    // Shift from the view's viewport to this bar, measured through their common window, since
    // section positions count from the viewport's left edge. A viewport at 31 and a bar at 1 give
    // 30. Worked out at each painting, so figures stay under their columns after scrolling or
    // resizing.
    int offset =
        m_view->viewport()->mapTo(m_view->window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    p.setPen(st.textColor);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c)) continue;
        QString t = m_view->footerText(model->column(c));
        if (t.isEmpty()) continue;
        QRect r(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
        // Elided on the left, so that a long text loses its beginning first, such as a "Total:"
        // label, and keeps the end of the figure. The 6 is the padding of 3 on both sides.
        p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                   fontMetrics().elidedText(t, Qt::ElideLeft, r.width() - 6));
    }
}

} // namespace grid
