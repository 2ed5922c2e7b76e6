// The console's buttons in the "Solicitado" and "Comprado" cells: the product's requisitions (with
// the remaining total written back into the row) and its pending purchase orders.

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
    // console's memory), and the view goes. A list that could not be read says nothing about what
    // is left: the row keeps its figure.
    const scoped::OnExit escreveRestante([&] {
        if (!view->MainTable->active()) return;
        const double restante = view->quantidadeTotal();
        if (principal.state() != dataaccess::DatasetState::Edit) principal.edit();
        principal.fieldByName("QUANTIDADE_SOLICITADA").setAsFloat(restante);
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
