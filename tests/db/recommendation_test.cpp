// The recommendation query on a small company whose products each show one rule: stock against
// minimum and maximum, coverage against lead time, the daily sales rate, rights per group.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>

#include "dataaccess/query.h"
#include "support/adopted_connection.h"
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
    void SetUp() override {
        db.execFile(std::string(TELOK_SOURCE_DIR) + "/tests/db/fixtures/recommendation.sql");
    }

    // Runs the console's statement as the given buyer; rows by product code.
    std::unique_ptr<Query> recommend(const std::string& user, double meses, double estoqueMinimo) {
        adopted.emplace(db.connInfo(user));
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
    void TearDown() override { adopted.reset(); }

    testsupport::TestDatabase db;
    std::optional<testsupport::AdoptedConnection> adopted;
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
        {"P01", {5, 25, 0, 5}},
        {"P02", {10, 30, 0, 10}},
        {"P03", {12, 0, 1, 12}},
        {"P04", {12, 0, 2, 12}},
        {"P05", {12, 0, std::nullopt, 12}},
        {"P06", {100, 0, std::nullopt, 100}},
        {"P07", {100, 0, 1, 50}},
        {"P08", {3, 0, 1, 3}},
        {"P09", {5, 25, 0, 5}},
        {"P10", {5, 25, 0, 5}},
    };
    EXPECT_EQ(codes(*q), (std::vector<std::string>{"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08",
                                                   "P09", "P10"}))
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
    auto none = recommend("COMPRADOR_SEM_DIREITO", 1, 0);
    EXPECT_EQ(none->recordCount(), 0);
}

// The company's stock form: balances ('S'), live entry lots ('F', 'C'), nothing otherwise.
TEST_F(RecommendationTest, StockByLotOrNothingByTheCompanysStockForm) {
    db.exec("INSERT INTO telok_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, nome) VALUES (2, 1, "
            "'Outro');"
            "INSERT INTO telok_pcp.lote_entrada (sequencial_produto, codigo_almoxarifado, data, peso, "
            "cancelado, expedido)"
            " VALUES (1, 1, current_date, 2.5, 0, 0), (1, 1, current_date, 4, 0, 0), (1, 1, current_date, "
            "10, 1, 0),"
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

// The sales function is plain SQL so that the recommendation can inline it; the function it
// replaced is kept here as the reference, and both must give the same rows, alone and inside the
// whole recommendation, for both stock forms, several periods and both filters.
TEST(RecommendationIdentity, TheInlinableSalesGiveWhatTheFormerFunctionGave) {
    testsupport::TestDatabase db("telok_demo_template");
    db.exec(R"SQL(
CREATE SCHEMA referencia;
CREATE FUNCTION referencia.ppl_ultimas_vendas(meses numeric)
  RETURNS TABLE (sequencial_produto numeric, total_vendas_mes numeric,
                 total_vendas_terc_semana numeric, total_vendas_seg_semana numeric,
                 total_vendas_prim_semana numeric)
  LANGUAGE plpgsql STABLE
  SET search_path = compat, oracle, pg_catalog, "$user", public
AS $$
DECLARE
  hoje   timestamp := date_trunc('day', oracle.sysdate()::timestamp);
  inicio timestamp := compat.add_months(hoje::oracle.date, -meses)::timestamp;
  sem1   timestamp := hoje - interval '7 days';
  sem2   timestamp := hoje - interval '14 days';
  sem3   timestamp := hoje - interval '21 days';
BEGIN
  RETURN QUERY
  SELECT i.sequencial_produto,
         sum(i.quantidade),
         coalesce(sum(i.quantidade) FILTER (WHERE i.data_emissao >= sem3 AND i.data_emissao < sem2), 0),
         coalesce(sum(i.quantidade) FILTER (WHERE i.data_emissao >= sem2 AND i.data_emissao < sem1), 0),
         coalesce(sum(i.quantidade) FILTER (WHERE i.data_emissao >= sem1), 0)
    FROM telok_ven.item_nota_fiscal i
   WHERE i.cancelado = 0
     AND i.data_emissao >= inicio
     AND i.data_emissao < hoje
   GROUP BY i.sequencial_produto;
END
$$;
GRANT USAGE ON SCHEMA referencia TO telok_user;
GRANT EXECUTE ON FUNCTION referencia.ppl_ultimas_vendas(numeric) TO telok_user;
)SQL");
    const std::string atual = "telok_mat__pkg_solicitacao_compra.ppl_ultimas_vendas";
    for (const char* meses : {"0.5", "1", "3", "12", "24"}) {
        SCOPED_TRACE(meses);
        const std::string a = "SELECT * FROM " + atual + "(" + meses + ")";
        const std::string b = std::string("SELECT * FROM referencia.ppl_ultimas_vendas(") + meses + ")";
        EXPECT_EQ(db.scalar("SELECT count(*) FROM ((" + a + " EXCEPT ALL " + b + ") UNION ALL (" + b +
                            " EXCEPT ALL " + a + ")) x"),
                  "0");
    }
    EXPECT_NE(db.scalar("SELECT count(*) FROM " + atual + "(3)"), "0") << "the demo company has recent sales";

    // The whole recommendation as a buyer sees it, with one function and then the other.
    auto recommendations = [&] {
        std::vector<std::string> rows;
        {
            const testsupport::AdoptedConnection buyer(db.connInfo("COMPRADOR1"));
            Query q;
            q.setSqlText(sourceFile("console/sql/Q_Principal.sql"));
            for (double almoxarifado : {1.0, 4.0}) // stock from balances, and from lots
                for (double meses : {1.0, 3.0, 12.0})
                    for (double minimo : {0.0, 1.0}) {
                        q.close();
                        q.paramByName("CODIGO_ALMOXARIFADO").setAsFloat(almoxarifado);
                        q.paramByName("MESES").setAsFloat(meses);
                        q.paramByName("ESTOQUE_MINIMO").setAsFloat(minimo);
                        q.open();
                        for (q.first(); !q.eof(); q.next()) {
                            std::string row = std::to_string(almoxarifado) + "/" + std::to_string(meses) +
                                              "/" + std::to_string(minimo);
                            for (int f = 0; f < q.fieldCount(); ++f) row += "|" + q.field(f).asString();
                            rows.push_back(row);
                        }
                    }
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const std::vector<std::string> now = recommendations();
    db.exec(
        "ALTER FUNCTION " + atual +
        "(numeric) RENAME TO ppl_ultimas_vendas_sql;"
        "ALTER FUNCTION referencia.ppl_ultimas_vendas(numeric) SET SCHEMA telok_mat__pkg_solicitacao_compra");
    const std::vector<std::string> before = recommendations();
    EXPECT_GT(now.size(), 100u);
    EXPECT_TRUE(now == before) << now.size() << " rows now, " << before.size() << " before";
}

} // namespace
