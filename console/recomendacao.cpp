/*
 * Runs the purchase recommendation for a warehouse, holds the buyer's edits to it in memory and
 * turns the ticked rows into stored requisitions. A search sets the query's parameters and opens
 * it, and each opening resets what was remembered about the previous result. The suggestion, the
 * filling and the ticks all work on that one open query by record number, so those numbers are
 * good only until the next search. Generation takes two steps: verifica checks the ticked rows and
 * reads their dates, then gera stores them in one transaction and searches again. The export
 * builds a grid of its own over the same rows.
 */
#include "console/recomendacao.h"

#include "console_sql/almoxarifado_padrao.h"
#include "console_sql/valida_almoxarifado.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "console/ajustes_recomendacao.h"
#include "console/colunas_recomendacao.h"
#include "console/console_query.h"
#include "console/quantidades.h"
#include "dbhelpers/db_helpers.h"
#include "grid/table.h"

namespace console {

using dataaccess::Query;
using dataaccess::Value;

namespace {

double ouZero(const Value& v) {
    return v.isNull() ? 0 : v.asFloat();
}

// Strips spaces only, not tabs or line breaks, and turns a text made of spaces into an empty one.
// Once a first non-space is found the last one exists too, so the length is at least 1.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Why a ticked row cannot become a requisition (empty when it can), its delivery date read into
// previsao. An empty quantity is refused like a zero one: a requisition without quantity is no
// request.
QString problemaDaLinha(const Query& principal, int record, dataaccess::DateTime& previsao) {
    // Reports the first problem found, quantity before date, so a row that lacks both complains of
    // the quantity. The date is written only when the row passes.
    const Value& quantidade =
        principal.valueAt(record, principal.fieldByName("QUANTIDADE_RECOMENDADA").index());
    if (quantidade.isNull() || quantidade.asFloat() <= 0)
        return QString::fromUtf8(
            "Não é possível gerar Solicitação de Compra para Produtos sem Sugestão! Por favor preencha o "
            "campo \"Quantidade\" do grupo \"Solicitação\"!");
    // The column is read as text whatever its type, so that an empty or blank date gets its own
    // message before any conversion is tried.
    const std::string texto =
        trim(principal.valueAt(record, principal.fieldByName("PREVISAO_ENTREGA").index()).asString());
    if (texto.empty()) return QString::fromUtf8("Previsão de Entrega não informada!");
    try {
        // The conversion is itself the validity check: a text that is no date raises the error
        // caught below.
        previsao = Value(texto).asDateTime();
    } catch (const dataaccess::ConversionError&) {
        return QString::fromUtf8("Previsão de Entrega inválida!");
    }
    return {};
}

// What every requisition of one run shares.
struct DadosDoLote {
    // Read once per run, so all requisitions of a run carry the same date, year, user and employee
    // even if midnight passes meanwhile.
    dataaccess::DateTime data;
    double ano;
    std::string usuario;
    double codigoFuncionario;
};

// The new requisition's fields, from the list's row.
void preencheSolicitacao(Query& s, const Query& principal, const DadosDoLote& lote,
                         const dataaccess::DateTime& previsao) {
    // Copies from the row the list's query currently stands on, so the caller must have moved to
    // it, and s must already be inserting.
    s.fieldByName("PRIORIDADE").setAsFloat(0);
    s.fieldByName("CODIGO_EMPRESA").setValue(principal.fieldByName("CODIGO_EMPRESA").value());
    s.fieldByName("TIPO").setAsFloat(1);
    // Each requisition draws its own number here. gera reads it back from this field for the
    // closing message.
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
    // Rounds to four decimals: 282.50004 times 10000 is 2825000.4, which rounds to 2825000 and
    // gives 282.5. The stored figure then equals the one the buyer saw.
    s.fieldByName("QUANTIDADE")
        .setAsFloat(std::round(principal.fieldByName("QUANTIDADE_RECOMENDADA").asFloat() * escala) / escala);
    s.fieldByName("PREVISAO_ENTREGA").setAsDateTime(previsao);
    s.fieldByName("CODIGO_USUARIO").setAsString(lote.usuario);
    s.fieldByName("ORIGEM").setAsString("C");
    s.fieldByName("CODIGO_FUNCIONARIO").setAsFloat(lote.codigoFuncionario);
    s.fieldByName("CODIGO_UNIDADE_MEDIDA").setValue(principal.fieldByName("CODIGO_UNIDADE_MEDIDA").value());
    // With 0 the requisition is born approved, with the approval date; with 1 it gets "P" and no
    // approval date. For null or another value both fields are left unset here.
    const dataaccess::Field& confirma = principal.fieldByName("CONFIRMA_COMPRA");
    if (!confirma.isNull() && confirma.asFloat() == 0) {
        s.fieldByName("APROVADO").setAsString("S");
        s.fieldByName("DATA_APROVACAO").setAsDateTime(lote.data.dateOnly());
    } else if (!confirma.isNull() && confirma.asFloat() == 1) {
        s.fieldByName("APROVADO").setAsString("P");
    }
}

} // namespace

QString textoDoAgrupamento(Agrupamento a) {
    return a == Agrupamento::Linha ? QString::fromUtf8("Linha de Produto")
                                   : QString::fromUtf8("Família / Grupo");
}

// The after-open handler captures this, so the object must stay at one address while its query
// lives.
Recomendacao::Recomendacao() : m_linhas(criaQ_Principal([this](Query&) { aberta(); })) {
    // Edits stay in memory: an update object without statements writes nothing anywhere.
    m_semEscrita = std::make_unique<dataaccess::UpdateSQL>();
    // The query is given a plain pointer, and m_semEscrita keeps the object it points to alive.
    m_linhas->updateObject = m_semEscrita.get();
    defineTempoLimite(m_tempoLimite);
}

void Recomendacao::defineTempoLimite(int segundos) {
    // Kept as well as sent to the server, because localiza compares it with the time a cancelled
    // search took.
    m_tempoLimite = segundos;
    // The server ends the statement itself, for this statement only.
    m_linhas->localSettings = ajustesDaRecomendacao();
    // The setting is in milliseconds: 30 seconds become "30000". The list is rebuilt by the
    // assignment above, so repeated calls do not pile up limits. The product is an int, which
    // holds up to 2147483 seconds.
    m_linhas->localSettings.emplace_back("statement_timeout", std::to_string(segundos * 1000));
}

Recomendacao::~Recomendacao() = default;

// Runs after every opening, including the one gera makes at its end. The screen's own callback
// comes last, so that it finds the formats set and the old suggestion forgotten.
void Recomendacao::aberta() {
    aplicaFormatosQ_Principal(*m_linhas);
    // Marks the field positions as not yet looked up, since they belonged to the previous result.
    // parcelasDaSugestao tests only the first of the four.
    m_camposSugestao = {-1, -1, -1, -1};
    // The remembered suggestions point to rows by record number, which in a new result may be
    // other products.
    esqueceSugestao();
    if (aposAbrir) aposAbrir();
}

// --- the warehouse and the period ------------------------------------------------------------------

std::optional<std::string> Recomendacao::nomeDoAlmoxarifado(double almoxarifado) {
    // No row means the warehouse is not accepted and gives nullopt. A row with an empty name still
    // gives a text, an empty one, so callers must test the optional and not the name.
    Query q("Data_Base");
    q.setSqlText(::valida_almoxarifado);
    q.paramByName("CODIGO_ALMOXARIFADO").setAsFloat(almoxarifado);
    q.open();
    if (q.isEmpty()) return std::nullopt;
    return q.fieldByName("NOME").asString();
}

double Recomendacao::almoxarifadoPadrao() {
    Query q("Data_Base");
    q.setSqlText(::almoxarifado_padrao);
    q.paramByName("codigo_empresa").setAsFloat(telok::EmpresaAtual().asFloat());
    q.open();
    const dataaccess::Field& padrao = q.fieldByName("almoxarifado_padrao");
    // Zero stands for "no default", both when the company has no row and when its field is null.
    return q.isEmpty() || padrao.isNull() ? 0 : padrao.asFloat();
}

bool Recomendacao::mesesValidos(long double meses) {
    // Comparing with floor refuses fractions: 2.5 differs from 2. Zero, negatives and NaN fail as
    // well.
    return meses >= 1 && meses <= kMesesMaximo && meses == std::floor(meses);
}

QString Recomendacao::mensagemMesesInvalidos() {
    return QString::fromUtf8("Média dos Últimos: informe um número inteiro de meses, de 1 a %1!")
        .arg(kMesesMaximo);
}

void Recomendacao::localiza(const Pedido& pedido) {
    Query& q = *m_linhas;
    // Closed before the parameters change, so that the opening below runs the statement with the
    // new ones.
    q.close();
    q.paramByName("CODIGO_ALMOXARIFADO").setAsFloat(pedido.almoxarifado);
    q.paramByName("ESTOQUE_MINIMO").setAsFloat(pedido.estoqueMinimo ? 1 : 0);
    q.paramByName("MESES").setAsFloat(pedido.meses);
    // A steady clock, because a correction of the system time during the search would falsify the
    // elapsed time.
    const auto inicio = std::chrono::steady_clock::now();
    try {
        q.open();
    } catch (const dataaccess::QueryCancelled&) {
        // Cancelled at the time limit (not by a cancel request, which comes sooner).
        const auto passou = std::chrono::steady_clock::now() - inicio;
        // The factor 900 is 90% of the limit in milliseconds. With a limit of 30 s, a cancellation
        // after 29.8 s is past 27000 ms and becomes TempoEsgotado, while one after 5 s passes on
        // unchanged. Without a positive limit, nothing is taken for a timeout.
        if (m_tempoLimite <= 0 || passou < std::chrono::milliseconds(m_tempoLimite * 900)) throw;
        throw TempoEsgotado(
            QString::fromUtf8("A pesquisa do almoxarifado %1 passou do tempo limite de %2 e foi "
                              "interrompida. Tente novamente mais tarde.")
                .arg(pedido.almoxarifado)
                .arg(m_tempoLimite == 1 ? QString::fromUtf8("1 segundo")
                                        : QString::fromUtf8("%1 segundos").arg(m_tempoLimite))
                .toStdString());
    }
}

std::optional<Pedido> Recomendacao::pedidoDaLista() const {
    Query& q = *m_linhas; // its parameters are read, not changed
    if (!q.active()) return std::nullopt;
    // Rebuilt from the parameters of the open query, so it describes the rows on screen even after
    // the buyer has typed something else.
    return Pedido{q.paramByName("CODIGO_ALMOXARIFADO").value().asFloat(),
                  q.paramByName("MESES").value().asFloat(),
                  q.paramByName("ESTOQUE_MINIMO").value().asFloat() == 1};
}

// --- the net suggestion and "Sugerir" ----------------------------------------------------------------

double Recomendacao::sugestaoLiquida(const Value& recomendada, const Value& solicitada, const Value& comprada,
                                     const Value& embalagem) {
    // With 120 recommended, 30 requested, 10 bought and packs of 25, the net is 80, that is 3.2
    // packs, rounded up to 4: the result is 100. Null parts count as zero, and a net of zero or
    // less suggests nothing.
    const double liquida = ouZero(recomendada) - ouZero(solicitada) - ouZero(comprada);
    if (liquida <= 0) return 0;
    const double pacote = ouZero(embalagem);
    // Without a usable pack size the net is suggested as it is, which also avoids dividing by
    // zero.
    if (pacote <= 0) return liquida;
    // Whole packs; a quotient within rounding noise of a whole number is that number.
    double pacotes = liquida / pacote;
    // A quotient of 3.0000000001 is taken as 3, where rounding up alone would ask for a fourth
    // pack that nobody needs. 3.2 is far outside the tolerance and goes to 4.
    pacotes = std::abs(pacotes - std::round(pacotes)) < 1e-9 ? std::round(pacotes) : std::ceil(pacotes);
    return pacotes * pacote;
}

// The order is fixed: recommended, requested, bought, pack size. Callers unpack the array by
// position, so reordering it would swap figures without any error.
std::optional<std::array<Value, 4>> Recomendacao::parcelasDaSugestao(int record) const {
    const Query& q = *m_linhas;
    if (!q.active() || record < 0 || record >= q.recordCount()) return std::nullopt;
    // The fields by index, found once per search: this runs for every row painted and suggested.
    if (m_camposSugestao[0] < 0)
        m_camposSugestao = {
            q.fieldByName("QUANTIDADE_RECOMENDADA").index(), q.fieldByName("QUANTIDADE_SOLICITADA").index(),
            q.fieldByName("QUANTIDADE_COMPRADA").index(), q.fieldByName("QUANTIDADE_EMBALAGEM").index()};
    const auto& [recomendada, solicitada, comprada, embalagem] = m_camposSugestao;
    // The recommendation as the search gave it: the buyer's own quantity is no suggestion.
    return std::array<Value, 4>{q.oldValueAt(record, recomendada), q.valueAt(record, solicitada),
                                q.valueAt(record, comprada), q.valueAt(record, embalagem)};
}

Value Recomendacao::sugestaoLiquidaDaLinha(int record) const {
    const auto p = parcelasDaSugestao(record);
    // Outside the list the result is a null value, not a zero: zero means the product needs
    // nothing.
    if (!p) return {};
    return Value(sugestaoLiquida((*p)[0], (*p)[1], (*p)[2], (*p)[3]));
}

// Forgets the suggestion without undoing it: the rows keep their present ticks and quantities.
void Recomendacao::esqueceSugestao() {
    m_sugeridos.clear();
    m_sugestaoAplicada = false;
}

// Applies the suggestion to the visible unticked rows, or takes the last one back if it is still
// applied. The filter matters only when applying: undoing reaches all rows that were filled, even
// those hidden since.
bool Recomendacao::sugere(const Visiveis& visiveis) {
    Query& q = *m_linhas;
    // A closed list answers true, because false would make the caller announce that no product
    // needs buying.
    if (!q.active()) return true;
    // Closes an edit still open in the grid, so that its values count when rows are compared and
    // skipped below.
    if (q.state() == dataaccess::DatasetState::Edit) q.post();
    const int sel = q.fieldByName("SELECIONADO").index();
    const int qtd = q.fieldByName("QUANTIDADE_RECOMENDADA").index();
    const int atual = q.recNo();
    // Lives until the function returns, so the controls stay detached through all the moves,
    // including the return to the buyer's row at the end.
    const dataaccess::DisabledControls suspenso(q);
    // Writes tick and quantity together in one edit. It leaves the query on row r, which is why
    // the starting row is restored at the end.
    auto escreve = [&](int r, const Value& marca, const Value& valor) {
        q.moveTo(r);
        q.edit();
        q.field(sel).setValue(marca);
        q.field(qtd).setValue(valor);
        q.post();
    };
    bool algo = true;
    if (m_sugestaoAplicada) {
        // Undo: rows the buyer changed since keep the buyer's quantity.
        for (auto it = m_sugeridos.rbegin(); it != m_sugeridos.rend(); ++it) {
            if (it->record >= q.recordCount()) continue;
            // If 100 was suggested and the row still holds 100, the earlier quantity comes back.
            // If the buyer made it 90, the 90 stays. The tick returns to its former state in both
            // cases.
            const bool intocada = dataaccess::sameValue(q.valueAt(it->record, qtd), it->sugerida);
            escreve(it->record, it->selecionado, intocada ? it->quantidade : q.valueAt(it->record, qtd));
        }
        // Only after the loop, which walks the very list this clears.
        esqueceSugestao();
    } else {
        m_sugeridos.clear();
        for (int r = 0; r < q.recordCount(); ++r) {
            // An already ticked row is the buyer's own choice, so its quantity is not replaced.
            // The filter is tested for being empty before it is called.
            if ((visiveis && !visiveis(r)) || ouZero(q.valueAt(r, sel)) == 1) continue;
            const Value sugerida = sugestaoLiquidaDaLinha(r);
            if (ouZero(sugerida) <= 0) continue;
            // The old tick and quantity are noted before escreve overwrites them; the suggested
            // figure is kept so that undoing can tell whether the buyer changed it.
            m_sugeridos.push_back({r, q.valueAt(r, sel), q.valueAt(r, qtd), sugerida});
            escreve(r, Value(1.0), sugerida);
        }
        // With no row filled there is nothing to undo, so the next call tries to apply again.
        m_sugestaoAplicada = !m_sugeridos.empty();
        algo = m_sugestaoAplicada;
    }
    if (atual >= 0 && atual < q.recordCount()) q.moveTo(atual);
    return algo;
}

// --- the buyer's rows --------------------------------------------------------------------------------

std::vector<int> Recomendacao::marcadas() const {
    // Record numbers in list order. Ticked rows hidden by the find field are included, unlike in
    // preencheMarcados, which takes a filter.
    std::vector<int> out;
    const Query& q = *m_linhas;
    if (!q.active()) return out;
    const int sel = q.fieldByName("SELECIONADO").index();
    for (int r = 0; r < q.recordCount(); ++r)
        if (ouZero(q.valueAt(r, sel)) == 1) out.push_back(r);
    return out;
}

void Recomendacao::preencheMarcados(const std::optional<dataaccess::DateTime>& previsao,
                                    const std::optional<QString>& observacao, const Visiveis& visiveis) {
    Query& q = *m_linhas;
    // With neither value chosen there is nothing to write, and the rows are not put into edit for
    // nothing.
    if (!q.active() || (!previsao && !observacao)) return;
    const int sel = q.fieldByName("SELECIONADO").index();
    dataaccess::Field& entrega = q.fieldByName("PREVISAO_ENTREGA");
    const int atual = q.recNo();
    const dataaccess::DisabledControls suspenso(q);
    for (int r = 0; r < q.recordCount(); ++r) {
        // The tick is tested first, so the filter is asked only about ticked rows.
        if (ouZero(q.valueAt(r, sel)) != 1 || (visiveis && !visiveis(r))) continue;
        q.moveTo(r);
        q.edit();
        if (previsao) {
            // A text field holds the date as the module writes it, dd/mm/yyyy.
            if (entrega.dataType() == dataaccess::DataType::String)
                entrega.setAsString(previsao->formatShort());
            else
                entrega.setAsDateTime(*previsao);
        }
        // A set but empty text is written too and blanks the note; only an unset one leaves it
        // alone.
        if (observacao) q.fieldByName("OBSERVACAO").setValue(Value(observacao->toStdString()));
        q.post();
    }
    // Returns the buyer to the row they were on; with no current row there is nothing to restore.
    if (atual >= 0 && atual < q.recordCount()) q.moveTo(atual);
}

bool Recomendacao::existemAlteracoes() const {
    const Query& q = *m_linhas;
    if (!q.active()) return false;
    const int sel = q.fieldByName("SELECIONADO").index();
    // The columns the buyer fills in. QUANTIDADE_SOLICITADA is left out: the console itself
    // refreshes it after the requisitions view, and that alone must not count as unsaved work.
    const int campos[] = {q.fieldByName("QUANTIDADE_RECOMENDADA").index(),
                          q.fieldByName("PREVISAO_ENTREGA").index(), q.fieldByName("OBSERVACAO").index()};
    for (int r = 0; r < q.recordCount(); ++r) {
        // A tick is enough, even on a row whose values are as the search gave them. An unticked
        // row counts when one of its three fields differs from the original.
        if (ouZero(q.valueAt(r, sel)) == 1) return true;
        for (int f : campos)
            if (!dataaccess::sameValue(q.valueAt(r, f), q.oldValueAt(r, f))) return true;
    }
    return false;
}

// --- generation --------------------------------------------------------------------------------------

std::optional<Recusa> Recomendacao::verifica(const std::vector<int>& marcadas,
                                             std::vector<dataaccess::DateTime>& previsoes) const {
    // previsoes runs parallel to marcadas: entry i is the date of row marcadas[i]. gera relies on
    // the same pairing.
    previsoes.assign(marcadas.size(), {});
    for (std::size_t i = 0; i < marcadas.size(); ++i) {
        QString problema = problemaDaLinha(*m_linhas, marcadas[i], previsoes[i]);
        // Stops at the first row refused and returns its number with the reason. The dates of the
        // rows after it stay at their default, so previsoes is usable only when nullopt is
        // returned.
        if (!problema.isEmpty()) return Recusa{marcadas[i], std::move(problema)};
    }
    return std::nullopt;
}

std::vector<long long> Recomendacao::gera(const std::vector<int>& marcadas,
                                          const std::vector<dataaccess::DateTime>& previsoes) {
    // Expects rows that verifica has just accepted, with the dates it filled in: nothing is
    // checked again here. The numbers are returned only after the commit, so a failure yields an
    // exception and no list.
    Query& principal = *m_linhas;
    // Taken before the loop moves the query, since it identifies the product the buyer was on.
    const Value retorno = principal.fieldByName("SEQUENCIAL_PRODUTO").value();
    std::vector<long long> numeros;
    // Controls see the list again once it is searched again, on the same product.
    const dataaccess::DisabledControls suspenso(principal);
    {
        // The block ends the transaction before the list is searched again below.
        auto solicitacao = criaQ_Solicitacao();
        auto gravacao = criaUPD_Solicitacao();
        solicitacao->updateObject = gravacao.get();
        // Nothing of the run stays unless all of it does: a failed draw or insert, a lost connection.
        dataaccess::Transaction transacao(solicitacao->database());
        const dataaccess::DateTime d = telok::DataServidor();
        const std::string usuario = telok::UsuarioBanco();
        const Value funcionario =
            telok::BuscaValor("TELOK_RH.FUNCIONARIO", "CODIGO_FUNCIONARIO", "USERNAME", Value(usuario), "");
        // Refused before the first requisition is built, as each one must carry the employee's
        // code.
        if (funcionario.isNull())
            throw dataaccess::ConversionError("Funcionário não encontrado para " + usuario);
        // formatShort gives dd/mm/yyyy, so four characters from position 6 are the year:
        // "05/03/2031" gives 2031.
        const DadosDoLote lote{d, std::stod(d.formatShort().substr(6, 4)), usuario, funcionario.asFloat()};
        for (std::size_t i = 0; i < marcadas.size(); ++i) {
            principal.moveTo(marcadas[i]);
            Query& s = *solicitacao;
            // Reopened for each row, so that every insert starts from the empty record and not
            // from the previous requisition.
            s.close();
            s.open();
            s.insert();
            preencheSolicitacao(s, principal, lote, previsoes[i]);
            numeros.push_back(static_cast<long long>(s.fieldByName("NUMERO_SOLICITACAO").asFloat()));
            s.post();
            // post only completes the record in the cache; this sends its insert to the server,
            // inside the transaction.
            s.applyUpdates();
        }
        transacao.commit();
    }
    // Searches again with the same parameters, which also drops the ticks and edits just turned
    // into requisitions.
    principal.close();
    principal.open();
    principal.locate("SEQUENCIAL_PRODUTO", retorno);
    return numeros;
}

QString Recomendacao::mensagemDeConclusao(const std::vector<long long>& numeros) {
    const QString quantas =
        numeros.size() == 1
            ? QString::fromUtf8("1 solicitação de compra gerada: nº %1.").arg(faixasDeNumeros(numeros))
            : QString::fromUtf8("%1 solicitações de compra geradas: nº %2.")
                  .arg(QString::fromStdString(dataaccess::formatValue(Value(double(numeros.size())), ",0")),
                       faixasDeNumeros(numeros));
    return QString::fromUtf8("Processamento Concluído!\n\n") + quantas;
}

QString Recomendacao::faixasDeNumeros(std::vector<long long> numeros) {
    // The numbers arrive by value, so sorting them leaves the caller's list in its own order.
    std::sort(numeros.begin(), numeros.end());
    QStringList partes;
    for (std::size_t i = 0; i < numeros.size();) {
        // fim moves on while the next number is one higher. 12, 7, 8, 9 sorts to 7, 8, 9, 12 and
        // gives "7 a 9, 12".
        std::size_t fim = i;
        while (fim + 1 < numeros.size() && numeros[fim + 1] == numeros[fim] + 1) ++fim;
        partes << (fim == i ? QString::number(numeros[i])
                            : QStringLiteral("%1 a %2").arg(numeros[i]).arg(numeros[fim]));
        // Jumps past the whole run, which is why the loop header has no increment.
        i = fim + 1;
    }
    return partes.join(QStringLiteral(", "));
}

// --- export ------------------------------------------------------------------------------------------

// What the exported figures are for: the search that produced them, who exported them and when.
grid::xl::Sheet Recomendacao::parametrosDoExporte(const Pedido& digitado, Agrupamento agrupamento) const {
    using grid::xl::Cell;
    using grid::xl::CellKind;
    grid::xl::Sheet folha;
    folha.name = "Parâmetros";
    folha.columnWidths = {40, 16, 50};
    // An empty text leaves the cell at its default kind instead of making it a text cell with
    // nothing in it.
    auto texto = [](const QString& t) {
        Cell c;
        if (!t.isEmpty()) {
            c.kind = CellKind::Text;
            c.text = t.toStdString();
        }
        return c;
    };
    auto numero = [](double v) {
        Cell c;
        c.kind = CellKind::Number;
        c.number = v;
        return c;
    };
    auto linha = [&](const char* rotulo, Cell valor, const QString& descricao = {}) {
        grid::xl::Row r;
        r.cells = {texto(QString::fromUtf8(rotulo)), valor, texto(descricao)};
        folha.rows.push_back(std::move(r));
    };
    grid::xl::Row cabecalho;
    cabecalho.kind = grid::xl::RowKind::Header;
    cabecalho.cells = {texto(QString::fromUtf8("Parâmetro")), texto("Valor"),
                       texto(QString::fromUtf8("Descrição"))};
    folha.rows.push_back(std::move(cabecalho));

    // The request behind the open list wins over the typed one, because the exported rows came
    // from it. digitado serves only when no list is open.
    const Pedido pedido = pedidoDaLista().value_or(digitado);
    const double empresa = telok::EmpresaAtual().asFloat();
    linha("Empresa", numero(empresa), QString::fromStdString(telok::NomeDaEmpresa(empresa)));
    linha("Almoxarifado", numero(pedido.almoxarifado),
          QString::fromStdString(nomeDoAlmoxarifado(pedido.almoxarifado).value_or(std::string())));
    linha("Média dos Últimos (Meses)", numero(pedido.meses));
    linha("Produtos que Atingiram Estoque Mínimo",
          texto(pedido.estoqueMinimo ? "Sim" : QString::fromUtf8("Não")));
    linha("Agrupamento", texto(textoDoAgrupamento(agrupamento)));
    linha("Usuário", texto(QString::fromStdString(telok::UsuarioBanco())));
    // This is the workstation's clock, unlike the dates of requisitions, which come from the
    // server.
    const QDateTime agora = QDateTime::currentDateTime();
    Cell quando;
    quando.kind = CellKind::Date;
    quando.number =
        dataaccess::DateTime::fromYmdHms(agora.date().year(), agora.date().month(), agora.date().day(),
                                         agora.time().hour(), agora.time().minute(), agora.time().second())
            .toDays();
    // The cell holds the moment as a number of days; the format makes it read as a date and time.
    // The index belongs to this sheet, which must be the one exported.
    quando.format = folha.formatIndex(grid::xl::kDateTimeFormat);
    linha("Data e hora da exportação", quando);
    return folha;
}

void Recomendacao::exporta(const QString& arquivo, Agrupamento agrupamento) {
    // The grid built over the list only once it is designed and grouped: one grouping of the rows.
    grid::Table tabela;
    montaGradeDaRecomendacao(tabela, *this);
    agrupaRecomendacao(tabela, agrupamento);
    // The table gets a plain pointer to the query, which outlives it: the table is gone when this
    // function returns.
    tabela.setQuery(m_linhas.get());
    // The parameters go along as an extra sheet. With no list open they fall back to a default
    // request.
    grid::exportAllTo(tabela, arquivo,
                      {parametrosDoExporte(pedidoDaLista().value_or(Pedido{}), agrupamento)});
}

} // namespace console
