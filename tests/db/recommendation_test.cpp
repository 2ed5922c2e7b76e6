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

// Joins the path to the TELOK_SOURCE_DIR macro, so the result does not depend on the directory the
// test runs from. A file that cannot be opened gives an empty string and no error here; a wrong
// path shows up later, when the empty text is used as SQL.
std::string sourceFile(const std::string& path) {
    std::ifstream in(std::string(TELOK_SOURCE_DIR) + "/" + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// GoogleTest builds a new fixture object for each test, so db and adopted start afresh every time.
// A test loads the fixture rows in SetUp(), may change them through db, and then reads the result
// as a buyer through recommend().
class RecommendationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db.execFile(std::string(TELOK_SOURCE_DIR) + "/tests/db/fixtures/recommendation.sql");
    }

    // Runs the console's statement as the given buyer; rows by product code.
    std::unique_ptr<Query> recommend(const std::string& user, double meses, double estoqueMinimo) {
        // Replaces the connection held before, if there is one: emplace destroys the old object
        // before it builds the new one. This comes before the Query is made, because the Query is
        // given no connection of its own.
        adopted.emplace(db.connInfo(user));
        auto q = std::make_unique<Query>();
        q->setSqlText(sourceFile("console/sql/Q_Principal.sql"));
        q->paramByName("MESES").setAsFloat(meses);
        // The warehouse is fixed at 1, so stock put into another warehouse must not show up in
        // these results.
        q->paramByName("CODIGO_ALMOXARIFADO").setAsFloat(1);
        q->paramByName("ESTOQUE_MINIMO").setAsFloat(estoqueMinimo);
        q->open();
        return q;
    }
    // Walks the whole result and leaves the cursor at the end. A caller that wants a field
    // afterwards has to position the query again, as the tests do with locate().
    std::vector<std::string> codes(Query& q) {
        std::vector<std::string> out;
        for (q.first(); !q.eof(); q.next()) out.push_back(q.fieldByName("CODIGO_PRODUTO").asString());
        return out;
    }
    // Tests also call this by hand between two buyers or two rounds. Resetting an empty optional
    // does nothing, so GoogleTest's own call at the end is harmless after that.
    void TearDown() override { adopted.reset(); }

    // Declared before adopted, so it is destroyed after it: the connection goes away while the
    // database object still exists.
    testsupport::TestDatabase db;
    std::optional<testsupport::AdoptedConnection> adopted;
};

TEST_F(RecommendationTest, EveryRuleGivesItsNumbers) {
    // One month of sales and the minimum filter off: with 0 the products above their minimum are
    // listed too, such as P06 with a stock of 100.
    auto q = recommend("COMPRADOR1", 1, 0);
    // What one product's row must show. An empty status stands for a null column, which is a
    // different result from status 0, and coverageDays counts from today to the date the stock
    // runs out.
    struct Expect {
        double stock;
        double recommended;
        std::optional<int> status;
        int coverageDays;
    };
    // Stock and coverage differ where the daily rate does: P06 and P07 both hold 100, but P06
    // lasts 100 days and P07, at two a day, lasts 50. The rows are looked up by code, so the order
    // of this map does not matter.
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
    // Compares the full list in order, so an extra product, a missing one or a wrong sort fails
    // here. The loop below could not notice an extra row, since it visits the expected codes
    // alone.
    EXPECT_EQ(codes(*q), (std::vector<std::string>{"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08",
                                                   "P09", "P10"}))
        << "ordered by product code; no rights for P11's group, P12's material is inactive";
    // Today's date comes from the database server, not from the test's own clock, because the
    // run-out dates are worked out there. A different time zone on the test machine then makes no
    // difference.
    Query today;
    today.setSqlText("select trunc(sysdate()) HOJE from dual");
    today.open();
    const DateTime hoje = today.fieldByName("HOJE").asDateTime();
    for (const auto& [code, e] : expected) {
        SCOPED_TRACE(code);
        // Stops the test if the product is missing; the checks below would otherwise read whatever
        // row the cursor is on.
        ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value(code)));
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL").asFloat(), e.stock);
        EXPECT_DOUBLE_EQ(q->fieldByName("QUANTIDADE_RECOMENDADA").asFloat(), e.recommended);
        const Field& st = q->fieldByName("STATUS_ESTOQUE");
        if (e.status) {
            // Null is ruled out before the value is read, so a missing status cannot pass for the
            // 0 that P01, P02, P09 and P10 expect.
            ASSERT_FALSE(st.isNull());
            EXPECT_EQ(st.asInteger(), *e.status);
        } else {
            EXPECT_TRUE(st.isNull());
        }
        // Both dates are turned into days, so the difference is the coverage. For P01 the column
        // must hold today plus 5, which gives 5.
        const double days = q->fieldByName("DATA_DURACAO_ESTOQUE").asDateTime().toDays() - hoje.toDays();
        EXPECT_DOUBLE_EQ(days, e.coverageDays);
    }

    // Sales averages, and what the console shows beside the proposal.
    ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P06")));
    // The two averages agree with each other: 44 a month is four weeks of 11.
    EXPECT_DOUBLE_EQ(q->fieldByName("MEDIA_VENDAS_MES").asFloat(), 44);
    EXPECT_DOUBLE_EQ(q->fieldByName("MEDIA_VENDA_POR_SEMANA").asFloat(), 11);
    ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P07")));
    // A fraction is expected here, so the weekly average must not be rounded to whole units.
    EXPECT_DOUBLE_EQ(q->fieldByName("MEDIA_VENDA_POR_SEMANA").asFloat(), 11.25);
    ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P01")));
    EXPECT_DOUBLE_EQ(q->fieldByName("QUANTIDADE_SOLICITADA").asFloat(), 7);
    EXPECT_DOUBLE_EQ(q->fieldByName("QUANTIDADE_COMPRADA").asFloat(), 15);
    EXPECT_DOUBLE_EQ(q->fieldByName("CUSTO_MEDIO").asFloat(), 4.5);
    // The length is checked and not the text, so a note that was cut short on the way to the field
    // would fail.
    EXPECT_EQ(q->fieldByName("OBSERVACAO").asString().size(), 112u);
    // The column must come back as twelve spaces, neither null nor trimmed to an empty string.
    EXPECT_EQ(q->fieldByName("PREVISAO_ENTREGA").asString(), std::string(12, ' '));
}

TEST_F(RecommendationTest, MinimumFilterAndRights) {
    // The last argument switches the filter on. P02, with a stock of 10, stays in the list, while
    // P03 with 12 drops out.
    auto q = recommend("COMPRADOR1", 1, 1);
    EXPECT_EQ(codes(*q), (std::vector<std::string>{"P01", "P02", "P09", "P10"}))
        << "stock at or below the minimum only; a null minimum never qualifies";
    TearDown();
    // The arguments are the ones that gave ten rows to COMPRADOR1 in the test above, so the empty
    // result here comes from the user's rights and not from the filter.
    auto none = recommend("COMPRADOR_SEM_DIREITO", 1, 0);
    EXPECT_EQ(none->recordCount(), 0);
}

// The company's stock form: balances ('S'), live entry lots ('F', 'C'), nothing otherwise.
TEST_F(RecommendationTest, StockByLotOrNothingByTheCompanysStockForm) {
    // Five lots for product 1, of which two count in warehouse 1: 2.5 + 4 = 6.5 in 2 volumes. The
    // lot of 10 is cancelled, the lot of 7 has been dispatched, and the lot of 30 lies in
    // warehouse 2, which is added just to hold it.
    db.exec("INSERT INTO telok_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, nome) VALUES (2, 1, "
            "'Outro');"
            "INSERT INTO telok_pcp.lote_entrada (sequencial_produto, codigo_almoxarifado, data, peso, "
            "cancelado, expedido)"
            " VALUES (1, 1, current_date, 2.5, 0, 0), (1, 1, current_date, 4, 0, 0), (1, 1, current_date, "
            "10, 1, 0),"
            "        (1, 1, current_date, 7, 0, 1), (1, 2, current_date, 30, 0, 0)");
    // The stock form with the quantity and the volumes that P01 must then show. 'S' ignores the
    // lots and gives the balance of 5 for both; 'F' and 'C' give the lot totals; 'X', a form the
    // query does not know, gives zero and no error.
    struct Case {
        const char* forma;
        double peso, volumes;
    } cases[] = {{"S", 5, 5}, {"F", 6.5, 2}, {"C", 6.5, 2}, {"X", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forma);
        // Has no WHERE, so it sets the form in every row of the table. It must run before
        // recommend(), which opens the statement and reads the stock.
        db.exec(std::string("UPDATE telok_ven.parametros SET forma_estoque_comercial = '") + c.forma + "'");
        auto q = recommend("COMPRADOR1", 1, 0);
        ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P01")));
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL").asFloat(), c.peso);
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL_VOLUME").asFloat(), c.volumes);
        ASSERT_TRUE(q->locate("CODIGO_PRODUTO", Value("P05")));
        // P05 has a balance of 12 and no lots, so its stock is 12 under 'S' and 0 under the other
        // forms. The row itself must still be there: counting by lot may not drop a product from
        // the list.
        EXPECT_DOUBLE_EQ(q->fieldByName("ESTOQUE_ATUAL").asFloat(), std::string(c.forma) == "S" ? 12 : 0)
            << "a product without lots";
        // Ends the buyer's connection before the next round changes the parameter.
        TearDown();
    }
}

TEST_F(RecommendationTest, ZeroMonthsIsTheServersDivisionError) {
    try {
        // The error is raised while recommend() runs the statement, so no query comes back. If
        // nothing is thrown, the next line fails the test; an exception of another type is not
        // caught here and fails it as well.
        recommend("COMPRADOR1", 0, 0);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        // Looks for the server's own English wording, so the test needs a server that reports its
        // messages in English.
        EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos) << e.what();
    }
}

// The former definitions of the server functions that the recommendation calls, kept here as the
// reference: the sales as one aggregate over every product, the open requisitions and pending
// purchases summed from their rows on every call, the average cost read from its history.
const char* const kReferencia = R"SQL(
CREATE SCHEMA referencia;
CREATE FUNCTION referencia.ppl_ultimas_vendas(meses numeric)
  RETURNS TABLE (sequencial_produto bigint, total_vendas_mes numeric,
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
CREATE FUNCTION referencia.quantidade_solicitacao(
    codigo_material bigint, codigo_almoxarifado bigint, codigo_empresa bigint,
    data oracle.date, ano_excluir bigint, numero_excluir bigint)
  RETURNS numeric
  LANGUAGE sql STABLE
AS $$
  SELECT coalesce(sum(s.quantidade), 0)
    FROM telok_mat.solicitacao_compra s
   WHERE s.codigo_material = $1
     AND s.codigo_empresa = $3
     AND (s.codigo_almoxarifado IS NULL OR coalesce($2, 0) = 0 OR s.codigo_almoxarifado = $2)
     AND s.aprovado IN ('S', 'P')
     AND s.id_item_compra IS NULL
     AND s.quantidade > 0
     AND ($4 IS NULL OR s.data::timestamp < pg_catalog.date_trunc('day', $4::timestamp) + interval '1 day')
     AND NOT (s.ano_solicitacao = coalesce($5, 0) AND s.numero_solicitacao = coalesce($6, 0))
     AND NOT EXISTS (SELECT 1
                       FROM telok_mat.ordem_compra o
                      WHERE o.ano_ordem_compra = s.ano_processo
                        AND o.numero_ordem_compra = s.numero_processo);
$$;
CREATE FUNCTION referencia.quantidade_pendente(codigo_material bigint, codigo_empresa bigint)
  RETURNS numeric
  LANGUAGE sql STABLE
AS $$
  SELECT coalesce(sum(GREATEST(ic.quantidade - ic.quantidade_recebida, 0)), 0)
    FROM telok_mat.item_compra ic
         JOIN telok_mat.ordem_compra o
           ON o.ano_ordem_compra = ic.ano_ordem_compra
          AND o.numero_ordem_compra = ic.numero_ordem_compra
   WHERE ic.codigo_material = $1
     AND o.codigo_empresa = $2
     AND o.situacao = 'A'
     AND ic.situacao = 'A';
$$;
CREATE FUNCTION referencia.custo_medio(codigo_material bigint, data oracle.date, codigo_empresa bigint)
  RETURNS numeric
  LANGUAGE sql STABLE
AS $$
  SELECT c.custo_medio
    FROM telok_mat.custo_medio_material c
   WHERE c.codigo_material = $1
     AND c.codigo_empresa = $3
     AND c.data::timestamp <= $2::timestamp
   ORDER BY c.codigo_material DESC, c.codigo_empresa DESC, c.data DESC
   LIMIT 1;
$$;
GRANT USAGE ON SCHEMA referencia TO telok_user;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA referencia TO telok_user;
)SQL";

// Names without an argument list, because they are used in two ways: followed by arguments in a
// call, and followed by a signature or the __em_linha suffix in ALTER FUNCTION. The first part is
// the schema, which the reference functions are moved into by the last test.
const std::string kVendas = "telok_mat__pkg_solicitacao_compra.ppl_ultimas_vendas";
const std::string kSolicitada = "telok_mat__pkg_solicitacao_compra.quantidade_solicitacao";
const std::string kPendente = "telok_mat__pkg_ordem_compra.quantidade_pendente";
const std::string kCusto = "telok_mat.custo_medio";

// Rows in one query and not in the other, both ways.
std::string differences(const std::string& a, const std::string& b) {
    // Counts the rows left over on either side, so 0 means the same rows in any order. EXCEPT ALL
    // respects duplicates: {1,1,2} against {1,2,2} leaves one 1 and one 2, a count of 2, where
    // plain EXCEPT would give 0. Nulls compare as equal. Both queries need matching columns, and
    // neither may have a set operation or ORDER BY at its top level, because they are joined
    // without parentheses of their own.
    return "SELECT count(*) FROM ((" + a + " EXCEPT ALL " + b + ") UNION ALL (" + b + " EXCEPT ALL " + a +
           ")) x";
}

// Checks the current server functions and kept tables against plain recalculations on the demo
// data. No expected numbers are written down; both sides are worked out by the server from the
// same rows, so the demo data may change without breaking the tests.
class RecommendationIdentity : public ::testing::Test {
  protected:
    // Puts the reference functions in a schema of their own, beside the current ones, so that one
    // statement can call both. The grants in the same text belong to the functions and stay with
    // them when the last test moves them to other schemas.
    void SetUp() override { db.exec(kReferencia); }

    // Every console search a buyer can make on the demo company, each row with its search.
    std::vector<std::string> recommendations() {
        // Runs 2 warehouses by 5 periods by 2 filter settings, 20 searches in all, over one
        // connection and one statement whose parameters are set again for each search.
        std::vector<std::string> rows;
        {
            // Declared before the query so that it outlives it. The inner block ends both before
            // the rows are sorted and returned, so the buyer is no longer connected when the
            // caller goes on to alter functions.
            const testsupport::AdoptedConnection buyer(db.connInfo("COMPRADOR1"));
            Query q;
            q.setSqlText(sourceFile("console/sql/Q_Principal.sql"));
            for (double almoxarifado : {1.0, 4.0}) // stock from balances, and from lots
                for (double meses : {0.5, 1.0, 3.0, 12.0, 24.0})
                    for (double minimo : {0.0, 1.0}) {
                        // Closes the previous search before its parameters change; open() then
                        // runs the statement with the new values.
                        q.close();
                        q.paramByName("CODIGO_ALMOXARIFADO").setAsFloat(almoxarifado);
                        q.paramByName("MESES").setAsFloat(meses);
                        q.paramByName("ESTOQUE_MINIMO").setAsFloat(minimo);
                        q.open();
                        for (q.first(); !q.eof(); q.next()) {
                            // The same product comes back in many searches, so the row starts with
                            // its arguments, for example 1.000000/0.500000/1.000000. A product
                            // that moved from one search to another then counts as a difference.
                            std::string row = std::to_string(almoxarifado) + "/" + std::to_string(meses) +
                                              "/" + std::to_string(minimo);
                            // Takes every column by position, so a column added to the console's
                            // statement is compared without a change here.
                            for (int f = 0; f < q.fieldCount(); ++f) row += "|" + q.field(f).asString();
                            rows.push_back(row);
                        }
                    }
        }
        // Sorted so that two lists can be compared as a whole. The order in which the server
        // returned the rows is therefore not part of the comparison.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The kept per-material figures against what they sum.
    void expectKeptFiguresExact() {
        // The kept table is compared whole with the view that works out the same figures. SELECT *
        // makes the column order part of the match. A leftover row for a material that has nothing
        // open any more counts as a difference, as does a missing one.
        EXPECT_EQ(db.scalar(differences("SELECT * FROM telok_mat.solicitacao_aberta",
                                        "SELECT * FROM telok_mat.v_solicitacao_aberta")),
                  "0");
        EXPECT_EQ(db.scalar(differences("SELECT * FROM telok_mat.pendencia_compra",
                                        "SELECT * FROM telok_mat.v_pendencia_compra")),
                  "0");
        EXPECT_EQ(db.scalar(differences("SELECT * FROM telok_mat.custo_medio_atual",
                                        "SELECT * FROM telok_mat.v_custo_medio_atual")),
                  "0");
    }

    testsupport::TestDatabase db{"telok_demo_template"};
};

TEST_F(RecommendationIdentity, TheSalesFunctionGivesWhatTheFormerOneGave) {
    // The periods are text because they go into the SQL as they are written; 0.5 covers a part of
    // a month.
    for (const char* meses : {"0.5", "1", "3", "12", "24"}) {
        SCOPED_TRACE(meses);
        EXPECT_EQ(
            db.scalar(differences("SELECT * FROM " + kVendas + "(" + meses + ")",
                                  std::string("SELECT * FROM referencia.ppl_ultimas_vendas(") + meses + ")")),
            "0");
    }
    // Two empty results would also count as equal, so this makes sure that there were sales to
    // compare.
    EXPECT_NE(db.scalar("SELECT count(*) FROM " + kVendas + "(3)"), "0")
        << "the demo company has recent sales";
}

// Every material and warehouse of the demo, with the console's arguments and the others the
// functions take: another day, no day, no warehouse, a requisition left out.
TEST_F(RecommendationIdentity, TheQuantitiesGiveWhatTheirFormerSumsGave) {
    // A requisition dated tomorrow counts only from tomorrow on; so does a cost.
    db.exec("UPDATE telok_mat.solicitacao_compra SET data = data + 1"
            " WHERE numero_solicitacao IN (SELECT min(numero_solicitacao) FROM telok_mat.solicitacao_compra"
            "                               WHERE aprovado = 'S' AND id_item_compra IS NULL)");
    // Gives every third material a cost dated tomorrow, with a value that is easy to find again.
    // Asked for tomorrow the functions must return 99.125; asked for today they must still return
    // the older cost.
    db.exec("INSERT INTO telok_mat.custo_medio_material (codigo_material, codigo_empresa, data, custo_medio)"
            " SELECT codigo_material, codigo_empresa, trunc(sysdate()) + 1, 99.125"
            "   FROM telok_mat.custo_medio_atual WHERE codigo_material % 3 = 0");
    // Each stock row is asked with 3 warehouses, 4 days and up to 3 requisitions to leave out: 36
    // calls, or 24 where the material has no requisition. By the reference functions, warehouse 0
    // and null both mean all warehouses. A null day lifts the date limit for requisitions, but
    // gives a null cost, since no date compares with null. The three %s are the schemas of the
    // functions, in the order in which with() fills them.
    const std::string calls = R"SQL(
SELECT e.codigo_material, e.codigo_almoxarifado, d.dia, x.ano, x.numero,
       %s.quantidade_solicitacao(e.codigo_material, w.almox, a.codigo_empresa, d.dia, x.ano, x.numero),
       %s.quantidade_pendente(e.codigo_material, a.codigo_empresa),
       %s.custo_medio(e.codigo_material, d.dia, a.codigo_empresa)
  FROM telok_mat.estoque e
       JOIN telok_mat.almoxarifado a USING (codigo_almoxarifado)
       CROSS JOIN LATERAL (VALUES (e.codigo_almoxarifado), (0), (NULL)) w(almox)
       CROSS JOIN (VALUES (trunc(sysdate())), (trunc(sysdate()) + 1), (trunc(sysdate()) - 30), (NULL)) d(dia)
       CROSS JOIN LATERAL (SELECT 0, 0 UNION ALL SELECT NULL, NULL UNION ALL
                           (SELECT s.ano_solicitacao, s.numero_solicitacao FROM telok_mat.solicitacao_compra s
                             WHERE s.codigo_material = e.codigo_material LIMIT 1)) x(ano, numero))SQL";
    auto with = [&](const std::string& solicitacao, const std::string& pendente, const std::string& custo) {
        std::string q = calls;
        // Each pass fills the first marker still left, so the order of this list must follow the
        // order of the calls in the text: requisitions, purchases, cost.
        for (const std::string* schema : {&solicitacao, &pendente, &custo})
            q.replace(q.find("%s"), 2, *schema);
        return q;
    };
    const std::string now =
        with("telok_mat__pkg_solicitacao_compra", "telok_mat__pkg_ordem_compra", "telok_mat");
    const std::string before = with("referencia", "referencia", "referencia");
    EXPECT_EQ(db.scalar(differences(now, before)), "0");
    // The outer query can use the function's name as a column because PostgreSQL names an
    // unaliased call after its function. These three counts show that the comparison above met
    // real quantities and tomorrow's cost, and not just zeros and nulls.
    EXPECT_NE(db.scalar("SELECT count(*) FROM (" + now + ") x WHERE quantidade_solicitacao > 0"), "0");
    EXPECT_NE(db.scalar("SELECT count(*) FROM (" + now + ") x WHERE quantidade_pendente > 0"), "0");
    EXPECT_NE(db.scalar("SELECT count(*) FROM (" + now + ") x WHERE custo_medio = 99.125"), "0");
}

// Writes of every kind on requisitions, order items, orders and costs keep the per-material figures
// exact.
TEST_F(RecommendationIdentity, TheKeptFiguresFollowEveryWrite) {
    // Checks the starting state first, so that a later failure can be put down to the write before
    // it.
    expectKeptFiguresExact();
    // The order matters, since later statements build on earlier ones. Order 900001 is created,
    // named by requisitions, and renumbered to 900002; by the reference rule those requisitions
    // then name no existing order and can count as open again. The company change 3 -
    // codigo_empresa swaps 1 and 2. In the costs, the new row dated two days ahead is the one the
    // UPDATE is after: it goes to material 3 with a date 998 days ago, so material 1 must fall
    // back to an earlier cost.
    const char* const writes[] = {
        // a requisition with a finer scale, one without a warehouse, one moved to another material
        "INSERT INTO telok_mat.solicitacao_compra (ano_solicitacao, numero_solicitacao, codigo_material, "
        "data,"
        " quantidade, aprovado, codigo_empresa, codigo_almoxarifado, origem)"
        " VALUES (2000, 1, 1, sysdate(), 2.50, 'S', 1, NULL, 'C'), (2000, 2, 1, sysdate(), 1.5, 'P', 1, 1, "
        "'C')",
        "UPDATE telok_mat.solicitacao_compra SET codigo_material = 2, quantidade = 4.125"
        " WHERE ano_solicitacao = 2000 AND numero_solicitacao = 2",
        "UPDATE telok_mat.solicitacao_compra SET aprovado = 'N' WHERE numero_solicitacao % 7 = 0",
        "DELETE FROM telok_mat.solicitacao_compra WHERE numero_solicitacao % 11 = 0",
        // an order that requisitions name, then gone again
        "INSERT INTO telok_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa, "
        "data_emissao)"
        " VALUES (2000, 900001, 1, sysdate())",
        "UPDATE telok_mat.solicitacao_compra SET ano_processo = 2000, numero_processo = 900001"
        " WHERE numero_solicitacao % 5 = 0",
        "UPDATE telok_mat.ordem_compra SET numero_ordem_compra = 900002 WHERE numero_ordem_compra = 900001",
        "DELETE FROM telok_mat.ordem_compra WHERE numero_ordem_compra = 900002",
        // items received, cancelled, moved, removed; orders closed and moved to the other company
        "UPDATE telok_mat.item_compra SET quantidade_recebida = quantidade_recebida + 0.75"
        " WHERE id_item_compra % 3 = 0",
        "UPDATE telok_mat.item_compra SET situacao = 'C' WHERE id_item_compra % 4 = 0",
        "UPDATE telok_mat.item_compra SET codigo_material = 1 WHERE id_item_compra % 5 = 0",
        "DELETE FROM telok_mat.solicitacao_compra WHERE id_item_compra % 6 = 0",
        "DELETE FROM telok_mat.item_compra WHERE id_item_compra % 6 = 0",
        "UPDATE telok_mat.ordem_compra SET situacao = 'F' WHERE numero_ordem_compra % 4 = 0",
        "UPDATE telok_mat.ordem_compra SET codigo_empresa = 3 - codigo_empresa WHERE numero_ordem_compra % 3 "
        "= 0",
        // a newer cost, an older one, one moved to another day and material, the latest ones removed
        "INSERT INTO telok_mat.custo_medio_material (codigo_material, codigo_empresa, data, custo_medio)"
        " VALUES (1, 1, trunc(sysdate()) + 2, 10.50), (1, 1, trunc(sysdate()) - 400, 1), (2, 2, sysdate(), "
        "3)",
        "UPDATE telok_mat.custo_medio_material SET data = data - 1000, codigo_material = 3"
        " WHERE codigo_material = 1 AND codigo_empresa = 1 AND data > trunc(sysdate()) + 1",
        "DELETE FROM telok_mat.custo_medio_material c WHERE codigo_material % 4 = 0"
        " AND data = (SELECT max(data) FROM telok_mat.custo_medio_material m"
        "              WHERE m.codigo_material = c.codigo_material AND m.codigo_empresa = c.codigo_empresa)",
    };
    for (const char* w : writes) {
        SCOPED_TRACE(w);
        db.exec(w);
        // Compared after every single write, because a later write could cancel out an error. The
        // trace names the statement that broke the figures.
        expectKeptFiguresExact();
    }
}

// The whole recommendation as a buyer sees it, with the current definitions and then the former
// ones, for both stock forms, every period and both filters.
TEST_F(RecommendationIdentity, TheRecommendationGivesWhatTheFormerDefinitionsGave) {
    // Has to be taken before the swap below, as nothing in the test puts the current functions
    // back.
    const std::vector<std::string> now = recommendations();
    // Renames the current functions first, because SET SCHEMA fails when the target schema already
    // has a function of the same name and argument types. The reference functions then take over
    // the freed names, and the console's statement reaches them without any change to its text.
    db.exec(
        "ALTER FUNCTION " + kVendas + "(numeric) RENAME TO atual_ppl_ultimas_vendas;" + //
        "ALTER FUNCTION " + kSolicitada +
        "(bigint, bigint, bigint, oracle.date, bigint, bigint) RENAME TO atual_quantidade_solicitacao;" +
        "ALTER FUNCTION " + kPendente + "(bigint, bigint) RENAME TO atual_quantidade_pendente;" +
        "ALTER FUNCTION " + kCusto + "(bigint, oracle.date, bigint) RENAME TO atual_custo_medio;" +
        // nor the row forms that statements call in their place
        "ALTER FUNCTION " + kSolicitada +
        "__em_linha(bigint, bigint, bigint, oracle.date, bigint, bigint) RENAME TO "
        "atual_solicitada_em_linha;" +
        "ALTER FUNCTION " + kPendente + "__em_linha(bigint, bigint) RENAME TO atual_pendente_em_linha;" +
        "ALTER FUNCTION " + kCusto +
        "__em_linha(bigint, oracle.date, bigint) RENAME TO atual_custo_em_linha;" +
        "ALTER FUNCTION referencia.ppl_ultimas_vendas(numeric) SET SCHEMA telok_mat__pkg_solicitacao_compra;"
        "ALTER FUNCTION referencia.quantidade_solicitacao(bigint, bigint, bigint, oracle.date, bigint, "
        "bigint) SET SCHEMA telok_mat__pkg_solicitacao_compra;"
        "ALTER FUNCTION referencia.quantidade_pendente(bigint, bigint) SET SCHEMA "
        "telok_mat__pkg_ordem_compra;"
        "ALTER FUNCTION referencia.custo_medio(bigint, oracle.date, bigint) SET SCHEMA telok_mat");
    // Opens a new connection, so no plan prepared with the earlier functions is carried over into
    // this run.
    const std::vector<std::string> before = recommendations();
    // Guards against a comparison of two empty or very short lists.
    EXPECT_GT(now.size(), 100u);
    // Compared with == inside EXPECT_TRUE so that a failure prints the two row counts and not the
    // contents of both lists.
    EXPECT_TRUE(now == before) << now.size() << " rows now, " << before.size() << " before";
}

} // namespace
