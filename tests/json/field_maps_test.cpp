/*
 * Checks five global field maps, which give each entry a JSON kind and, in two of them, a dataset
 * column and an API name. The fixture builds the maps before each test and frees them afterwards,
 * so tests may free or rebuild them in between. The live entry count, 95 when all are built, is
 * the shared measure for finding leaks and double builds. Entries are addressed by position, so
 * inserting or moving one in a map breaks the expected indexes.
 */
#include <gtest/gtest.h>

#include "json/field_maps.h"

using namespace json;

namespace {
struct Maps : ::testing::Test {
    void SetUp() override { buildFieldMaps(); }
    void TearDown() override {
        freeFieldMaps();
        // The hook is global and would otherwise carry over into the next test.
        detail::beforeFreeEntry = nullptr;
    }
};
} // namespace

TEST_F(Maps, SizesOrderAndEmptyKeys) {
    FieldMap* maps[] = {ListaCamposTitulo, ListaCamposImpressao, ListaCamposCedente, ListaCamposConta,
                        ListaCamposConvenio};
    int sizes[] = {58, 1, 11, 10, 15};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(maps[i], nullptr);
        EXPECT_EQ(maps[i]->Count(), sizes[i]);
    }
    // The sizes add up: 58 + 1 + 11 + 10 + 15 = 95, so no entry exists outside the maps.
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 95);

    FieldMap& t = *ListaCamposTitulo;
    // Several entries share the empty key, so a lookup by key can't tell them apart; the test goes
    // by index instead.
    int empty = 0, firstEmpty = -1;
    for (int i = 0; i < t.Count(); ++i) {
        EXPECT_EQ(t.Key(i), t.Object(i)->NomeColunaDataSet());
        if (t.Key(i).empty()) {
            ++empty;
            if (firstEmpty < 0) firstEmpty = i;
        }
    }
    EXPECT_EQ(empty, 26);
    // This must stop the test on failure, because the value is used as an index next and would be
    // -1 if no empty key was found.
    ASSERT_EQ(firstEmpty, 25);
    EXPECT_EQ(t.Object(firstEmpty)->NomeColunaAPI(), "TituloCodDesconto");
    EXPECT_EQ(t.Key(0), "LOCAL_PAGAMENTO");
    EXPECT_EQ(t.Object(0)->NomeColunaAPI(), "TituloLocalPagamento");
    EXPECT_EQ(t.Object(22)->NomeColunaAPI(), "TituloValor");
    EXPECT_EQ(t.Object(22)->TipoDoCampoJSON(), tpMoney);
    EXPECT_EQ(t.Object(57)->NomeColunaAPI(), "TituloTipoCobranca");
    for (int i = 0; i < t.Count(); ++i) {
        if (i != 22) {
            EXPECT_EQ(t.Object(i)->TipoDoCampoJSON(), tpString) << i;
        }
    }

    EXPECT_EQ(ListaCamposImpressao->Key(0), "TIPO_IMPRESSAO_PLUGBOLETO");
    EXPECT_EQ(ListaCamposImpressao->Object(0)->NomeColunaAPI(), "TipoImpressao");
    EXPECT_EQ(ListaCamposImpressao->Object(0)->TipoDoCampoJSON(), tpInteger);
}

TEST_F(Maps, KindOnlyMapsKeyedByPropertyName) {
    struct Row {
        FieldMap* map;
        int index;
        const char* key;
        TJSONTipoCampo kind;
    } rows[] = {
        {ListaCamposCedente, 0, "CedenteRazaoSocial", tpString},
        {ListaCamposCedente, 10, "CedenteEmail", tpString},
        {ListaCamposConta, 8, "ContaValidacaoAtiva", tpBoolean},
        {ListaCamposConta, 9, "ContaImpressaoAtualizada", tpBoolean},
        {ListaCamposConvenio, 5, "ConvenioReiniciarDiariamente", tpBoolean},
        {ListaCamposConvenio, 8, "Conta", tpInteger},
        {ListaCamposConvenio, 9, "ConvenioDensidaDeRemessa", tpInteger},
        {ListaCamposConvenio, 14, "ConvenioNossoNumeroBanco", tpBoolean},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.map->Key(r.index), r.key);
        EXPECT_EQ(r.map->Object(r.index)->TipoDoCampoJSON(), r.kind) << r.key;
    }
    // In these three maps the key is the property name and both column names stay empty, whereas
    // in ListaCamposTitulo the key equals the dataset column.
    for (FieldMap* m : {ListaCamposCedente, ListaCamposConta, ListaCamposConvenio})
        for (int i = 0; i < m->Count(); ++i) {
            EXPECT_TRUE(m->Object(i)->NomeColunaDataSet().empty());
            EXPECT_TRUE(m->Object(i)->NomeColunaAPI().empty());
        }
}

TEST_F(Maps, BuildingAgainChangesNothingAndUnloadFreesAll) {
    FieldMap* first = ListaCamposTitulo;
    buildFieldMaps();
    // The same pointer and a count still at 95 show that the second build kept the existing maps
    // instead of replacing or doubling them.
    EXPECT_EQ(ListaCamposTitulo, first);
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 95);
    freeFieldMaps();
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 0);
    EXPECT_EQ(ListaCamposTitulo, nullptr);
    EXPECT_EQ(ListaCamposConvenio, nullptr);
    freeFieldMaps(); // nothing left: nothing happens
}

TEST_F(Maps, NeverBuiltMapIsSkippedAndEntryErrorsAreSwallowed) {
    freeFieldMaps();
    buildFieldMaps();
    // One map missing at unload.
    delete ListaCamposConta;
    // Deleting leaves the pointer unchanged, so it is cleared by hand; a null pointer is what
    // marks a map as absent for freeFieldMaps.
    ListaCamposConta = nullptr;
    // The map owns its entries: deleting it took its ten along, 95 - 10 = 85.
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 85);
    TDeDadosParaJSON* failing = ListaCamposTitulo->Object(3);
    int seen = 0;
    // The hook runs once per entry before it is freed. Throwing for one entry must neither stop
    // the loop nor escape freeFieldMaps.
    detail::beforeFreeEntry = [&](TDeDadosParaJSON* e) {
        ++seen;
        if (e == failing) throw std::runtime_error("cannot free");
    };
    EXPECT_NO_THROW(freeFieldMaps());
    EXPECT_EQ(seen, 85);
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 1); // only the entry whose freeing failed
    EXPECT_EQ(ListaCamposTitulo, nullptr);
    // The entry outlived its map because its freeing was cut short, so the test has to delete it.
    delete failing;
}
