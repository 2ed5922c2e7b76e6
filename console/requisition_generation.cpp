// "Gerar Solicitações": the ticked rows, the question, the checks and the generation of the
// recommendation, told on screen; a refused row or any failure stores nothing.

#include <QString>
#include <vector>

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "errors/U_Erro.h"
#include "grid/grid_view.h"
#include "ui/abort.h"
#include "ui/dialogs.h"

void TF_ConsoleSolicitacaoCompraProdutos::btnGeraSolicitacoesClick(QObject*) {
    dataaccess::Query& principal = *Q_Principal;
    // What is typed in an open cell belongs to the run; an editor that refuses its text stops it.
    if (!grdPrincipal->commitOpenEditor()) ui::silentAbort();
    if (principal.active() && (principal.state() == dataaccess::DatasetState::Edit ||
                               principal.state() == dataaccess::DatasetState::Insert))
        principal.post();

    // The ticked rows, those the find field hides counted apart: the question says both.
    const std::vector<int> marcadas = recomendacao->marcadas();
    int ocultas = 0;
    for (int r : marcadas)
        if (!linhaVisivel(r)) ++ocultas;
    if (marcadas.empty()) {
        ui::dialogs().warning(
            QString::fromUtf8("Para gerar Solicitação de Compra, é necessário selecionar Produto!"));
        ui::silentAbort();
    }
    QString pergunta =
        QString::fromUtf8("Deseja gerar a Solicitação de Compra para os Produtos Selecionados?\n\n") +
        (marcadas.size() == 1 ? QString::fromUtf8("1 produto marcado")
                              : QString::fromUtf8("%1 produtos marcados").arg(marcadas.size()));
    if (ocultas > 0)
        pergunta += ocultas == 1 ? QString::fromUtf8(", 1 deles oculto pelo Localizar")
                                 : QString::fromUtf8(", %1 deles ocultos pelo Localizar").arg(ocultas);
    if (!ui::dialogs().confirm(pergunta + QLatin1Char('.'))) return;

    // Every ticked row passes its checks before a number is drawn: a refused row is told once,
    // made current, and nothing is stored or used up.
    std::vector<dataaccess::DateTime> previsoes;
    if (const auto recusa = recomendacao->verifica(marcadas, previsoes)) {
        principal.moveTo(recusa->record);
        grdPrincipal->setFocusedRecord(recusa->record);
        ui::dialogs().warning(recusa->motivo);
        ui::silentAbort();
    }

    std::vector<long long> numeros;
    try {
        numeros = recomendacao->gera(marcadas, previsoes);
    } catch (const std::exception& e) {
        // Told with its cause once the run is rolled back and the display has resumed.
        ui::dialogs().warning(QString::fromUtf8("Erro no Processamento!\n\n") + TF_Erro::traduz(e));
        return;
    }
    ui::dialogs().information(console::Recomendacao::mensagemDeConclusao(numeros));
    grdPrincipal->fullExpand();
}
