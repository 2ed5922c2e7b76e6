// XLSX workbook through libxlsxwriter.

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include "grid/sheet.h"

namespace grid::xl {

namespace {

constexpr std::size_t kMaxCellText = 32767; // characters of a cell, in the XLSX limits

// The text as a cell holds it: cut at the limit on a character boundary.
std::string cellText(const std::string& text) {
    // The limit is compared with UTF-8 bytes. These are never fewer than the characters, so the
    // result stays within the cell limit, though accented text is cut sooner.
    if (text.size() <= kMaxCellText) return text;
    std::string cut = text.substr(0, kMaxCellText);
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    // The loop above has removed trailing continuation bytes, and this removes the lead byte they
    // belonged to. A cut ending in E2 82 loses 82 in the loop and E2 here, leaving no partial
    // character.
    if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
    return cut;
}

// The same rule as in the XLS writer. The two must change together for both file types to look
// alike.
bool boldRow(RowKind kind) {
    return kind == RowKind::Band || kind == RowKind::Header || kind == RowKind::Group ||
           kind == RowKind::GroupFooter || kind == RowKind::Footer;
}

} // namespace

// Hands the sheets to the library cell by cell, keeping the first error in err. An error ends the
// loops but not the function: the workbook is still closed, and only then is the temporary removed
// or renamed over the target.
void writeXlsx(const std::vector<Sheet>& sheets, const std::string& path) {
    for (const Sheet& sheet : sheets)
        if (sheet.rows.size() > 1048576)
            throw ExportError("A planilha XLSX comporta no máximo 1048576 linhas.");
    std::string tmp = temporaryPathFor(path);
    // The library tells a file it cannot create on the standard error of the process, past its
    // caller; a folder that takes no file is told here, by our own message alone.
    if (const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd < 0) {
        // O_EXCL makes an existing file of this name an error too, so the open does not take over
        // a file already there.
        throw ExportError("Não foi possível gravar o arquivo " + path + ": " + std::strerror(errno));
    } else {
        ::close(fd);
    }
    lxw_workbook* wb = workbook_new(tmp.c_str());
    if (!wb) throw ExportError("Não foi possível gravar o arquivo " + path);

    // One format per (number format, bold, centred) in use; null is the default format.
    std::map<std::tuple<std::string, bool, bool>, lxw_format*> formats;
    auto formatFor = [&](const std::string& numberFormat, bool bold, bool centred) -> lxw_format* {
        // Plain cells need no format object, and the library reads null as the default.
        if (numberFormat.empty() && !bold && !centred) return nullptr;
        auto key = std::make_tuple(numberFormat, bold, centred);
        // workbook_add_format makes a new format at each call, so the map keeps one per
        // combination. The objects belong to the workbook and go when it is closed.
        auto it = formats.find(key);
        if (it != formats.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        if (!numberFormat.empty()) format_set_num_format(f, numberFormat.c_str());
        if (bold) format_set_bold(f);
        if (centred) format_set_align(f, LXW_ALIGN_CENTER);
        formats.emplace(key, f);
        return f;
    };

    lxw_error err = LXW_NO_ERROR;
    for (const Sheet& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
        if (!ws) {
            // The library returns only a null pointer here, so a code is set to take the common
            // failure path below.
            err = LXW_ERROR_SHEETNAME_ALREADY_USED;
            break;
        }
        for (std::size_t c = 0; c < sheet.columnWidths.size(); ++c)
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 sheet.columnWidths[c], nullptr);
        for (std::size_t r = 0; r < sheet.rows.size() && err == LXW_NO_ERROR; ++r) {
            const Row& row = sheet.rows[r];
            const bool bold = boldRow(row.kind);
            const bool centred = row.kind == RowKind::Band || row.kind == RowKind::Header;
            for (std::size_t c = 0; c < row.cells.size() && err == LXW_NO_ERROR; ++c) {
                const Cell& cell = row.cells[c];
                auto rr = static_cast<lxw_row_t>(r);
                auto cc = static_cast<lxw_col_t>(c);
                // Looked up for every cell, empty and text ones included, so cell.format must be a
                // valid index whatever the kind.
                const std::string& numberFormat = sheet.formats[static_cast<std::size_t>(cell.format)];
                switch (cell.kind) {
                case CellKind::Empty:
                    // Outside the headings an empty cell writes nothing. In a heading it carries
                    // the bold, centred format.
                    if (centred) err = worksheet_write_blank(ws, rr, cc, formatFor({}, bold, centred));
                    break;
                case CellKind::Text:
                    err = worksheet_write_string(ws, rr, cc, cellText(cell.text).c_str(),
                                                 formatFor({}, bold, centred));
                    break;
                case CellKind::Number:
                case CellKind::Date:
                    // A date is written as its serial number; only the number format makes it show
                    // as a date.
                    err = worksheet_write_number(ws, rr, cc, cell.number,
                                                 formatFor(numberFormat, bold, centred));
                    break;
                }
            }
        }
        // Merges come after the cells because merging writes the range's first cell again. Its
        // text is therefore looked up and passed once more.
        for (const Merge& m : sheet.merges) {
            if (err != LXW_NO_ERROR) break;
            const Cell* first = nullptr;
            // A merge that starts outside the stored rows or cells leaves first null and gets an
            // empty text.
            if (static_cast<std::size_t>(m.firstRow) < sheet.rows.size()) {
                const Row& row = sheet.rows[static_cast<std::size_t>(m.firstRow)];
                if (static_cast<std::size_t>(m.firstColumn) < row.cells.size())
                    first = &row.cells[static_cast<std::size_t>(m.firstColumn)];
            }
            // Bold follows the kind of the merge's first row, while a merged range is centred in
            // every case.
            const bool heading = static_cast<std::size_t>(m.firstRow) < sheet.rows.size() &&
                                 boldRow(sheet.rows[static_cast<std::size_t>(m.firstRow)].kind);
            err = worksheet_merge_range(
                ws, static_cast<lxw_row_t>(m.firstRow), static_cast<lxw_col_t>(m.firstColumn),
                static_cast<lxw_row_t>(m.lastRow), static_cast<lxw_col_t>(m.lastColumn),
                first && first->kind == CellKind::Text ? cellText(first->text).c_str() : "",
                formatFor({}, heading, true));
        }
        if (err != LXW_NO_ERROR) break;
        if (sheet.frozenRows > 0) worksheet_freeze_panes(ws, static_cast<lxw_row_t>(sheet.frozenRows), 0);
        const std::size_t columns = sheet.columnCount();
        // The check for rows keeps size() - 1 from wrapping round to a huge number when the sheet
        // is empty.
        if (sheet.filterRow >= 0 && columns > 0 && !sheet.rows.empty())
            err = worksheet_autofilter(ws, static_cast<lxw_row_t>(sheet.filterRow), 0,
                                       static_cast<lxw_row_t>(sheet.rows.size() - 1),
                                       static_cast<lxw_col_t>(columns - 1));
    }
    lxw_error closed = workbook_close(wb); // writes the file and frees the workbook
    // An earlier error is kept over the result of closing, as it is nearer the cause.
    if (err == LXW_NO_ERROR) err = closed;
    if (err != LXW_NO_ERROR) {
        discardTemporary(tmp);
        throw ExportError("Não foi possível gravar o arquivo " + path + ": " + lxw_strerror(err));
    }
    commitTemporary(tmp, path);
}

} // namespace grid::xl
