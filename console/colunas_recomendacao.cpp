/*
 * Holds the recommendation grid's design as constant tables of bands, columns and sums, plus the
 * function that sets up the editors. montaGradeDaRecomendacao creates the bands first, then the
 * columns, which point to their band by its position, then calls configuraColunas, and last adds
 * the sums. Column names tie these parts together, so a name changed in one table has to change
 * wherever it is looked up.
 */
#include "console/colunas_recomendacao.h"

namespace console {

using dataaccess::Value;

// The order is part of the contract: a column refers to its band by position here, so inserting or
// moving a band shifts the columns of those after it. Where the header colour is nullptr, none is
// set. The table is built on the first call and lives until the program ends, so the reference
// stays valid.
const std::vector<BandaDaRecomendacao>& bandasDaRecomendacao() {
    static const std::vector<BandaDaRecomendacao> bandas = {
        {"Produto", 391, grid::GridBand::Fixed::Left, nullptr},
        {"Info", 197, grid::GridBand::Fixed::None, nullptr},
        {"Estoque", 246, grid::GridBand::Fixed::None, "#9FCFFF"},
        {"Compras", 151, grid::GridBand::Fixed::None, "#FFBB77"},
        {"Vendas", 261, grid::GridBand::Fixed::None, "#B9FFB9"},
        {"Solicitação", 425, grid::GridBand::Fixed::Right, nullptr},
    };
    return bandas;
}

// The two numbers after the nullptr are the band and the place inside it: LEAD_TIME with 1, 2 is
// the third column of the second band, "Info". That nullptr stands where the other screens pass a
// member's address; here the columns are found by name instead. The net suggestion has no field,
// since configuraColunas gives it a calculation.
const std::vector<grid::ColumnRow>& colunasDaRecomendacao() {
    static const std::vector<grid::ColumnRow> colunas = {
        {"grdPrincipalColumnSELECIONADO", "SELECIONADO", "...", 39, nullptr, 0, 0, "#FEE789"},
        {"grdPrincipalColumn2", "CODIGO_PRODUTO", "Código", 61, nullptr, 0, 1, nullptr},
        {"grdPrincipalColumn3", "DESCRICAO", "Descrição", 207, nullptr, 0, 2, nullptr},
        {"grdPrincipalColumn4", "CODIGO_UNIDADE_MEDIDA", "Unid", 51, nullptr, 0, 3, nullptr},
        {"grdPrincipalFamilia", "NOME_FAMILIA", "Família", 0, nullptr, 0, 4, nullptr},
        {"grdPrincipalGrupo", "NOME_GRUPO", "Grupo", 0, nullptr, 0, 5, nullptr},
        {"grdPrincipalLinha", "DESCRICAO_LINHA", "Linha", 0, nullptr, 0, 6, nullptr},
        {"grdPrincipalColumn5", "ESTOQUE_MINIMO", "Mínimo", 0, nullptr, 1, 0, nullptr},
        {"grdPrincipalColumn6", "ESTOQUE_MAXIMO", "Máximo", 0, nullptr, 1, 1, nullptr},
        {"grdPrincipalColumn7", "LEAD_TIME", "Lead Time", 0, nullptr, 1, 2, nullptr},
        {"grdPrincipalColumn8", "ESTOQUE_ATUAL", "Atual", 0, nullptr, 2, 0, "#9FCFFF"},
        {"grdPrincipalColumn9", "ESTOQUE_ATUAL_VOLUME", "Volumes", 0, nullptr, 2, 1, "#9FCFFF"},
        {"grdPrincipalColumn10", "CUSTO_MEDIO", "CMP", 0, nullptr, 2, 2, "#0078F0"},
        {"grdPrincipalColumn11", "QUANTIDADE_SOLICITADA", "Solicitado", 0, nullptr, 3, 0, "#FFBB77"},
        {"grdPrincipalColumn12", "QUANTIDADE_COMPRADA", "Comprado", 0, nullptr, 3, 1, "#FFBB77"},
        {"grdPrincipalColumn13", "MEDIA_VENDAS_MES", "p/ Mês", 0, nullptr, 4, 0, "#B9FFB9"},
        {"grdPrincipalColumn14", "MEDIA_VENDA_POR_SEMANA", "p/ Sem.", 0, nullptr, 4, 1, "#008000"},
        {"grdPrincipalColumn15", "TOTAL_VENDAS_TERC_SEMANA", "Sem -3", 0, nullptr, 4, 2, "#B9FFB9"},
        {"grdPrincipalColumn16", "TOTAL_VENDAS_SEG_SEMANA", "Sem -2", 0, nullptr, 4, 3, "#B9FFB9"},
        {"grdPrincipalColumn17", "TOTAL_VENDAS_PRIM_SEMANA", "Sem -1", 0, nullptr, 4, 4, "#B9FFB9"},
        {"grdPrincipalColumn18", "DATA_DURACAO_ESTOQUE", "Cobertura", 0, nullptr, 5, 0, nullptr},
        {"grdPrincipalColumnSUGESTAOLIQUIDA", "", "Sugestão Líquida", 0, nullptr, 5, 1, nullptr},
        {"grdPrincipalColumnQUANTIDADE", "QUANTIDADE_RECOMENDADA", "Quantidade", 0, nullptr, 5, 2, "#FEE789"},
        {"grdPrincipalColumnPREVISAOENTREGA", "PREVISAO_ENTREGA", "Previsão Entrega", 0, nullptr, 5, 3,
         "#FEE789"},
        {"grdPrincipalColumnOBS", "OBSERVACAO", "Obs", 35, nullptr, 5, 4, "#FEE789"},
        {"grdPrincipalColumn22", "STATUS_ESTOQUE", "ST", 0, nullptr, 5, 5, nullptr},
    };
    return colunas;
}

// The texts stand in the order of the status values 0, 1 and 2, the same values that
// configuraColunas maps to pictures, so both must change together.
QString dicaDoStatus(const Value& status) {
    static const char* textos[] = {"Estoque menor ou igual ao mínimo",
                                   "Cobertura Estoque menor que o Lead Time",
                                   "Cobertura Estoque igual ao Lead Time"};
    if (status.isNull()) return {};
    const double v = status.asFloat();
    // The comparison is exact: 1.0 gives the second text, while 1.5 or 3 matches nothing and gives
    // an empty hint.
    for (int i = 0; i < 3; ++i)
        if (v == i) return QString::fromUtf8(textos[i]);
    return {};
}

// Each pointer returned by coluna is used without a null check, so every name asked for here must
// be in colunasDaRecomendacao. The recomendacao object must outlive the columns, because the net
// suggestion's calculation keeps a reference to it.
void configuraColunas(const std::function<grid::GridColumn*(const char* nome)>& coluna,
                      const Recomendacao& recomendacao) {
    grid::GridColumn* selecionado = coluna("grdPrincipalColumnSELECIONADO");
    selecionado->readOnly = false;
    selecionado->editor = grid::EditorKind::CheckBox;
    selecionado->checkBox = {Value(1.0), Value(0.0), true};
    grid::GridColumn* quantidade = coluna("grdPrincipalColumnQUANTIDADE");
    quantidade->readOnly = false;
    quantidade->editor = grid::EditorKind::Currency;
    quantidade->currency.decimals = 0;
    quantidade->currency.optionalDecimals = kDecimaisQuantidade;
    grid::GridColumn* previsao = coluna("grdPrincipalColumnPREVISAOENTREGA");
    previsao->readOnly = false;
    previsao->editor = grid::EditorKind::Date;
    previsao->date.displayFormat = "DD/MM/YYYY";
    previsao->date.dateOnly = true;
    previsao->date.immediatePost = true;
    grid::GridColumn* observacao = coluna("grdPrincipalColumnOBS");
    observacao->readOnly = false;
    observacao->editor = grid::EditorKind::Memo;
    // This is the "Cobertura" column, fed by DATA_DURACAO_ESTOQUE: a date, not a number of days.
    coluna("grdPrincipalColumn18")->displayFormat = "DD/MM/YYYY";
    // The status is an index of the console's pictures; its hint says what it means.
    grid::GridColumn* status = coluna("grdPrincipalColumn22");
    status->editor = grid::EditorKind::ImageList;
    // Pairs a status value with a picture index. A null status goes to -1, which is no position in
    // a list, and dicaDoStatus gives it no hint either.
    status->imageList.items = {
        {Value(0.0), 0, {}}, {Value(1.0), 1, {}}, {Value(2.0), 2, {}}, {Value(), -1, {}}};
    status->onGetCellHint = [](grid::GridColumn&, int, const Value& v, grid::CellHint& h) {
        h.text = dicaDoStatus(v);
        h.multiLine = !h.text.isEmpty();
    };
    grid::GridColumn* liquida = coluna("grdPrincipalColumnSUGESTAOLIQUIDA");
    // Computed from the row number through recomendacao and not read from a field. The capture is
    // by reference, so the calculation works on the live object, not on a copy.
    liquida->calculate = [&recomendacao](int r) { return recomendacao.sugestaoLiquidaDaLinha(r); };
    liquida->editor = grid::EditorKind::Currency;
    liquida->currency.decimals = 0;
    liquida->currency.optionalDecimals = kDecimaisQuantidade;
}

// The names must exist in colunasDaRecomendacao, as montaGradeDaRecomendacao looks each one up.
// For example, grdPrincipalColumn8 sums ESTOQUE_ATUAL and grdPrincipalColumn11 sums
// QUANTIDADE_SOLICITADA. The average cost, grdPrincipalColumn10, has no sum: unit costs of
// different products do not add up to a figure for the line.
const std::vector<std::pair<const char*, const char*>>& somasPorLinha() {
    static const std::vector<std::pair<const char*, const char*>> somas = {
        {"grdPrincipalColumn8", ",0.00"},  {"grdPrincipalColumn9", ",0.00"},
        {"grdPrincipalColumn11", ",0.00"}, {"grdPrincipalColumn12", ",0.00"},
        {"grdPrincipalColumn13", ",0.00"}, {"grdPrincipalColumn14", ",0.00"},
        {"grdPrincipalColumn15", ",0.00"}, {"grdPrincipalColumn16", ""},
        {"grdPrincipalColumn17", ""},      {"grdPrincipalColumnQUANTIDADE", ""}};
    return somas;
}

} // namespace console
