// "Gerar Solicitações": every ticked row of the console becomes one purchase requisition, all of
// them in one transaction on the shared connection; a refused row or any failure stores nothing.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "dbhelpers/db_helpers.h"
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

// A ticked row that cannot become a requisition stops the whole run, with the reason told.
// Returns the row's delivery date text. An empty quantity is refused like a zero one: a
// requisition without quantity is no request.
std::string validaLinha(const dataaccess::Query& principal) {
    const dataaccess::Field& quantidade = principal.fieldByName("QUANTIDADE_RECOMENDADA");
    if (quantidade.isNull() || quantidade.asFloat() <= 0) {
        aviso("Não é possível gerar Solicitação de Compra para Produtos sem Sugestão! Por favor "
              "preencha o "
              "campo \"Quantidade\" do grupo \"Solicitação\"!");
        ui::silentAbort();
    }
    std::string previsao = trim(principal.fieldByName("PREVISAO_ENTREGA").asString());
    if (previsao.empty()) {
        aviso("Previsão de Entrega não informada!");
        ui::silentAbort();
    }
    return previsao;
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
                         const std::string& previsao) {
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
    s.fieldByName("QUANTIDADE").setAsFloat(principal.fieldByName("QUANTIDADE_RECOMENDADA").asFloat());
    s.fieldByName("PREVISAO_ENTREGA").setAsDateTime(Value(previsao).asDateTime());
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
    if (!ui::dialogs().confirm(
            QString::fromUtf8("Deseja gerar a Solicitação de Compra para os Produtos Selecionados?")))
        return;
    dataaccess::Query& principal = *Q_Principal;
    bool falha = false;
    // On every way out the failure is told, after the display has resumed.
    const scoped::OnExit avisaFalha([&falha] {
        if (falha) aviso("Erro no Processamento!");
    });

    if (principal.state() == dataaccess::DatasetState::Edit ||
        principal.state() == dataaccess::DatasetState::Insert)
        principal.post();
    dataaccess::DisabledControls suspenso(principal);
    Q_Transacao->close();
    Q_Transacao->open();
    dataaccess::Database& banco = Q_Transacao->database();
    banco.startTransaction();

    Value retorno;
    dataaccess::DateTime d;
    std::string usuario;
    try {
        if (principal.active() && !principal.isEmpty())
            retorno = principal.fieldByName("SEQUENCIAL_PRODUTO").value();
        principal.first();
        d = telok::DataServidor();
        usuario = telok::UsuarioBanco();
    } catch (...) {
        // Nothing was stored yet; the error goes to the error form.
        banco.rollback();
        throw;
    }
    bool marcado = false;
    std::vector<long long> numeros;
    try {
        const Value funcionario =
            telok::BuscaValor("TELOK_RH.FUNCIONARIO", "CODIGO_FUNCIONARIO", "USERNAME", Value(usuario), "");
        if (funcionario.isNull())
            throw dataaccess::ConversionError("Funcionário não encontrado para " + usuario);
        const double codigoFuncionario = funcionario.asFloat();
        const std::string hoje = d.formatShort();
        const double ano = std::stod(hoje.substr(6, 4));

        for (; !principal.eof(); principal.next()) {
            if (principal.fieldByName("SELECIONADO").asFloat() != 1) continue;
            Q_Solicitacao->close();
            Q_Solicitacao->open();
            marcado = true;
            const std::string previsao = validaLinha(principal);
            dataaccess::Query& s = *Q_Solicitacao;
            s.insert();
            preencheSolicitacao(s, principal, {d, ano, usuario, codigoFuncionario}, previsao);
            numeros.push_back(static_cast<long long>(s.fieldByName("NUMERO_SOLICITACAO").asFloat()));
            s.post();
            s.applyUpdates();
        }
        banco.commit();
    } catch (...) {
        // A refused row, a failed draw or insert, a lost connection: nothing of the run stays.
        try {
            if (banco.inTransaction()) banco.rollback();
        } catch (...) {
        }
        falha = true;
    }
    if (falha) return;

    if (!marcado) {
        aviso("Para gerar Solicitação de Compra, é necessário selecionar Produto!");
        principal.locate("SEQUENCIAL_PRODUTO", retorno);
        ui::silentAbort();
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
