#pragma once
// Field maps from dataset columns to the JSON properties of a boleto registration service.
// Built when the module loads, freed when it unloads; nothing in the module reads them.

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace json {

enum TJSONTipoCampo { tpString, tpNumeric, tpInteger, tpBoolean, tpDate, tpDateTime, tpMoney };

// One map entry: dataset column, JSON property and kind of JSON value.
class TDeDadosParaJSON {
  public:
    TDeDadosParaJSON(std::string ANomeColunaDataSet, std::string ANomeColunaAPI,
                     TJSONTipoCampo ATipoDoCampoJSon)
        : FNomeColunaDataSet(std::move(ANomeColunaDataSet)), FNomeColunaAPI(std::move(ANomeColunaAPI)),
          FTipoDoCampoJSON(ATipoDoCampoJSon) {
        s_live.fetch_add(1, std::memory_order_relaxed);
    }
    TDeDadosParaJSON(const TDeDadosParaJSON&) = delete;
    TDeDadosParaJSON& operator=(const TDeDadosParaJSON&) = delete;
    ~TDeDadosParaJSON() { s_live.fetch_sub(1, std::memory_order_relaxed); }

    const std::string& NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void NomeColunaDataSet(std::string v) { FNomeColunaDataSet = std::move(v); }
    const std::string& NomeColunaAPI() const { return FNomeColunaAPI; }
    void NomeColunaAPI(std::string v) { FNomeColunaAPI = std::move(v); }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void TipoDoCampoJSON(TJSONTipoCampo v) { FTipoDoCampoJSON = v; }

    static long liveCount() { return s_live.load(std::memory_order_relaxed); }

  private:
    std::string FNomeColunaDataSet;
    std::string FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
    static inline std::atomic<long> s_live{0};
};

// Ordered, unsorted list of key texts with an entry attached; keys may repeat. The list owns
// its entries, but they are freed one by one by freeFieldMaps().
class FieldMap {
  public:
    FieldMap() = default;
    FieldMap(const FieldMap&) = delete;
    FieldMap& operator=(const FieldMap&) = delete;
    ~FieldMap();

    void Add(std::string key, TDeDadosParaJSON* entry) { m_items.emplace_back(std::move(key), entry); }
    int Count() const { return int(m_items.size()); }
    const std::string& Key(int i) const { return m_items.at(std::size_t(i)).first; }
    TDeDadosParaJSON* Object(int i) const { return m_items.at(std::size_t(i)).second; }
    // Hands the entry over to the caller and leaves the slot empty.
    TDeDadosParaJSON* TakeObject(int i) { return std::exchange(m_items.at(std::size_t(i)).second, nullptr); }
    int IndexOf(const std::string& key) const;

  private:
    std::vector<std::pair<std::string, TDeDadosParaJSON*>> m_items;
};

// The five maps, in build order.
extern FieldMap* ListaCamposTitulo;
extern FieldMap* ListaCamposImpressao;
extern FieldMap* ListaCamposCedente;
extern FieldMap* ListaCamposConta;
extern FieldMap* ListaCamposConvenio;

// Builds the maps that do not exist yet (load).
void buildFieldMaps();
// Frees every entry and map that exists; an error on one entry does not stop the rest (unload).
void freeFieldMaps();

namespace detail {
// Called for each entry just before it is freed; tests use it to make freeing fail.
extern std::function<void(TDeDadosParaJSON*)> beforeFreeEntry;
} // namespace detail

} // namespace json
