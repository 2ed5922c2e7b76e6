/*
 * Fills five global FieldMap lists, four from constant tables and one from a single row written in
 * code, and tears them down again. buildFieldMaps() puts one heap-allocated entry per row into a
 * list, so table order becomes index order. freeFieldMaps() detaches and frees the entries one by
 * one and sets each global back to null, which is also how buildFieldMaps() tells that a list has
 * to be built. The globals are plain pointers without a lock, so building, reading and freeing
 * must not overlap between threads.
 */
#include "json/field_maps.h"

namespace json {

FieldMap* ListaCamposTitulo = nullptr;
FieldMap* ListaCamposImpressao = nullptr;
FieldMap* ListaCamposCedente = nullptr;
FieldMap* ListaCamposConta = nullptr;
FieldMap* ListaCamposConvenio = nullptr;

namespace detail {
// Empty unless someone assigns it, and freeMap() then skips the call. The entry passed in has
// already been detached from its map.
std::function<void(TDeDadosParaJSON*)> beforeFreeEntry;
}

// Deletes the entries still attached. Slots emptied by TakeObject() hold null, and deleting null
// does nothing, so no entry is freed twice after freeMap().
FieldMap::~FieldMap() {
    for (auto& [k, e] : m_items) delete std::exchange(e, nullptr);
}

// Linear, case-sensitive search that returns the first match when a key repeats, or -1 when there
// is none. In the built ListaCamposTitulo, "VALOR" gives 22 and "valor" gives -1.
int FieldMap::IndexOf(const std::string& key) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == key) return int(i);
    return -1;
}

namespace {

// A row for fillColumns(), which uses the column text twice: as the key in the map and as the
// column name inside the entry.
struct Column {
    const char* column; // dataset column and key ("" where the property has no column)
    const char* property;
    TJSONTipoCampo kind;
};

// Row position is the index in ListaCamposTitulo, so inserting a row shifts the index of those
// after it. The date rows are tpString like the rest; VALOR alone is tpMoney.
const Column kTitulo[] = {
    {"LOCAL_PAGAMENTO", "TituloLocalPagamento", tpString},
    {"CONTA_CORRENTE_DEFAULT", "CedenteContaNumero", tpString},
    {"DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV", tpString},
    {"ID_ESPECIE_COBRANCA", "CedenteConvenioNumero", tpString},
    {"CODIGO_BANCO", "CedenteContaCodigoBanco", tpString},
    {"CNPJ_CLIENTE", "SacadoCPFCNPJ", tpString},
    {"EMAIL_FINANCEIRO", "SacadoEmail", tpString},
    {"ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero", tpString},
    {"BAIRRO", "SacadoEnderecoBairro", tpString},
    {"CEP", "SacadoEnderecoCep", tpString},
    {"CIDADE", "SacadoEnderecoCidade", tpString},
    {"COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento", tpString},
    {"ENDERECO", "SacadoEnderecoLogradouro", tpString},
    {"SacadoEnderecoPais", "SacadoEnderecoPais", tpString},
    {"UF", "SacadoEnderecoUf", tpString},
    {"NOME_CLIENTE", "SacadoNome", tpString},
    {"SacadoTelefone", "SacadoTelefone", tpString},
    {"SacadoCelular", "SacadoCelular", tpString},
    {"DATA_EMISSAO", "TituloDataEmissao", tpString},
    {"DATA_VENCIMENTO", "TituloDataVencimento", tpString},
    {"NUMERO_TITULO_BANCO", "TituloNossoNumero", tpString},
    {"NUMERO_TITULO", "TituloNumeroDocumento", tpString},
    {"VALOR", "TituloValor", tpMoney},
    {"ACEITE_COBRANCA", "TituloAceite", tpString},
    {"TituloDocEspecie", "TituloDocEspecie", tpString},
    {"", "TituloCodDesconto", tpString},
    {"DATA_DESCONTO", "TituloDataDesconto", tpString},
    {"DESCONTO", "TituloValorDescontoTaxa", tpString},
    {"", "TituloCodDesconto2", tpString},
    {"", "TituloDataDesconto2", tpString},
    {"", "TituloValorDescontoTaxa2", tpString},
    {"", "TituloCodigoJuros", tpString},
    {"", "TituloDataJuros", tpString},
    {"", "TituloValorJuros", tpString},
    {"TituloCodigoMulta", "TituloCodigoMulta", tpString},
    {"TituloDataMulta", "TituloDataMulta", tpString},
    {"MULTA", "TituloValorMultaTaxa", tpString},
    {"TituloCodProtesto", "TituloCodProtesto", tpString},
    {"DIAS_PROTESTO", "TituloPrazoProtesto", tpString},
    {"", "TituloCodBaixaDevolucao", tpString},
    {"", "TituloPrazoBaixa", tpString},
    {"", "TituloSacadorAvalista", tpString},
    {"", "TituloSacadorAvalistaEndereco", tpString},
    {"", "TituloSacadorAvalistaCidade", tpString},
    {"", "TituloSacadorAvalistaCEP", tpString},
    {"", "TituloSacadorAvalistaUF", tpString},
    {"", "TituloInscricaoSacadorAvalista", tpString},
    {"", "TituloEmissaoBoleto", tpString},
    {"", "TituloCategoria", tpString},
    {"", "TituloPostagemBoleto", tpString},
    {"", "TituloCodEmissaoBloqueto", tpString},
    {"", "TituloOutrosAcrescimos", tpString},
    {"", "TituloInformacoesAdicionais", tpString},
    {"", "TituloInstrucoes", tpString},
    {"", "TituloParcela", tpString},
    {"", "TituloVariacaoCarteira", tpString},
    {"", "TituloCodigoReferencia", tpString},
    {"", "TituloTipoCobranca", tpString},
};

// A row for fillProperties(). The name ends up only in the map's key, so it has to be read with
// Key(i) and not from the entry.
struct Property {
    const char* name; // key; the entry carries the kind only
    TJSONTipoCampo kind;
};

const Property kCedente[] = {
    {"CedenteRazaoSocial", tpString},
    {"CedenteNomeFantasia", tpString},
    {"CedenteCPFCNPJ", tpString},
    {"CedenteEnderecoLogradouro", tpString},
    {"CedenteEnderecoNumero", tpString},
    {"CedenteEnderecoComplemento", tpString},
    {"CedenteEnderecoBairro", tpString},
    {"CedenteEnderecoCEP", tpString},
    {"CedenteEnderecoCidadeIBGE", tpString},
    {"CedenteTelefone", tpString},
    {"CedenteEmail", tpString},
};

// Rows are laid out two per line and read left to right, so ContaNumero has index 3.
const Property kConta[] = {
    {"ContaCodigoBanco", tpString},        {"ContaAgencia", tpString},
    {"ContaAgenciaDV", tpString},          {"ContaNumero", tpString},
    {"ContaNumeroDV", tpString},           {"ContaTipo", tpString},
    {"ContaCodigoBeneficiario", tpString}, {"ContaCodigoEmpresa", tpString},
    {"ContaValidacaoAtiva", tpBoolean},    {"ContaImpressaoAtualizada", tpBoolean},
};

// IndexOf() compares keys character by character, so changing the spelling of a name here changes
// what a lookup must ask for.
const Property kConvenio[] = {
    {"ConvenioNumero", tpString},
    {"ConvenioDescricao", tpString},
    {"ConvenioCarteira", tpString},
    {"ConvenioEspecie", tpString},
    {"ConvenioPadraoCNAB", tpString},
    {"ConvenioReiniciarDiariamente", tpBoolean},
    {"ConvenioNumeroRemessa", tpString},
    {"ConvenioUtilizaVan", tpBoolean},
    {"Conta", tpInteger},
    {"ConvenioDensidaDeRemessa", tpInteger},
    {"ConvenioApiId", tpString},
    {"ConvenioApiKey", tpString},
    {"ConvenioApiSecret", tpString},
    {"ConvenioEstacao", tpString},
    {"ConvenioNossoNumeroBanco", tpBoolean},
};

// N is deduced from the array, so a new table row needs no count to be updated. Add() does not
// look for duplicates, so each row gets its own slot.
template <std::size_t N> void fillColumns(FieldMap& m, const Column (&cols)[N]) {
    for (const Column& c : cols) m.Add(c.column, new TDeDadosParaJSON(c.column, c.property, c.kind));
}

template <std::size_t N> void fillProperties(FieldMap& m, const Property (&props)[N]) {
    for (const Property& p : props) m.Add(p.name, new TDeDadosParaJSON("", "", p.kind));
}

// Takes the pointer by reference so that the global itself can be reset. A null global returns at
// once, which makes repeated calls harmless.
void freeMap(FieldMap*& global) {
    FieldMap* m = global;
    if (!m) return;
    // TakeObject() empties a slot without removing it, so Count() and the remaining indexes stay
    // valid during the loop.
    for (int i = 0; i < m->Count(); ++i) {
        try {
            // The slot is already null before the hook runs, so an exception from the hook cannot
            // lead the map's destructor to delete this entry again.
            TDeDadosParaJSON* e = m->TakeObject(i);
            // Calling an empty std::function throws, and the catch below would then skip the
            // delete, hence the test.
            if (detail::beforeFreeEntry) detail::beforeFreeEntry(e);
            delete e;
        } catch (...) {
            // One entry failing must not keep the others (or the other maps) alive.
        }
    }
    global = nullptr;
    delete m;
}

} // namespace

// Each map is tested on its own, so a second call leaves existing maps and their entries untouched
// and builds just those that are null.
void buildFieldMaps() {
    if (!ListaCamposTitulo) {
        ListaCamposTitulo = new FieldMap;
        fillColumns(*ListaCamposTitulo, kTitulo);
    }
    if (!ListaCamposImpressao) {
        ListaCamposImpressao = new FieldMap;
        ListaCamposImpressao->Add(
            "TIPO_IMPRESSAO_PLUGBOLETO",
            new TDeDadosParaJSON("TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger));
    }
    if (!ListaCamposCedente) {
        ListaCamposCedente = new FieldMap;
        fillProperties(*ListaCamposCedente, kCedente);
    }
    if (!ListaCamposConta) {
        ListaCamposConta = new FieldMap;
        fillProperties(*ListaCamposConta, kConta);
    }
    if (!ListaCamposConvenio) {
        ListaCamposConvenio = new FieldMap;
        fillProperties(*ListaCamposConvenio, kConvenio);
    }
}

void freeFieldMaps() {
    freeMap(ListaCamposTitulo);
    freeMap(ListaCamposImpressao);
    freeMap(ListaCamposCedente);
    freeMap(ListaCamposConta);
    freeMap(ListaCamposConvenio);
}

} // namespace json
