#pragma once
// The recommendation's grid as designed: six bands, their columns, the editors and formats that
// say how each figure reads, the sums of the grouping by product line and the grouping itself. The
// console's view and the export without a screen build the same grid from it; what only a screen
// has (pictures, buttons, colours of the cells, least widths) the form adds.

#include <vector>

#include "console/quantidades.h"
#include "console/recomendacao.h"
#include "grid/grid_column.h"
#include "grid/grid_model.h"

namespace console {

struct BandaDaRecomendacao {
    const char* titulo;
    int largura;
    grid::GridBand::Fixed fixa;
    const char* cabecalho; // "#RRGGBB", or none
};
const std::vector<BandaDaRecomendacao>& bandasDaRecomendacao();
const std::vector<grid::ColumnRow>& colunasDaRecomendacao();

// The hint of a status (an index of the console's pictures): what the picture means.
QString dicaDoStatus(const dataaccess::Value& status);

// Editors, formats, the status hints and the computed net suggestion, on the columns by name.
void configuraColunas(const std::function<grid::GridColumn*(const char* nome)>& coluna,
                      const Recomendacao& recomendacao);

// The columns whose sums each product line's footer shows, with their formats.
const std::vector<std::pair<const char*, const char*>>& somasPorLinha();

// Builds the designed grid on a view or on a table without one (both offer the calls used here).
template <class Tabela> void montaGradeDaRecomendacao(Tabela& t, const Recomendacao& recomendacao) {
    std::vector<grid::GridBand*> bandas;
    int i = 0;
    for (const BandaDaRecomendacao& b : bandasDaRecomendacao()) {
        grid::GridBand* band = t.createBand(QStringLiteral("grdPrincipalBand%1").arg(i++),
                                            QString::fromUtf8(b.titulo), b.largura);
        band->setFixed(b.fixa);
        if (b.cabecalho) band->headerColor = QColor(QString::fromLatin1(b.cabecalho));
        bandas.push_back(band);
    }
    t.createColumns(colunasDaRecomendacao(), {}, bandas);
    for (const char* agrupadora : {"grdPrincipalFamilia", "grdPrincipalGrupo", "grdPrincipalLinha"})
        t.column(agrupadora)->setVisible(false);
    configuraColunas([&t](const char* nome) { return t.column(QString::fromLatin1(nome)); }, recomendacao);
    grid::GridColumn* linha = t.column(QStringLiteral("grdPrincipalLinha"));
    for (const auto& [col, formato] : somasPorLinha())
        t.addGroupSummary(t.column(QString::fromLatin1(col)), grid::SummaryKind::Sum,
                          QString::fromLatin1(formato), linha);
}

// Groups by family and group (no footers), or by product line (a footer with the sums per line
// and the view's footer).
template <class Tabela> void agrupaRecomendacao(Tabela& t, Agrupamento agrupamento) {
    grid::GridColumn* familia = t.column(QStringLiteral("grdPrincipalFamilia"));
    grid::GridColumn* grupo = t.column(QStringLiteral("grdPrincipalGrupo"));
    grid::GridColumn* linha = t.column(QStringLiteral("grdPrincipalLinha"));
    for (grid::GridColumn* g : {linha, familia, grupo}) g->setVisible(false);
    const bool porLinha = agrupamento == Agrupamento::Linha;
    linha->setGroupIndex(porLinha ? 0 : -1);
    familia->setGroupIndex(porLinha ? -1 : 0);
    grupo->setGroupIndex(porLinha ? -1 : 1);
    t.setFooterVisible(porLinha);
    t.setGroupFooterMode(porLinha ? grid::GroupFooterMode::Always : grid::GroupFooterMode::Hidden);
}

} // namespace console
