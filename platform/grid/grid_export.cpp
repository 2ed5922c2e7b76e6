/*
 * Turns a grid view into a spreadsheet and writes it as .xlsx or .xls. A builder takes the view's
 * columns, lays down the band and heading rows, then walks the model's node tree (or takes just
 * the focused record) and ends with the grand total row. Cells keep numbers and dates as typed
 * values with a format index, and fall back to the grid's display text where a typed value would
 * not match the screen. Column order is shared by the headings, widths, cells and merges, so
 * position i means the same column throughout. The entry points at the end pick the format from
 * the file name and append extra sheets after the grid's own.
 */
#include "grid/grid_export.h"

#include "grid/grid_library.h"

namespace grid {

using dataaccess::DataType;
using dataaccess::Value;
using NodeKind = GridModel::NodeKind;

// Builds the sheet format for one particular value, so two values in a column may get different
// formats. With ",0.00" behind a prefix "R$ " and a value shown as "1.234,50", the two characters
// after the comma give two decimals and the result is "R$ " in quotes followed by #,##0.00. An
// empty display format gives an empty result.
std::string spreadsheetFormat(const QString& displayFormat, double value) {
    if (displayFormat.isEmpty()) return {};
    std::string f = displayFormat.toStdString();
    std::size_t first = f.find_first_of(",#0.");
    std::string prefix = f.substr(0, first == std::string::npos ? f.size() : first);
    std::string body = first == std::string::npos ? std::string() : f.substr(first);
    // The decimals the grid shows for this value: optional ones ('#') only where they are not
    // trailing zeros, so that the sheet shows the figure the screen does.
    const std::string shown = dataaccess::formatNumber(value, body);
    // The shown text uses a decimal comma, whereas a comma in the format body asks for digit
    // grouping; the two searches must not be mixed up.
    const std::size_t comma = shown.find(',');
    const int decimals = comma == std::string::npos ? 0 : static_cast<int>(shown.size() - comma - 1);
    bool grouping = body.find(',') != std::string::npos;
    std::string out;
    if (!prefix.empty()) {
        out += '"';
        // The prefix becomes a quoted literal, so a quote inside it has to be doubled or it would
        // end the literal early.
        for (char c : prefix) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += '"';
    }
    out += grouping ? "#,##0" : "0";
    if (decimals > 0) out += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return out;
}

namespace {

// Builds one sheet and is good for a single build(), which moves the sheet out. It holds
// references to the view, the model and the options, so these must outlive it.
class SheetBuilder {
  public:
    SheetBuilder(ExportView& view, const ExportOptions& options)
        : m_view(view), m_model(view.exportModel()), m_options(options) {
        m_columns = view.exportColumns();
        // Field numbers are looked up once, parallel to m_columns; cell() indexes both with the
        // same i.
        for (GridColumn* c : m_columns) m_fields.push_back(m_model.fieldOf(c));
        m_dateFormat = m_sheet.formatIndex(xl::kDateFormat);
        m_sheet.name = options.sheetName.toStdString();
    }

    xl::Sheet build() {
        // Must come before the heading row: it adds either one row or none, and the frozen and
        // filter positions below are taken from the row count.
        bandRow();
        xl::Row header;
        header.kind = xl::RowKind::Header;
        for (GridColumn* c : m_columns) {
            header.cells.push_back(text(c->caption));
            // Width is scaled by 7 with a floor of 4: an export width of 70 gives 10, one of 14
            // would give 2 and is raised to 4.
            m_sheet.columnWidths.push_back(std::max(4.0, m_view.exportWidth(c) / 7.0));
        }
        m_sheet.rows.push_back(std::move(header));
        // The headings stay in view and filter the rows under them.
        m_sheet.frozenRows = static_cast<int>(m_sheet.rows.size());
        // Zero-based index of the heading row. With bands, two rows are frozen and the filter sits
        // on row 1; without them, one row is frozen and the filter sits on row 0.
        m_sheet.filterRow = m_sheet.frozenRows - 1;
        if (m_options.allRecords) {
            // Only a capacity hint; group and footer rows can take the sheet past it.
            m_sheet.rows.reserve(static_cast<std::size_t>(m_model.recordCount()) + 2);
            walk(m_model.root());
        } else if (const GridModel::Node* n = m_model.nodeOfRecord(m_view.exportFocusedRecord())) {
            dataRow(*n);
        }
        if (m_view.exportFooter() && !m_model.footerSummaries().empty()) footerRow();
        return std::move(m_sheet);
    }

  private:
    // Blank text, trailing blanks included (fixed-width placeholders), is no text.
    static xl::Cell text(QString s) {
        xl::Cell c;
        while (s.endsWith(QLatin1Char(' '))) s.chop(1);
        // Leading blanks are dropped only for this test: "  abc  " is stored as "  abc".
        if (s.trimmed().isEmpty()) return c;
        c.kind = xl::CellKind::Text;
        c.text = s.toStdString();
        return c;
    }

    // The bands of a banded view above the column headings, each merged across its columns.
    void bandRow() {
        bool banded = false;
        for (GridColumn* c : m_columns) banded = banded || c->band();
        if (!banded) return;
        xl::Row row;
        row.kind = xl::RowKind::Band;
        const int r = static_cast<int>(m_sheet.rows.size());
        // Each pass handles a run of neighbouring columns with the same band. For bands A, A,
        // none, B the runs are 0-1, 2 and 3: A is merged over two cells, column 2 stays empty and
        // B needs no merge. A band split by another column gets one caption per run.
        for (std::size_t i = 0; i < m_columns.size();) {
            GridBand* band = m_columns[i]->band();
            std::size_t end = i + 1;
            while (end < m_columns.size() && m_columns[end]->band() == band) ++end;
            row.cells.push_back(band ? text(band->caption) : xl::Cell());
            // Pads the run with empty cells, so the next caption lands at its own column index.
            row.cells.resize(end);
            if (band && end - i > 1)
                m_sheet.merges.push_back({r, static_cast<int>(i), r, static_cast<int>(end - 1)});
            i = end;
        }
        m_sheet.rows.push_back(std::move(row));
    }

    // The label of a footer, in its first cell when that cell carries no sum.
    static void label(xl::Row& row, const QString& caption) {
        if (!row.cells.empty() && row.cells.front().kind == xl::CellKind::Empty)
            row.cells.front() = text(caption);
    }

    xl::Cell number(double v, const QString& format) {
        xl::Cell c;
        c.kind = xl::CellKind::Number;
        c.number = v;
        c.format = m_sheet.formatIndex(spreadsheetFormat(format, v));
        return c;
    }

    xl::Cell date(const dataaccess::DateTime& d) {
        xl::Cell c;
        c.kind = xl::CellKind::Date;
        // Drops the time of day; the cell holds a whole day count.
        c.number = d.dateOnly().toDays();
        c.format = m_dateFormat;
        return c;
    }

    // The column's own format wins, then the currency format for a currency editor, and last the
    // format the data source gives for the field.
    QString numberFormatOf(GridColumn* col, int field) const {
        if (!col->displayFormat.isEmpty()) return col->displayFormat;
        if (col->editor == EditorKind::Currency) return col->currency.displayFormat();
        return QString::fromStdString(m_model.source()->displayFormat(field));
    }

    // Chooses the cell kind by editor first and by value type second. The order matters: the check
    // box test precedes the null test, so a null tick still reads as a word, while other nulls
    // give an empty cell before any display callback could run.
    xl::Cell cell(int record, std::size_t i) {
        GridColumn* col = m_columns[i];
        int field = m_fields[i];
        const Value v = col->calculate ? col->calculate(record) : m_model.source()->value(record, field);
        // A tick reads as a word; a status as what its hint or its item says.
        if (col->editor == EditorKind::CheckBox)
            return text(sameValue(v, col->checkBox.checked) ? grid::text(textkey::Yes, QStringLiteral("Sim"))
                                                            : grid::text(textkey::No, QStringLiteral("Não")));
        if (v.isNull()) return {};
        if (col->editor == EditorKind::ImageList) {
            const QString hint = m_view.exportHint(record, col).text;
            if (!hint.isEmpty()) return text(hint);
            for (const ImageItem& item : col->imageList.items)
                if (sameValue(item.value, v) && !item.description.isEmpty()) return text(item.description);
        }
        // A note is exported whole: the grid shows only a mark for it.
        if (col->editor == EditorKind::Memo) return text(QString::fromStdString(v.asString()));
        // A display callback may show something other than the value, so its columns skip the
        // typed cells and export the text from cellText().
        bool callback = static_cast<bool>(col->onGetDisplayText);
        switch (v.type()) {
        case DataType::Float:
        case DataType::Integer:
        case DataType::Boolean:
            if (!callback && col->editor != EditorKind::ImageList)
                return number(v.asFloat(), numberFormatOf(col, field));
            break;
        case DataType::DateTime:
            if (!callback) return date(v.asDateTime());
            break;
        case DataType::String:
            if (col->editor == EditorKind::Date && !callback) {
                // Padding blanks are stripped before parsing. An all-blank string gives an empty
                // cell, and one that does not parse as a date falls through and is exported as
                // text.
                std::string s = v.asString();
                auto b = s.find_first_not_of(' ');
                if (b == std::string::npos) return {};
                if (auto d = dataaccess::DateTime::parseShort(s.substr(b, s.find_last_not_of(' ') - b + 1)))
                    return date(*d);
            }
            break;
        default:
            break;
        }
        // Reached when neither a hint nor an item description named the status; the bare number
        // goes out with an empty format.
        if (col->editor == EditorKind::ImageList && !callback) return number(v.asFloat(), {});
        return text(m_model.cellText(record, col));
    }

    void dataRow(const GridModel::Node& n) {
        xl::Row row;
        row.kind = xl::RowKind::Data;
        row.level = n.level;
        row.cells.reserve(m_columns.size());
        for (std::size_t i = 0; i < m_columns.size(); ++i) row.cells.push_back(cell(n.record, i));
        m_sheet.rows.push_back(std::move(row));
    }

    void groupRow(const GridModel::Node& n) {
        xl::Row row;
        row.kind = xl::RowKind::Group;
        row.level = n.level;
        row.cells.push_back(text(n.text));
        m_sheet.rows.push_back(std::move(row));
    }

    // Takes the first summary defined for each column; k is also the index the model expects, so
    // the list must be read in its own order. A column without a summary or a value keeps an empty
    // cell, which preserves alignment.
    void groupFooterRow(const GridModel::Node& n) {
        xl::Row row;
        row.kind = xl::RowKind::GroupFooter;
        row.level = n.level;
        const auto& items = m_model.groupSummaries();
        for (GridColumn* col : m_columns) {
            xl::Cell c;
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (items[k].column != col) continue;
                if (auto v = m_model.groupSummaryValue(n.group, static_cast<int>(k)))
                    c = number(*v, items[k].format);
                break;
            }
            row.cells.push_back(c);
        }
        label(row,
              grid::text(textkey::Total, QStringLiteral("Total")) + QStringLiteral(" - ") + n.group->text);
        m_sheet.rows.push_back(std::move(row));
    }

    void footerRow() {
        xl::Row row;
        row.kind = xl::RowKind::Footer;
        const auto& items = m_model.footerSummaries();
        for (GridColumn* col : m_columns) {
            xl::Cell c;
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (items[k].column != col) continue;
                if (auto v = m_model.footerValue(static_cast<int>(k))) c = number(*v, items[k].format);
                break;
            }
            row.cells.push_back(c);
        }
        label(row, grid::text(textkey::GrandTotal, QStringLiteral("Total geral")));
        m_sheet.rows.push_back(std::move(row));
    }

    // Visits nodes depth first in child order and recurses into a group only when it is open in
    // the view or expandGroups is set; a closed group leaves just its own row. The root passed by
    // build() gets no row itself.
    void walk(const GridModel::Node& parent) {
        for (const GridModel::Node* n : parent.children) {
            switch (n->kind) {
            case NodeKind::Data:
                dataRow(*n);
                break;
            case NodeKind::Group:
                groupRow(*n);
                if (m_options.expandGroups || m_view.exportExpanded(*n)) walk(*n);
                break;
            case NodeKind::GroupFooter:
                // A footer that sits inside its own group is hidden along with a closed group; one
                // placed under another parent is written even then.
                if (n->parent == n->group && !m_options.expandGroups && !m_view.exportExpanded(*n->group))
                    break;
                groupFooterRow(*n);
                break;
            }
        }
    }

    ExportView& m_view;
    GridModel& m_model;
    const ExportOptions& m_options;
    std::vector<GridColumn*> m_columns;
    std::vector<int> m_fields;
    xl::Sheet m_sheet;
    int m_dateFormat = 0;
};

} // namespace

xl::Sheet buildSheet(ExportView& view, const ExportOptions& options) {
    return SheetBuilder(view, options).build();
}

// Only the ending counts, in either case: "REPORT.XLS" gives Xls, and a name with no known ending
// gives nullopt.
std::optional<ExportFormat> exportFormatOf(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return ExportFormat::Xlsx;
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) return ExportFormat::Xls;
    return std::nullopt;
}

// The format argument alone selects the writer; the file name's ending is not checked here.
void exportGrid(ExportView& view, const QString& fileName, ExportFormat format,
                const ExportOptions& options) {
    std::vector<xl::Sheet> sheets{buildSheet(view, options)};
    sheets.insert(sheets.end(), options.extraSheets.begin(), options.extraSheets.end());
    std::string path = fileName.toStdString();
    if (format == ExportFormat::Xlsx)
        xl::writeXlsx(sheets, path);
    else
        xl::writeXls(sheets, path);
}

void exportAllTo(ExportView& view, const QString& fileName, const std::vector<xl::Sheet>& extraSheets) {
    const std::optional<ExportFormat> format = exportFormatOf(fileName);
    // Refused before any sheet is built or written.
    if (!format)
        throw ExportError(
            text(textkey::UnsupportedExtension, QString::fromUtf8("Extensão de arquivo não suportada!"))
                .toStdString());
    ExportOptions options;
    options.extraSheets = extraSheets;
    exportGrid(view, fileName, *format, options);
}

} // namespace grid
