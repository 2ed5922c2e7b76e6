#pragma once
// The grid's export to a spreadsheet file, as the screens offer it: the file dialog, the question
// before replacing a file, the export itself and its notice.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "grid/sheet.h"

namespace grid {
class GridControl;
}

namespace telok {

// Asks where to export a grid: the chosen file name, or empty text (cancelled, or an existing
// file the user does not want replaced). A name typed without extension takes the chosen type's.
std::string EscolheArquivoExcel();
// Exports every row of the grid, groups expanded, to the XLSX or XLS file the user chooses; the
// extra sheets (what the figures are for) follow the grid's.
// `extras` gives the sheets written after the grid's; it runs once the buyer has chosen the file,
// so that a cancelled dialog asks the database nothing.
void ExportaGridExcel(grid::GridControl& grade,
                      const std::function<std::vector<grid::xl::Sheet>()>& extras = {});
// The same export to a named file, without asking: ".xlsx" or ".xls" (any case), anything else
// is refused with "Extensão de arquivo não suportada!".
void ExportaGridPara(grid::GridControl& grade, const QString& nome,
                     const std::vector<grid::xl::Sheet>& extras = {});

} // namespace telok
