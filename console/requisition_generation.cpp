// "Gerar Solicitações": every ticked row of the console becomes one purchase requisition, all of
// them in one transaction on the shared connection; a refused row or any failure stores nothing.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "console/quantidades.h"
#include "dbhelpers/db_helpers.h"
#include "errors/U_Erro.h"
#include "grid/grid_view.h"
#include "ui/abort.h"
#include "ui/dialogs.h"

using dataaccess::Value;

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void aviso(const char* texto) {
    ui::dialogs().warning(QString::fromUtf8(texto));
}

// Why a ticked row cannot become a requisition (nullptr when it can), its delivery date read into
// previsao. An empty quantity is refused like a zero one: a requisition without quantity is no
// request.
const char* problemaDaLinha(const dataaccess::Query& principal, int record, dataaccess::DateTime& previsao) {
    const Value& quantidade =
        principal.valueAt(record, principal.fieldByName("QUANTIDADE_RECOMENDADA").index());
    if (quantidade.isNull() || quantidade.asFloat() <= 0)
        return "Não é possível gerar Solicitação de Compra para Produtos sem Sugestão! Por favor preencha o "
               "campo \"Quantidade\" do grupo \"Solicitação\"!";
    const std::string texto =
        trim(principal.valueAt(record, principal.fieldByName("PREVISAO_ENTREGA").index()).asString());
    if (texto.empty()) return "Previsão de Entrega não informada!";
    try {
        previsao = Value(texto).asDateTime();
    } catch (const dataaccess::ConversionError&) {
        return "Previsão de Entrega inválida!";
    }
    return nullptr;
}

// What every requisition of one run shares.
struct DadosDoLote {
    dataaccess::DateTime data;
    double ano;
    std::string usuario;
    double codigoFuncionario;
};

// The new requisition's fields, from the console's row.
void preencheSolicitacao(dataaccess::Query& s, const dataaccess::Query& principal, const DadosDoLote& lote,
                         const dataaccess::DateTime& previsao) {
    s.fieldByName("PRIORIDADE").setAsFloat(0);
    s.fieldByName("CODIGO_EMPRESA").setValue(principal.fieldByName("CODIGO_EMPRESA").value());
    s.fieldByName("TIPO").setAsFloat(1);
    s.fieldByName("NUMERO_SOLICITACAO")
        .setAsFloat(telok::ProximoSequencial("TELOK_MAT.SQ_SOLICITACAO_COMPRA"));
    s.fieldByName("ANO_SOLICITACAO").setAsFloat(lote.ano);
    s.fieldByName("FORMA").setAsFloat(1);
    s.fieldByName("DATA").setAsDateTime(lote.data);
    s.fieldByName("CODIGO_ALMOXARIFADO").setValue(principal.fieldByName("CODIGO_ALMOXARIFADO").value());
    s.fieldByName("CODIGO_MATERIAL").setValue(principal.fieldByName("CODIGO_MATERIAL").value());
    s.fieldByName("OBSERVACAO").setValue(principal.fieldByName("OBSERVACAO").value());
    // The quantity as the grid shows it, to the decimal.
    const double escala = std::pow(10.0, kDecimaisQuantidade);
    s.fieldByName("QUANTIDADE")
        .setAsFloat(std::round(principal.fieldByName("QUANTIDADE_RECOMENDADA").asFloat() * escala) / escala);
    s.fieldByName("PREVISAO_ENTREGA").setAsDateTime(previsao);
    s.fieldByName("CODIGO_USUARIO").setAsString(lote.usuario);
    s.fieldByName("ORIGEM").setAsString("C");
    s.fieldByName("CODIGO_FUNCIONARIO").setAsFloat(lote.codigoFuncionario);
    s.fieldByName("CODIGO_UNIDADE_MEDIDA").setValue(principal.fieldByName("CODIGO_UNIDADE_MEDIDA").value());
    const dataaccess::Field& confirma = principal.fieldByName("CONFIRMA_COMPRA");
    if (!confirma.isNull() && confirma.asFloat() == 0) {
        s.fieldByName("APROVADO").setAsString("S");
        s.fieldByName("DATA_APROVACAO").setAsDateTime(lote.data.dateOnly());
    } else if (!confirma.isNull() && confirma.asFloat() == 1) {
        s.fieldByName("APROVADO").setAsString("P");
    }
}

QString mensagemDeConclusao(const std::vector<long long>& numeros) {
    const QString quantas =
        numeros.size() == 1
            ? QString::fromUtf8("1 solicitação de compra gerada: nº %1.")
                  .arg(TF_ConsoleSolicitacaoCompraProdutos::faixasDeNumeros(numeros))
            : QString::fromUtf8("%1 solicitações de compra geradas: nº %2.")
                  .arg(QString::fromStdString(dataaccess::formatValue(Value(double(numeros.size())), ",0")),
                       TF_ConsoleSolicitacaoCompraProdutos::faixasDeNumeros(numeros));
    return QString::fromUtf8("Processamento Concluído!\n\n") + quantas;
}

} // namespace

void TF_ConsoleSolicitacaoCompraProdutos::btnGeraSolicitacoesClick(QObject*) {
    dataaccess::Query& principal = *Q_Principal;
    // What is typed in an open cell belongs to the run; an editor that refuses its text stops it.
    if (!grdPrincipal->commitOpenEditor()) ui::silentAbort();
    if (principal.active() && (principal.state() == dataaccess::DatasetState::Edit ||
                               principal.state() == dataaccess::DatasetState::Insert))
        principal.post();

    // The ticked rows, those the find field hides counted apart: the question says both.
    std::vector<int> marcadas;
    int ocultas = 0;
    if (principal.active()) {
        const int sel = principal.fieldByName("SELECIONADO").index();
        for (int r = 0; r < principal.recordCount(); ++r) {
            const Value& v = principal.valueAt(r, sel);
            if (v.isNull() || v.asFloat() != 1) continue;
            marcadas.push_back(r);
            if (!linhaVisivel(r)) ++ocultas;
        }
    }
    if (marcadas.empty()) {
        aviso("Para gerar Solicitação de Compra, é necessário selecionar Produto!");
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
    const Value retorno = principal.fieldByName("SEQUENCIAL_PRODUTO").value();
    std::vector<dataaccess::DateTime> previsoes(marcadas.size());
    for (std::size_t i = 0; i < marcadas.size(); ++i)
        if (const char* problema = problemaDaLinha(principal, marcadas[i], previsoes[i])) {
            principal.moveTo(marcadas[i]);
            grdPrincipal->setFocusedRecord(marcadas[i]);
            aviso(problema);
            ui::silentAbort();
        }

    // A failed run is told with its cause once the display has resumed and the run is rolled back.
    std::exception_ptr falha;
    const scoped::OnExit avisaFalha([&falha] {
        if (!falha) return;
        QString texto = QString::fromUtf8("Erro no Processamento!");
        try {
            std::rethrow_exception(falha);
        } catch (const std::exception& e) {
            texto += QStringLiteral("\n\n") + TF_Erro::traduz(e);
        }
        ui::dialogs().warning(texto);
    });
    dataaccess::DisabledControls suspenso(principal);
    Q_Transacao->close();
    Q_Transacao->open();
    // Nothing of the run stays unless all of it does: a failed draw or insert, a lost connection.
    dataaccess::Transaction transacao(Q_Transacao->database());
    // A failure before the first row goes to the error form.
    const dataaccess::DateTime d = telok::DataServidor();
    const std::string usuario = telok::UsuarioBanco();
    std::vector<long long> numeros;
    try {
        const Value funcionario =
            telok::BuscaValor("TELOK_RH.FUNCIONARIO", "CODIGO_FUNCIONARIO", "USERNAME", Value(usuario), "");
        if (funcionario.isNull())
            throw dataaccess::ConversionError("Funcionário não encontrado para " + usuario);
        const double codigoFuncionario = funcionario.asFloat();
        const std::string hoje = d.formatShort();
        const double ano = std::stod(hoje.substr(6, 4));

        for (std::size_t i = 0; i < marcadas.size(); ++i) {
            principal.moveTo(marcadas[i]);
            Q_Solicitacao->close();
            Q_Solicitacao->open();
            dataaccess::Query& s = *Q_Solicitacao;
            s.insert();
            preencheSolicitacao(s, principal, {d, ano, usuario, codigoFuncionario}, previsoes[i]);
            numeros.push_back(static_cast<long long>(s.fieldByName("NUMERO_SOLICITACAO").asFloat()));
            s.post();
            s.applyUpdates();
        }
        transacao.commit();
    } catch (const std::exception&) {
        falha = std::current_exception();
        return;
    }

    ui::dialogs().information(mensagemDeConclusao(numeros));
    principal.close();
    principal.open();
    principal.locate("SEQUENCIAL_PRODUTO", retorno);
    suspenso.end();
    grdPrincipal->fullExpand();
}

QString TF_ConsoleSolicitacaoCompraProdutos::faixasDeNumeros(std::vector<long long> numeros) {
    std::sort(numeros.begin(), numeros.end());
    QStringList partes;
    for (std::size_t i = 0; i < numeros.size();) {
        std::size_t fim = i;
        while (fim + 1 < numeros.size() && numeros[fim + 1] == numeros[fim] + 1) ++fim;
        partes << (fim == i ? QString::number(numeros[i])
                            : QStringLiteral("%1 a %2").arg(numeros[i]).arg(numeros[fim]));
        i = fim + 1;
    }
    return partes.join(QStringLiteral(", "));
}
