#pragma once
// Painting and editing parts of the grid views: the item delegate with its editors, the header
// (with the band row of banded views) and the footer bar.

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <map>
#include <optional>

#include "dataaccess/value.h"

class QCalendarWidget;

namespace grid {

class TableView;
class GridColumn;

// Date typed as dd/mm/yyyy, or picked from a calendar (the glyph at the right, or Alt+Down).
// An impossible date ("31/02/2024") is not acceptable: the grid keeps the editor open and writes
// nothing.
class DateEditor : public QLineEdit {
    Q_OBJECT
  public:
    explicit DateEditor(QWidget* parent = nullptr);
    bool isBlank() const;
    bool isAcceptable() const { return isBlank() || date().has_value(); }
    std::optional<dataaccess::DateTime> date() const;
    void setDate(const std::optional<dataaccess::DateTime>& d);
    void showCalendar();
    bool calendarVisible() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QCalendarWidget* m_calendar = nullptr;
};

// A number typed as a Brazilian buyer writes it: decimal comma, '.' only between groups of three
// digits ("1.234,5"), at most `maxDecimals` decimals. Whatever cannot be read that way ("7.5",
// "12,34567", letters) is refused, never read with a character dropped: the editor turns red and
// says why, and the grid keeps it open and writes nothing.
class NumberEditor : public QLineEdit {
    Q_OBJECT
  public:
    NumberEditor(int maxDecimals, QWidget* parent = nullptr);
    bool isBlank() const { return text().trimmed().isEmpty(); }
    bool isAcceptable() const { return isBlank() || number().has_value(); }
    std::optional<double> number() const { return parse(text(), m_maxDecimals); }
    // Why the text is no number, in the buyer's words; empty when it is one.
    QString problem() const;
    // Shows the refusal beside the editor.
    void showProblem();
    static std::optional<double> parse(const QString& text, int maxDecimals, QString* why = nullptr);

  private:
    void mark();
    int m_maxDecimals;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit GridDelegate(TableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where a cell's text goes (its buttons left out), and the text painted there: the whole
    // text when it fits; otherwise "###" for a number or a date (never a cut figure) and the
    // text elided for anything else.
    static QRect textArea(const QRect& cell, const GridColumn& column, bool focused);
    static QString fittedText(const QString& text, const GridColumn& column, const dataaccess::Value& value,
                              const QFontMetrics& fm, int width);
    // Area of the i-th visible cell button of a button column.
    static QRect buttonRect(const QRect& cell, const GridColumn& column, int i);
    static int buttonAt(const QRect& cell, const GridColumn& column, const QPoint& pos);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void paintContent(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                      GridColumn& col, const struct CustomDrawCell& cd) const;
    TableView* m_view;
};

class GridHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit GridHeader(TableView* view);
    QSize sizeHint() const override;
    int bandRowHeight() const;
    // A heading as painted in area: whole (on one line, or wrapped on two), elided only when
    // even two lines do not hold it; the tooltip then shows it whole.
    static QString headingText(const QString& caption, const QFontMetrics& fm, const QRect& area);

  protected:
    bool viewportEvent(QEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    // A section the user drags wider or narrower becomes its column's width once the button is up.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool hasBands() const;
    TableView* m_view;
    bool m_pressed = false;
    QPoint m_pressedAt;
    std::map<int, int> m_resized; // section -> size, while the button is down
};

// The view footer: each footer summary under its column.
class FooterBar : public QWidget {
    Q_OBJECT
  public:
    explicit FooterBar(TableView* view, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TableView* m_view;
};

} // namespace grid
