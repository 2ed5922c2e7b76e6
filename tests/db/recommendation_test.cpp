// The recommendation query on a small company whose products each show one rule: stock against
// minimum and maximum, coverage against lead time, the daily sales rate, rights per group.

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>

#include "dataaccess/query.h"
#include "support/pg_fixture.h"

using namespace dataaccess;

namespace {

std::string sourceFile(const std::string& path) {
    std::ifstream in(std::string(TELOK_SOURCE_DIR) + "/" + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RecommendationTest : public ::testing::Test {
protected:
    void SetUp() override { db.execFile(std::string(TELOK_SOURCE_DIR) + "/tests/db/fixtures/recommendation.sql"); }

    // Runs the console's statement as the given buyer; rows by product code.
    std::unique_ptr<Query> recommend(const std::string& user, double meses, double estoqueMinimo) {
        conn = &Session::defaultSession().openConnection(db.connInfo(user));
        database = std::make_unique<Database>("Data_Base");
        database->setHandle(conn->handle());
        auto q = std::make_unique<Query>();
        q->setSqlText(sourceFile("console/sql/Q_Principal.sql"));
        q->paramByName("MESES").setAsFloat(meses);
        q->paramByName("CODIGO_ALMOXARIFADO").setAsFloat(1);
        q->paramByName("ESTOQUE_MINIMO").setAsFloat(estoqueMinimo);
        q->open();
        return q;
    }
    std::vector<std::string> codes(Query& q) {
        std::vector<std::string> out;
        for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldByName("CODIGO_PRODUTO").asString());
        return out;
    }
    void TearDown() override {
        database.reset();
        if (conn) Session::defaultSession().closeConnection(*conn);
    }

    testsupport::TestDatabase db;
    Connection* conn = nullptr;
    std::unique_ptr<Database> database;
};

TEST_F(RecommendationTest, EveryRuleGivesItsNumbers) {
    auto q = recommend("COMPRADOR1", 1, 0);
    struct Expect {
        double stock;
        double recommended;
        std::optional<int> status;
        int coverageDays;
    };
    const std::map<std::string, Expect> expected = {
        {"P01", {5, 25, 0, 5}},      {"P02", {10, 30, 0, 10}},     {"P03", {12, 0, 1, 12}},
        {"P04", {12, 0, 2, 12}},     {"P05", {12, 0, std::nullopt, 12}}, {"P06", {100, 0, std::nullopt, 100}},
        {"P07", {100, 0, 1, 50}},    {"P08", {3, 0, 1, 3}},        {"P09", {5, 25, 0, 5}},
        {"P10", {5, 25, 0, 5}},
    };
    EXPECT_EQ(codes(*q), (std::vector<std::string>{"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09", "P10"}))
        << "ordered by product code; no rights for P11's group, P12's material is inactive";
    Query today;
    today.setSqlText("select trunc(sysdate) HOJE from dual");
    today.open();
    const DateTime hoje = today.fieldByName("HOJE").asDateTime();
    for (const auto& [code, e] : expected) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value(code)));
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL").asFloat(), e.stock);
        EXPECT_DOUBLE_EQ(q->fieldByName("QUANTIDADE_RECOMENDADA").asFloat(), e.recommended);
        const Field& st = q->fieldByName("STATUS_ESTOQUE");
        if (e.status) {
            ASSERT_FALSE(st.isNull());
            EXPECT_EQ(st.asInteger(), *e.status);
        } else {
            EXPECT_TRUE(st.isNull());
        }
        const double days = q->fieldByName("DATA_DURACAO_ESTOQUE").asDateTime().toDays() - hoje.toDays();
        EXPECT_DOUBLE_EQ(days, e.coverageDays);
    }

    // Sales averages, and what the console shows beside the proposal.
    ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P06")));
    EXPECT_DOUBLE_EQ(q->fieldByName("MEDIA_VENDAS_MES").asFloat(), 44);
    EXPECT_DOUBLE_EQ(q->fieldByName("MEDIA_VENDA_POR_SEMANA").asFloat(), 11);
    ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P07")));
    EXPECT_DOUBLE_EQ(q->fieldByName("MEDIA_VENDA_POR_SEMANA").asFloat(), 11.25);
    ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P01")));
    EXPECT_DOUBLE_EQ(q->fieldByName("QUANTIDADE_SOLICITADA").asFloat(), 7);
    EXPECT_DOUBLE_EQ(q->fieldByName("QUANTIDADE_COMPRADA").asFloat(), 15);
    EXPECT_DOUBLE_EQ(q->fieldByName("CUSTO_MEDIO").asFloat(), 4.5);
    EXPECT_EQ(q->fieldByName("OBSERVACAO").asString().size(), 112u);
    EXPECT_EQ(q->fieldByName("PREVISAO_ENTREGA").asString(), std::string(12, ' '));
}

TEST_F(RecommendationTest, MinimumFilterAndRights) {
    auto q = recommend("COMPRADOR1", 1, 1);
    EXPECT_EQ(codes(*q), (std::vector<std::string>{"P01", "P02", "P09", "P10"}))
        << "stock at or below the minimum only; a null minimum never qualifies";
    TearDown();
    conn = nullptr;
    auto none = recommend("COMPRADOR_SEM_DIREITO", 1, 0);
    EXPECT_EQ(none->recordCount(), 0);
}

// The company's stock form: balances ('S'), live entry lots ('F', 'C'), nothing otherwise.
TEST_F(RecommendationTest, StockByLotOrNothingByTheCompanysStockForm) {
    db.exec("INSERT INTO telok_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, nome) VALUES (2, 1, 'Outro');"
            "INSERT INTO telok_pcp.lote_entrada (sequencial_produto, codigo_almoxarifado, data, peso, cancelado, expedido)"
            " VALUES (1, 1, current_date, 2.5, 0, 0), (1, 1, current_date, 4, 0, 0), (1, 1, current_date, 10, 1, 0),"
            "        (1, 1, current_date, 7, 0, 1), (1, 2, current_date, 30, 0, 0)");
    struct Case {
        const char* forma;
        double peso, volumes;
    } cases[] = {{"S", 5, 5}, {"F", 6.5, 2}, {"C", 6.5, 2}, {"X", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forma);
        db.exec(std::string("UPDATE telok_ven.parametros SET forma_estoque_comercial = '") + c.forma + "'");
        auto q = recommend("COMPRADOR1", 1, 0);
        ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P01")));
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL").asFloat(), c.peso);
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL_VOLUME").asFloat(), c.volumes);
        ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P05")));
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL").asFloat(), std::string(c.forma) == "S" ? 12 : 0)
            << "a product without lots";
        TearDown();
        conn = nullptr;
    }
}

TEST_F(RecommendationTest, ZeroMonthsIsTheServersDivisionError) {
    try {
        recommend("COMPRADOR1", 0, 0);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos) << e.what();
    }
}

} // namespace
