// The console's buttons in the "Solicitado" and "Comprado" cells: the product's requisitions (with
// the remaining total written back into the row) and its pending purchase orders.

#include "console_sql/quantidade_solicitada.h"

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "console/U_ConsoleSolicitacaoCompraProdutosOrdensCompra.h"
#include "console/U_ConsoleSolicitacaoCompraProdutosSolicitacao.h"
#include "ui/application.h"

void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalColumn11PropertiesButtonClick(QObject*) {
    dataaccess::Query& principal = *Q_Principal;
    auto* view = forms::create<TF_ConsoleSolicitacaoCompraProdutosSolicitacao>(this);
    F_ConsoleSolicitacaoCompraProdutosSolicitacao = view;
    const auto libera = ui::releasedAtExit(view);
    // Also after a failure: the row shows what is left of the product's requisitions (only in the
    // console's memory), and the view goes. The view lists the company's requisitions; the row
    // counts those of its warehouse, so what is left is asked of the server by the row's own
    // definition: a view opened and closed without a change leaves the row as it was.
    const int registro = principal.recNo();
    const scoped::OnExit escreveRestante([&] {
        if (!view->MainTable->active() || registro < 0 || registro >= principal.recordCount()) return;
        principal.moveTo(registro);
        dataaccess::Query q("Data_Base");
        q.setSqlText(::quantidade_solicitada);
        for (const char* p : {"CODIGO_MATERIAL", "CODIGO_ALMOXARIFADO", "CODIGO_EMPRESA"})
            q.paramByName(p).setAsFloat(principal.fieldByName(p).asFloat());
        q.open();
        const dataaccess::Value restante = q.fieldByName("QUANTIDADE_SOLICITADA").value();
        if (dataaccess::sameValue(restante, principal.fieldByName("QUANTIDADE_SOLICITADA").value())) return;
        if (principal.state() != dataaccess::DatasetState::Edit) principal.edit();
        principal.fieldByName("QUANTIDADE_SOLICITADA").setValue(restante);
        principal.post();
    });
    view->openFor(principal.fieldByName("CODIGO_EMPRESA").asFloat(),
                  principal.fieldByName("SEQUENCIAL_PRODUTO").asFloat());
    view->exec();
}

void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalColumn12PropertiesButtonClick(QObject*) {
    dataaccess::Query& principal = *Q_Principal;
    auto* view = forms::create<TF_ConsoleSolicitacaoCompraProdutosOrdensCompra>(this);
    F_ConsoleSolicitacaoCompraProdutosOrdensCompra = view;
    const auto libera = ui::releasedAtExit(view);
    view->openFor(principal.fieldByName("CODIGO_EMPRESA").asFloat(),
                  principal.fieldByName("SEQUENCIAL_PRODUTO").asFloat());
    view->exec();
}
