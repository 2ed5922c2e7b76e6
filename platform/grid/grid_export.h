#pragma once
// Export of a grid view to a spreadsheet file: a header row with the captions of the shown
// columns (in display order), group rows as text rows, every record, group footers and the view
// footer as they are shown. Numbers are written as numbers in their display format, dates as
// dates (dd/mm/yyyy), texts as they are displayed.

#include <QString>

#include "grid/sheet.h"

namespace grid {

class TableView;
class GridControl;

enum class ExportFormat { Xlsx, Xls };

struct ExportOptions {
    bool expandGroups = true; // every group exported expanded (all levels); false: as shown
    bool allRecords = true;   // false: the focused record only
    QString sheetName = QStringLiteral("Plan1");
};

using ExportError = xl::ExportError;

// Writes the file (to a temporary name in its folder, renamed on success). Raises ExportError
// when the file cannot be written; nothing is left behind then.
void exportGrid(TableView& view, const QString& fileName, ExportFormat format, const ExportOptions& options = {});
void exportGrid(GridControl& grid, const QString& fileName, ExportFormat format, const ExportOptions& options = {});
inline void exportToXlsx(TableView& view, const QString& fileName, const ExportOptions& options = {}) {
    exportGrid(view, fileName, ExportFormat::Xlsx, options);
}
inline void exportToXls(TableView& view, const QString& fileName, const ExportOptions& options = {}) {
    exportGrid(view, fileName, ExportFormat::Xls, options);
}

// The sheet the export writes (for callers that write it themselves).
xl::Sheet buildSheet(TableView& view, const ExportOptions& options = {});
// Spreadsheet number format of a display format: ",0.00" -> "#,##0.00", "Total:,0" -> "\"Total:\"#,##0".
std::string spreadsheetFormat(const QString& displayFormat);

} // namespace grid
