#pragma once
// Export of a grid view to a spreadsheet file: the bands (merged across their columns) and the
// captions of the shown columns (in display order) as frozen headings with an autofilter, group
// rows with their captions, every record, group footers and the view footer with their sums and a
// label. Numbers are written as numbers in their display format, dates as dates (dd/mm/yyyy),
// ticks as "Sim"/"Não", statuses as their hint, notes whole, other texts as they are displayed;
// blank texts are empty cells.

#include <QString>
#include <vector>

#include "grid/sheet.h"

namespace grid {

class TableView;
class GridControl;

enum class ExportFormat { Xlsx, Xls };

struct ExportOptions {
    bool expandGroups = true; // every group exported expanded (all levels); false: as shown
    bool allRecords = true;   // false: the focused record only
    QString sheetName = QStringLiteral("Plan1");
    std::vector<xl::Sheet> extraSheets; // written after the grid's sheet, as they are
};

using ExportError = xl::ExportError;

// Writes the file (to a temporary name in its folder, renamed on success). Raises ExportError
// when the file cannot be written; nothing is left behind then.
void exportGrid(TableView& view, const QString& fileName, ExportFormat format,
                const ExportOptions& options = {});
void exportGrid(GridControl& grid, const QString& fileName, ExportFormat format,
                const ExportOptions& options = {});
inline void exportToXlsx(TableView& view, const QString& fileName, const ExportOptions& options = {}) {
    exportGrid(view, fileName, ExportFormat::Xlsx, options);
}
inline void exportToXls(TableView& view, const QString& fileName, const ExportOptions& options = {}) {
    exportGrid(view, fileName, ExportFormat::Xls, options);
}

// The sheet the export writes (for callers that write it themselves).
xl::Sheet buildSheet(TableView& view, const ExportOptions& options = {});
// Spreadsheet number format of a display format for one value: ",0.00" -> "#,##0.00",
// "Total:,0" -> "\"Total:\"#,##0"; optional decimals as the value shows them (",0.##": 282,5 ->
// "#,##0.0", 283 -> "#,##0").
std::string spreadsheetFormat(const QString& displayFormat, double value);

} // namespace grid
