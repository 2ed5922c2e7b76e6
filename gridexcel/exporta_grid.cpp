/*
 * Asks for a file name, gathers the extra sheets and passes both with the grid's view to the
 * export; an empty name ends it early, and an exception on the way skips the closing notice.
 */
#include "gridexcel/exporta_grid.h"

#include "grid/grid_export.h"
#include "grid/grid_view.h"
#include "ui/dialogs.h"

namespace telok {

std::string EscolheArquivoExcel() {
    ui::Dialogs& d = ui::dialogs();
    const QString nome =
        d.saveFileName(QString::fromUtf8("Exportar dados do grid"),
                       QString::fromUtf8("Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS"), "Null");
    if (nome.isEmpty()) return {};
    if (d.fileExists(nome) && !d.confirm(QString::fromUtf8("Arquivo já existe. Deseja substituí-lo?")))
        return {};
    return nome.toStdString();
}

void ExportaGridPara(grid::GridControl& grade, const QString& nome,
                     const std::vector<grid::xl::Sheet>& extras) {
    // The next line dereferences the view; through ExportaGridExcel this test comes after the
    // dialog and `extras` have run.
    if (!grade.view()) throw grid::ExportError("A grade não tem visão para exportar.");
    grid::exportAllTo(*grade.view(), nome, extras);
}

void ExportaGridExcel(grid::GridControl& grade, const std::function<std::vector<grid::xl::Sheet>()>& extras) {
    const QString nome = QString::fromStdString(EscolheArquivoExcel());
    if (nome.isEmpty()) return;
    // Calling an empty std::function throws std::bad_function_call, so the default argument
    // becomes an empty list.
    ExportaGridPara(grade, nome, extras ? extras() : std::vector<grid::xl::Sheet>{});
    ui::dialogs().information(QString::fromUtf8("Exportação do grid concluída."));
}

} // namespace telok
