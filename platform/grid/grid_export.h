#pragma once
// Export of a grid view to a spreadsheet file: the bands (merged across their columns) and the
// captions of the shown columns (in display order) as frozen headings with an autofilter, group
// rows with their captions, every record, group footers and the view footer with their sums and a
// label. Numbers are written as numbers in their display format, dates as dates (dd/mm/yyyy),
// ticks as "Sim"/"Não", statuses as their hint, notes whole, other texts as they are displayed;
// blank texts are empty cells.

#include <QString>
#include <optional>
#include <vector>

#include "grid/grid_model.h"
#include "grid/sheet.h"

namespace grid {

// What the export reads of a grid: its model, the columns shown in display order, their widths in
// pixels, cell hints (statuses are exported as their hint), which groups are open and whether the
// footer is shown. A view on screen answers from its widgets; a table without a view from its
// design.
class ExportView {
  public:
    virtual GridModel& exportModel() = 0;
    virtual std::vector<GridColumn*> exportColumns() const = 0;
    virtual int exportWidth(GridColumn* column) const = 0;
    virtual CellHint exportHint(int record, GridColumn* column) const = 0;
    virtual bool exportExpanded(const GridModel::Node& group) const = 0;
    virtual bool exportFooter() const = 0;
    virtual int exportFocusedRecord() const = 0;

  protected:
    ~ExportView() = default;
};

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
void exportGrid(ExportView& view, const QString& fileName, ExportFormat format,
                const ExportOptions& options = {});
inline void exportToXlsx(ExportView& view, const QString& fileName, const ExportOptions& options = {}) {
    exportGrid(view, fileName, ExportFormat::Xlsx, options);
}
inline void exportToXls(ExportView& view, const QString& fileName, const ExportOptions& options = {}) {
    exportGrid(view, fileName, ExportFormat::Xls, options);
}
// The format of a file name's extension (any case): nullopt for any other.
std::optional<ExportFormat> exportFormatOf(const QString& fileName);
// Every record, groups expanded, to a named file in the format of its extension (".xlsx" or
// ".xls"), the extra sheets after the grid's; any other extension raises ExportError.
void exportAllTo(ExportView& view, const QString& fileName, const std::vector<xl::Sheet>& extraSheets = {});

// The sheet the export writes (for callers that write it themselves).
xl::Sheet buildSheet(ExportView& view, const ExportOptions& options = {});
// Spreadsheet number format of a display format for one value: ",0.00" -> "#,##0.00",
// "Total:,0" -> "\"Total:\"#,##0"; optional decimals as the value shows them (",0.##": 282,5 ->
// "#,##0.0", 283 -> "#,##0").
std::string spreadsheetFormat(const QString& displayFormat, double value);

} // namespace grid
