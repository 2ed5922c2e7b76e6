/*
 * Builds the data objects of the console by joining the SQL texts from the included headers to
 * fresh query and update objects. Both queries keep their changes in a cache, and only the
 * requisition has statements to store them with. The caller owns what is returned and must attach
 * the update object to its query itself.
 */
#include "console/console_query.h"

#include "console_sql/Q_Principal.h"
#include "console_sql/Q_Solicitacao.h"
#include "console_sql/Solicitacao_UPD_MainTable_delete.h"
#include "console_sql/Solicitacao_UPD_MainTable_modify.h"
#include "console_sql/UPD_Solicitacao_insert.h"

// The handler is moved into the query and must stay callable for as long as the query can be
// opened.
std::unique_ptr<dataaccess::Query> criaQ_Principal(std::function<void(dataaccess::Query&)> afterOpen) {
    auto q = std::make_unique<dataaccess::Query>("Data_Base");
    q->objectName = "Q_Principal";
    // The leading :: picks the SQL text at global scope.
    q->setSqlText(::Q_Principal);
    q->cachedUpdates = true;
    q->afterOpen = std::move(afterOpen);
    return q;
}

void aplicaFormatosQ_Principal(dataaccess::Query& q) {
    static const std::pair<const char*, const char*> formatos[] = {
        {"ESTOQUE_MINIMO", ",0.00"},
        {"ESTOQUE_MAXIMO", ",0.00"},
        {"LEAD_TIME", ",0"},
        {"ESTOQUE_ATUAL", ",0.00"},
        {"CUSTO_MEDIO", ",0.00"},
        {"QUANTIDADE_EMBALAGEM", ",0"},
        {"QUANTIDADE_SOLICITADA", kFormatoQuantidade},
        {"QUANTIDADE_COMPRADA", kFormatoQuantidade},
        {"TOTAL_VENDAS_MES", ",0.00"},
        {"TOTAL_VENDAS_TERC_SEMANA", ",0.00"},
        {"TOTAL_VENDAS_SEG_SEMANA", ",0.00"},
        {"TOTAL_VENDAS_PRIM_SEMANA", ",0.00"},
        {"MEDIA_VENDA_POR_SEMANA", ",0.00"},
        // Rounded to two decimals by the statement: all of them shown, not 46 beside 65,33.
        {"MEDIA_VENDAS_MES", ",0.00"},
        {"QUANTIDADE_RECOMENDADA", kFormatoQuantidade},
    };
    // Needs the query's fields, so it is called from the after-open handler. Each name in the
    // table must match a column of the statement: renaming one there means renaming it here.
    for (const auto& [campo, formato] : formatos) q.fieldByName(campo).displayFormat = formato;
}

std::unique_ptr<dataaccess::Query> criaQ_Solicitacao() {
    auto q = std::make_unique<dataaccess::Query>("Data_Base");
    q->objectName = "Q_Solicitacao";
    q->setSqlText(::Q_Solicitacao);
    q->cachedUpdates = true;
    return q;
}

std::unique_ptr<dataaccess::UpdateSQL> criaUPD_Solicitacao() {
    auto upd = std::make_unique<dataaccess::UpdateSQL>();
    // The three statements come from differently named sources but serve the same requisition
    // record. The insert is the one generation uses.
    upd->setInsertSQL(::UPD_Solicitacao_insert);
    upd->setModifySQL(::Solicitacao_UPD_MainTable_modify);
    upd->setDeleteSQL(::Solicitacao_UPD_MainTable_delete);
    return upd;
}
