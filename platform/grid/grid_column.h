#pragma once
// Columns, bands, image lists and summary items of the grid views.
//
// Appearance, editor and callback settings are plain members, read whenever a cell is painted or
// edited; settings that change the layout (field, visibility, width, band, grouping) go through
// setters so that the view can rebuild its columns.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "dataaccess/value.h"

Q_DECLARE_METATYPE(dataaccess::Value)

class QPainter;

namespace grid {

class TableView;
class GridColumn;

// What owns columns and bands: told when a setting that changes the layout changes. A view
// rebuilds its header; a table without a view regroups its model.
class ColumnHost {
  public:
    virtual void structureChanged() = 0;
    virtual void groupingChanged() = 0;

  protected:
    ~ColumnHost() = default;
};

// A list of images that columns show by index (image-list editors, cell button glyphs).
class ImageList : public QObject {
    Q_OBJECT
  public:
    explicit ImageList(const QString& name = {}, QObject* parent = nullptr);
    int add(const QIcon& icon);
    int count() const { return static_cast<int>(m_icons.size()); }
    QIcon icon(int index) const;
    QSize imageSize{16, 16};

  private:
    std::vector<QIcon> m_icons;
};

enum class EditorKind {
    Text,       // plain text editor
    CheckBox,   // ticked/unticked values, toggled in place
    Currency,   // number with a fixed count of decimals
    Date,       // date typed as dd/mm/yyyy or picked from a calendar
    Memo,       // multi-line text in a drop-down, painted as one line of text
    ButtonEdit, // text with glyph buttons that raise onButtonClick
    ImageList,  // value -> image index
};

struct CheckBoxProperties {
    dataaccess::Value checked = 1;
    dataaccess::Value unchecked = 0;
    bool immediatePost = true;
};

struct CurrencyProperties {
    int decimals = 2;         // always shown
    int optionalDecimals = 0; // shown and typed when the figure has them (a quantity of 282,5)
    bool thousandsSeparator = true;
    // The display format these make: ",0.00", ",0.####"; without the thousands dots for the editor.
    QString displayFormat(bool grouped = true) const {
        QString f = grouped && thousandsSeparator ? QStringLiteral(",0") : QStringLiteral("0");
        if (decimals + optionalDecimals > 0)
            f += QLatin1Char('.') + QString(decimals, QLatin1Char('0')) +
                 QString(optionalDecimals, QLatin1Char('#'));
        return f;
    }
};

struct DateProperties {
    QString displayFormat = QStringLiteral("DD/MM/YYYY");
    bool dateOnly = true; // the time is dropped
    bool immediatePost = false;
};

struct MemoProperties {
    bool immediatePost = false;
    int dropDownWidth = 260;
    int dropDownHeight = 120;
};

struct EditButton {
    int imageIndex = -1; // in ButtonEditProperties::images
    QString caption;     // shown when there is no glyph
    QString hint;
    bool visible = true;
};

struct ButtonEditProperties {
    std::vector<EditButton> buttons{EditButton{}};
    QPointer<ImageList> images;
    bool readOnlyText = false;
    bool alwaysShowButtons = true;
};

struct ImageItem {
    dataaccess::Value value; // null matches a null cell
    int imageIndex = -1;     // -1 shows nothing
    QString description;
};

struct ImageListProperties {
    QPointer<ImageList> images;
    std::vector<ImageItem> items;
    int defaultImageIndex = -1; // for a value without item
};

// Hint of a cell; a callback fills text (and may ask for a multi-line tooltip).
struct CellHint {
    QString text;
    bool multiLine = false;
};

// Passed to the view's custom-draw callback for every data cell before the cell is painted. The
// callback may change the colours and font, or paint the cell itself and set done.
struct CustomDrawCell {
    TableView* view = nullptr;
    GridColumn* column = nullptr;
    int record = -1;
    QPainter* painter = nullptr;
    QRect rect;
    QColor background;
    QColor textColor;
    QFont font;
    QString text;
    bool selected = false;
    bool focused = false;
    bool oddRow = false;
    bool done = false;
};

class GridBand : public QObject {
    Q_OBJECT
  public:
    enum class Fixed { None, Left, Right };
    GridBand(ColumnHost* host, QObject* parent, const QString& name, int index);

    QString caption;
    QColor headerColor;
    QColor headerTextColor;
    bool headerBold = false;

    int index() const { return m_index; }
    int width() const { return m_width; }
    Fixed fixed() const { return m_fixed; }
    bool isVisible() const { return m_visible; }
    GridBand& setWidth(int w);
    GridBand& setFixed(Fixed f);
    GridBand& setVisible(bool v);
    GridBand& setIndex(int i);

  private:
    ColumnHost* m_host;
    int m_index;
    int m_width = 0;
    Fixed m_fixed = Fixed::None;
    bool m_visible = true;
};

class GridColumn : public QObject {
    Q_OBJECT
  public:
    // Without a host the column describes a model's column on its own (the model's owner rebuilds).
    GridColumn(ColumnHost* host, QObject* parent, const QString& name, int index);

    // --- appearance ---
    QString caption;
    Qt::Alignment headerAlignment = Qt::AlignCenter;
    QColor headerColor;     // invalid: the view's header colour
    QColor headerTextColor; // invalid: the view's header text colour
    bool headerBold = false;
    Qt::Alignment alignment{}; // 0: numbers to the right, the rest to the left
    // ",0.00", ",0", "#,##0.00" for numbers; "DD/MM/YYYY" for dates. Empty: the field's own format.
    QString displayFormat;
    bool readOnly = false;
    // The least width the column keeps when the columns share the view (0: the header's minimum).
    int minWidth = 0;

    // --- editor ---
    EditorKind editor = EditorKind::Text;
    CheckBoxProperties checkBox;
    CurrencyProperties currency;
    DateProperties date;
    MemoProperties memo;
    ButtonEditProperties buttonEdit;
    ImageListProperties imageList;

    // --- callbacks ---
    // The text a cell shows; text holds the formatted value and may be replaced.
    std::function<void(GridColumn& column, int record, QString& text)> onGetDisplayText;
    std::function<void(GridColumn& column, int record, const dataaccess::Value& value, CellHint& hint)>
        onGetCellHint;
    std::function<void(GridColumn& column, int record, int buttonIndex)> onButtonClick;
    // A column without a field shows what this computes from the record (read-only).
    std::function<dataaccess::Value(int record)> calculate;

    // --- layout ---
    const QString& fieldName() const { return m_fieldName; }
    bool isVisible() const { return m_visible; }
    int width() const { return m_width; }
    GridBand* band() const { return m_band; }
    int bandPosition() const { return m_bandPosition; }
    int index() const { return m_index; }
    int groupIndex() const { return m_groupIndex; }

    GridColumn& setFieldName(const QString& field);
    GridColumn& setVisible(bool v);
    GridColumn& setWidth(int w);
    GridColumn& setBand(GridBand* band, int position);
    GridColumn& setIndex(int i);
    // Grouping level (0 first); -1 ungroups.
    GridColumn& setGroupIndex(int level);

  private:
    ColumnHost* m_host;
    QString m_fieldName;
    bool m_visible = true;
    int m_width = 0;
    GridBand* m_band = nullptr;
    int m_bandPosition = 0;
    int m_index;
    int m_groupIndex = -1;
};

// One column per row of a screen's table: read-only, heading centred, the name after the prefix;
// bands are those the rows' band indexes refer to.
struct ColumnRow {
    const char* name;
    const char* field;
    const char* caption;           // UTF-8
    int width = 0;                 // 0 keeps the default
    GridColumn** member = nullptr; // where the screen keeps the column
    int band = -1, bandPosition = 0;
    const char* headerColor = nullptr; // "#RRGGBB"
};
// The columns of a screen's table, each made by `make` (its name after the prefix, its field and
// caption) and set up from its row; the view and the table without a view share it.
using MakeColumn =
    std::function<GridColumn*(const QString& name, const QString& field, const QString& caption)>;
std::vector<GridColumn*> columnsFromRows(const std::vector<ColumnRow>& rows, const QString& prefix,
                                         const std::vector<GridBand*>& bands, const MakeColumn& make);
// The column of an object name, or nullptr.
GridColumn* columnNamed(const std::vector<GridColumn*>& columns, const QString& name);

// Bands in display order: left-fixed, then free, then right-fixed, each by index.
std::vector<GridBand*> bandsInDisplayOrder(std::vector<GridBand*> bands);
// Columns by band (bands in display order), then by position within the band; columns without a
// band of these come last.
std::vector<GridColumn*> columnsByBand(const std::vector<GridBand*>& bands,
                                       const std::vector<GridColumn*>& columns);
// Whether a column has a place among the shown ones: visible, not grouped, its band visible.
bool columnShown(const GridColumn* column);

enum class SummaryKind { Sum, Count, Min, Max, Average };

// A footer summary: a value over the records, shown under column in format.
struct SummaryItem {
    QPointer<GridColumn> column; // where it is shown
    QString fieldName;           // the field summed; empty: the column's field
    SummaryKind kind = SummaryKind::Sum;
    QString format;                 // ",0.00", "Total:,0"; empty: the plain number
    QPointer<GridColumn> groupedBy; // group summaries only: only in groups of this column (null: all)
    // Footer summaries only: a figure that rows repeat per value of this field (a material's pending
    // quantity on each of its orders) is counted once per value.
    QString oncePerField;
};

// Text of a summary value in its format.
QString summaryText(const SummaryItem& item, double value, bool hasValue);

using dataaccess::sameValue;

namespace detail {
enum class Glyph { DropDown, Calendar, Ellipsis };
QIcon glyph(Glyph g);
void releaseSharedGlyphs();
void createSharedGlyphs();
} // namespace detail

} // namespace grid
