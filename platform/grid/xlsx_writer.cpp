// XLSX workbook through libxlsxwriter.

#include <xlsxwriter.h>

#include <map>

#include "grid/sheet.h"

namespace grid::xl {

constexpr std::size_t kMaxCellText = 32767; // characters of a cell, in the XLSX limits

void writeXlsx(const Sheet& sheet, const std::string& path) {
    if (sheet.rows.size() > 1048576) throw ExportError("A planilha XLSX comporta no máximo 1048576 linhas.");
    std::string tmp = temporaryPathFor(path);
    lxw_workbook* wb = workbook_new(tmp.c_str());
    if (!wb) throw ExportError("Não foi possível gravar o arquivo " + path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());

    // One format per (number format, bold) pair in use; null is the default format.
    std::map<std::pair<int, bool>, lxw_format*> formats;
    auto formatFor = [&](int index, bool bold) -> lxw_format* {
        if (index == 0 && !bold) return nullptr;
        auto key = std::make_pair(index, bold);
        auto it = formats.find(key);
        if (it != formats.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        if (index != 0) format_set_num_format(f, sheet.formats[static_cast<std::size_t>(index)].c_str());
        if (bold) format_set_bold(f);
        formats.emplace(key, f);
        return f;
    };

    for (std::size_t c = 0; c < sheet.columnWidths.size(); ++c)
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), sheet.columnWidths[c], nullptr);
    lxw_error err = LXW_NO_ERROR;
    for (std::size_t r = 0; r < sheet.rows.size() && err == LXW_NO_ERROR; ++r) {
        const Row& row = sheet.rows[r];
        bool bold = row.kind == RowKind::Header || row.kind == RowKind::Group;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const Cell& cell = row.cells[c];
            auto rr = static_cast<lxw_row_t>(r);
            auto cc = static_cast<lxw_col_t>(c);
            switch (cell.kind) {
            case CellKind::Empty: break;
            case CellKind::Text:
                if (cell.text.size() > kMaxCellText) {
                    std::string cut = cell.text.substr(0, kMaxCellText);
                    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
                    if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
                    err = worksheet_write_string(ws, rr, cc, cut.c_str(), formatFor(0, bold));
                } else {
                    err = worksheet_write_string(ws, rr, cc, cell.text.c_str(), formatFor(0, bold));
                }
                break;
            case CellKind::Number:
            case CellKind::Date: err = worksheet_write_number(ws, rr, cc, cell.number, formatFor(cell.format, bold)); break;
            }
            if (err != LXW_NO_ERROR) break;
        }
    }
    lxw_error closed = workbook_close(wb); // writes the file and frees the workbook
    if (err == LXW_NO_ERROR) err = closed;
    if (err != LXW_NO_ERROR) {
        discardTemporary(tmp);
        throw ExportError("Não foi possível gravar o arquivo " + path + ": " + lxw_strerror(err));
    }
    commitTemporary(tmp, path);
}

} // namespace grid::xl
