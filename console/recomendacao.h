#pragma once
// The buyer's recommendation without a screen: per product of a warehouse, stock, sales, coverage
// and a recommended purchase quantity, kept in memory with the buyer's ticks and edits; the net
// suggestion and "Sugerir"; the checks before generation and the generation itself; the export
// with its sheet of parameters. The console's form shows and edits it; the headless export runs it
// alone. No widget: its rules run where there is no display.

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/query.h"
#include "grid/sheet.h"

namespace console {

// Grouping of the list: by family and group, or by product line (with sums per line).
enum class Agrupamento { FamiliaGrupo = 0, Linha = 1 };
QString textoDoAgrupamento(Agrupamento a);

// What a search asks for; the company is the session's.
struct Pedido {
    double almoxarifado = 0;
    double meses = 3;
    bool estoqueMinimo = false; // only products that reached their minimum stock
};

// A row the generation refuses, and why.
struct Recusa {
    int record;
    QString motivo;
};

// A search the server ended at the time limit; what() is the buyer's text.
class TempoEsgotado : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Rows shown on screen: the buttons act on those only. Null: every row.
using Visiveis = std::function<bool(int record)>;

class Recomendacao {
  public:
    Recomendacao();
    ~Recomendacao();
    Recomendacao(const Recomendacao&) = delete;
    Recomendacao& operator=(const Recomendacao&) = delete;

    // The list with the buyer's edits; its afterOpen is the service's own (formats, forgetting the
    // last suggestion), followed by aposAbrir.
    dataaccess::Query& linhas() { return *m_linhas; }
    const dataaccess::Query& linhas() const { return *m_linhas; }
    std::function<void()> aposAbrir;

    // --- the warehouse and the period ---
    // The name of a warehouse of the session's company; nullopt when it is not one.
    static std::optional<std::string> nomeDoAlmoxarifado(double almoxarifado);
    // The company's default warehouse (0 without one).
    static double almoxarifadoPadrao();
    // The sales period: whole months from 1 to kMesesMaximo.
    static constexpr int kMesesMaximo = 60;
    static bool mesesValidos(long double meses);
    static QString mensagemMesesInvalidos();

    // Searches the warehouse's products (the edits of the list before are dropped). The warehouse
    // and the period are the caller's to check first. A search that runs past the time limit is
    // ended by the server and raises TempoEsgotado.
    void localiza(const Pedido& pedido);
    // Seconds a search may run on the server (120 unless set; 0: no limit).
    void defineTempoLimite(int segundos);
    // What the list was searched with (nullopt before the first search).
    std::optional<Pedido> pedidoDaLista() const;

    // --- the net suggestion and "Sugerir" ---
    // The recommendation less what is requested and on order, never below 0, rounded up to whole
    // packs when the pack size is above 0. Null values count as 0.
    static double sugestaoLiquida(const dataaccess::Value& recomendada, const dataaccess::Value& solicitada,
                                  const dataaccess::Value& comprada, const dataaccess::Value& embalagem);
    // What a row's net suggestion is made of: the recommendation as the search gave it,
    // requested, on order, pack size.
    std::optional<std::array<dataaccess::Value, 4>> parcelasDaSugestao(int record) const;
    dataaccess::Value sugestaoLiquidaDaLinha(int record) const;
    // Ticks every unticked visible row whose net suggestion is above 0 and puts it into the
    // quantity; applied again, undoes what it changed (rows the buyer changed since keep the
    // buyer's quantity). False when there was nothing to suggest.
    bool sugere(const Visiveis& visiveis);
    bool sugestaoAplicada() const { return m_sugestaoAplicada; }
    void esqueceSugestao();

    // --- the buyer's rows ---
    std::vector<int> marcadas() const;
    // Sets the delivery date and/or the note of every ticked visible row (nullopt leaves it).
    void preencheMarcados(const std::optional<dataaccess::DateTime>& previsao,
                          const std::optional<QString>& observacao, const Visiveis& visiveis);
    // Rows ticked, or rows whose quantity, date or note the buyer changed since the search.
    bool existemAlteracoes() const;

    // --- generation ---
    // The first ticked row that cannot become a requisition; otherwise each row's delivery date.
    std::optional<Recusa> verifica(const std::vector<int>& marcadas,
                                   std::vector<dataaccess::DateTime>& previsoes) const;
    // One requisition per row, all in one transaction: the numbers made, or the cause raised with
    // nothing stored. The list is searched again afterwards, the current product kept.
    std::vector<long long> gera(const std::vector<int>& marcadas,
                                const std::vector<dataaccess::DateTime>& previsoes);
    static QString mensagemDeConclusao(const std::vector<long long>& numeros);
    // "101 a 103, 107": the numbers in order, consecutive ones as a range.
    static QString faixasDeNumeros(std::vector<long long> numeros);

    // --- export ---
    // The sheet "Parâmetros": company, warehouse, months, filter, grouping, user, when. The list's
    // search when there is one, otherwise what is typed.
    grid::xl::Sheet parametrosDoExporte(const Pedido& digitado, Agrupamento agrupamento) const;
    // The list as the console's grid exports it (designed columns, every group open) to a named
    // ".xlsx" or ".xls" file, with the sheet of parameters.
    void exporta(const QString& arquivo, Agrupamento agrupamento);

  private:
    void aberta();
    std::unique_ptr<dataaccess::Query> m_linhas;
    std::unique_ptr<dataaccess::UpdateSQL> m_semEscrita;
    int m_tempoLimite = 120;
    struct Sugerido {
        int record;
        dataaccess::Value selecionado, quantidade, sugerida;
    };
    std::vector<Sugerido> m_sugeridos;
    bool m_sugestaoAplicada = false;
    mutable std::array<int, 4> m_camposSugestao{-1, -1, -1, -1};
};

} // namespace console
