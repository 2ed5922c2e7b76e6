// The buyer's workflow without a screen: no widget, no display, the real server. The console's
// tests drive the same rules through the form.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "console/recomendacao.h"
#include "dataaccess/database.h"
#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "grid/sheet.h"
#include "support/pg_fixture.h"

using console::Recomendacao;
using dataaccess::Query;
using dataaccess::Value;

namespace {

// The net suggestion: the recommendation less what is requested and on order, never below 0,
// rounded up to whole packs when the pack size is above 0.
TEST(NetSuggestion, ArithmeticAndPackSizes) {
    // A default-constructed Value is null; in the cases below a null quantity counts as 0 and a
    // null pack means no rounding.
    const Value null;
    struct Case {
        const char* name;
        Value recommended, requested, ordered, pack;
        double net;
    } cases[] = {
        {"part covered", Value(25.0), Value(7.0), Value(15.0), Value(1.0), 3},
        {"all covered", Value(25.0), Value(10.0), Value(15.0), Value(1.0), 0},
        {"more than covered", Value(25.0), Value(20.0), Value(15.0), Value(12.0), 0},
        {"pack 0: unrounded", Value(30.0), Value(0.0), null, Value(0.0), 30},
        {"pack 1", Value(30.0), null, null, Value(1.0), 30},
        {"pack 12, remainder", Value(30.0), null, null, Value(12.0), 36},
        {"pack 12, exact multiple", Value(24.0), null, null, Value(12.0), 24},
        {"pack 12 after what is on order", Value(40.0), Value(4.0), Value(12.0), Value(12.0), 24},
        {"null pack: unrounded", Value(30.0), null, null, null, 30},
        {"negative pack: unrounded", Value(30.0), null, null, Value(-6.0), 30},
        {"decimals within rounding noise", Value(0.3), null, null, Value(0.1), 0.3},
        {"decimal quantities", Value(2.5), Value(0.5), null, null, 2},
        {"no recommendation", null, null, null, Value(12.0), 0},
    };
    // Rounding comes after the subtraction: 40 - 4 - 12 = 24, exactly two packs of 12, whereas
    // rounding 40 up to 48 first would give 32. 25 - 20 - 15 = -10 becomes 0. The comparison
    // allows a few units in the last place, because three packs of 0.1 are not exactly 0.3 in
    // binary.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Recomendacao::sugestaoLiquida(c.recommended, c.requested, c.ordered, c.pack), c.net);
    }
    // The numbers are sorted first, then consecutive ones are joined: 101, 102 and 103 become "101
    // a 103" and 107 stands alone. In 8 and 10 the missing 9 breaks the run.
    EXPECT_EQ(Recomendacao::faixasDeNumeros({107, 101, 103, 102}), "101 a 103, 107");
    EXPECT_EQ(Recomendacao::faixasDeNumeros({5}), "5");
    EXPECT_EQ(Recomendacao::faixasDeNumeros({8, 10}), "8, 10");
}

// Whole numbers from 1 to 60 are accepted, both ends included. 1e20 does not fit a 64-bit integer,
// so the range has to be decided on the floating-point value, before any conversion.
TEST(NetSuggestion, WholeMonthsOfTheSalesPeriod) {
    for (long double ok : {1.0L, 3.0L, 60.0L}) EXPECT_TRUE(Recomendacao::mesesValidos(ok));
    for (long double refused : {0.0L, -1.0L, 1.5L, 61.0L, 1e20L})
        EXPECT_FALSE(Recomendacao::mesesValidos(refused));
}

// A buyer's session as the host hands it over: the login with the application role, the company set.
class RecommendationServiceTest : public ::testing::Test {
  protected:
    // The fixture rows are loaded before the buyer's connection opens. The component is named
    // "Data_Base" and the query below uses that name to reach the connection, so the handle must
    // be set before the query runs.
    void SetUp() override {
        db.execFile(std::string(TELOK_SOURCE_DIR) + "/tests/db/fixtures/recommendation.sql");
        telok::adotaConvencoesDoServidor();
        conn = &dataaccess::Session::defaultSession().openConnection(db.connInfo("COMPRADOR1"));
        database.setHandle(conn->handle());
        // Dates typed as text in these tests, such as 20/01/2027, are read by this format.
        dataaccess::setShortDateFormat("dd/mm/yyyy");
        Query q("Data_Base");
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:e); END;");
        q.paramByName("e").setAsFloat(1);
        q.execSQL();
    }
    // The component is a fixture member and lives on after TearDown, so it gives up the handle
    // before the connection is closed.
    void TearDown() override {
        database.setHandle(0);
        dataaccess::Session::defaultSession().closeConnection(*conn);
    }
    // Finds the record index of a product code, or -1 when the list does not have it. figure and
    // set pass the index on unchecked, so they need a code that is in the current list. The index
    // is looked up each time because a new search rebuilds the rows.
    int row(const std::string& code) const {
        const Query& q = r.linhas();
        for (int i = 0; i < q.recordCount(); ++i)
            if (q.valueAt(i, q.fieldByName("CODIGO_PRODUTO").index()).asString() == code) return i;
        return -1;
    }
    double figure(const std::string& code, const char* field) const {
        const Query& q = r.linhas();
        return q.valueAt(row(code), q.fieldByName(field).index()).asFloat();
    }
    // Gives product codes instead of record indexes, in the order of marcadas(), so that
    // expectations stay readable.
    std::vector<std::string> ticked() const {
        std::vector<std::string> out;
        const Query& q = r.linhas();
        for (int i : r.marcadas())
            out.push_back(q.valueAt(i, q.fieldByName("CODIGO_PRODUTO").index()).asString());
        return out;
    }
    // Changes a cell as the buyer would in the grid and posts it, so no edit is left pending when
    // the next rule reads the row.
    void set(const std::string& code, const char* field, const Value& v) {
        Query& q = r.linhas();
        q.setValueAt(row(code), q.fieldByName(field).index(), v);
        q.post();
    }
    // Lists today's requisitions of origin 'C' as number:material:quantity, ordered by number.
    // string_agg over no rows gives null, which coalesce turns into an empty string. The cast
    // drops the time of day, and its schema prefix selects PostgreSQL's own date type whatever the
    // search path holds.
    std::string stored() const {
        return db.scalar(
            "select coalesce(string_agg(numero_solicitacao || ':' || codigo_material || ':' || "
            "quantidade, ',' order by numero_solicitacao), '') from telok_mat.solicitacao_compra "
            "where origem = 'C' and data::pg_catalog.date = current_date");
    }

    // The declaration order is the reverse of destruction: r goes before the database component
    // its queries use, and the test database goes last.
    testsupport::TestDatabase db;
    dataaccess::Connection* conn = nullptr;
    dataaccess::Database database{"Data_Base"};
    Recomendacao r;
};

TEST_F(RecommendationServiceTest, SearchSuggestCheckAndGenerate) {
    EXPECT_EQ(Recomendacao::almoxarifadoPadrao(), 1);
    EXPECT_EQ(Recomendacao::nomeDoAlmoxarifado(1), std::optional<std::string>("Almoxarifado Único"));
    EXPECT_EQ(Recomendacao::nomeDoAlmoxarifado(99), std::nullopt);
    // Before the first search there is no request to report; afterwards pedidoDaLista returns the
    // one that filled the list.
    EXPECT_FALSE(r.pedidoDaLista());

    // The request holds warehouse, months of sales and whether to list only products at their
    // minimum. With the last one set 4 rows come back, without it all 10.
    r.localiza({1, 1, true});
    EXPECT_EQ(r.linhas().recordCount(), 4) << "only products that reached their minimum";
    r.localiza({1, 1, false});
    ASSERT_EQ(r.linhas().recordCount(), 10);
    EXPECT_EQ(r.pedidoDaLista()->meses, 1);
    EXPECT_EQ(figure("P01", "QUANTIDADE_RECOMENDADA"), 25);
    EXPECT_EQ(r.sugestaoLiquidaDaLinha(row("P01")).asFloat(), 3) << "25 - 7 requested - 15 bought";
    EXPECT_FALSE(r.existemAlteracoes());

    // "Sugerir" over the rows shown only, then undone; a quantity changed since is kept.
    const int p10 = row("P10");
    // The predicate receives a record index and stands for the grid's filter: rows it rejects are
    // neither ticked nor changed. P10 is left out this way.
    auto soQueijos = [&](int i) { return i != p10; };
    // sugere works as a switch. The first call ticks the rows with a net suggestion and writes it
    // over the recommendation, so P01 goes from 25 to 3.
    ASSERT_TRUE(r.sugere(soQueijos));
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P01", "P02", "P09"}));
    EXPECT_EQ(figure("P01", "QUANTIDADE_RECOMENDADA"), 3);
    set("P02", "QUANTIDADE_RECOMENDADA", Value(12.0));
    // The second call undoes the first. P01 returns to 25, but P02 keeps the 12 entered in
    // between, because only quantities still equal to the suggestion are put back. True means that
    // something was done, in either direction.
    EXPECT_TRUE(r.sugere(soQueijos));
    EXPECT_FALSE(r.sugestaoAplicada());
    EXPECT_TRUE(ticked().empty());
    EXPECT_EQ(figure("P01", "QUANTIDADE_RECOMENDADA"), 25);
    EXPECT_EQ(figure("P02", "QUANTIDADE_RECOMENDADA"), 12);
    EXPECT_FALSE(r.sugere([](int) { return false; })) << "nothing to suggest";

    // Checks before any number is drawn: the first refused row and why.
    set("P01", "SELECIONADO", Value(1.0));
    set("P03", "SELECIONADO", Value(1.0));
    std::vector<dataaccess::DateTime> previsoes;
    // verifica returns the first refusal, with its record and reason, or nothing when all rows
    // pass. It also fills previsoes with the delivery dates that gera needs.
    auto recusa = r.verifica(r.marcadas(), previsoes);
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->record, row("P01"));
    EXPECT_EQ(recusa->motivo, QString::fromUtf8("Previsão de Entrega não informada!"));
    // Fills the date and the note into the ticked rows only. This clears the refusal of P01, so
    // the next check gets as far as P03, whose quantity is still missing.
    r.preencheMarcados(dataaccess::DateTime::fromYmdHms(2027, 1, 20), QString("urgente"), {});
    recusa = r.verifica(r.marcadas(), previsoes);
    ASSERT_TRUE(recusa) << "P03 recommends nothing";
    EXPECT_EQ(recusa->record, row("P03"));
    EXPECT_TRUE(recusa->motivo.startsWith(QString::fromUtf8("Não é possível gerar")));
    set("P03", "QUANTIDADE_RECOMENDADA", Value(2.5));
    // previsoes must come from a check that passed on the same rows, since gera takes both
    // together.
    ASSERT_FALSE(r.verifica(r.marcadas(), previsoes));
    EXPECT_TRUE(r.existemAlteracoes());

    // The numbers told are those stored, with the quantities of the rows.
    const std::vector<long long> numeros = r.gera(r.marcadas(), previsoes);
    ASSERT_EQ(numeros.size(), 2u);
    // P01 is stored with 25 and not 3, because the suggestion was undone before. P03 keeps its
    // decimal quantity of 2.5.
    EXPECT_EQ(stored(), std::to_string(numeros[0]) + ":1:25," + std::to_string(numeros[1]) + ":3:2.5");
    // distinct folds the two rows into one text, so a differing note or date on either would show
    // up as a second entry.
    EXPECT_EQ(
        db.scalar("select string_agg(distinct observacao || '@' || to_char(previsao_entrega, 'DD/MM/YYYY'), "
                  "',') from telok_mat.solicitacao_compra where data::pg_catalog.date = current_date"),
        "urgente@20/01/2027");
    EXPECT_EQ(Recomendacao::mensagemDeConclusao(numeros),
              QString::fromUtf8("Processamento Concluído!\n\n2 solicitações de compra geradas: nº ") +
                  Recomendacao::faixasDeNumeros(numeros) + ".");
    // Searched again: no ticks, the new requisitions counted.
    EXPECT_TRUE(ticked().empty());
    // The 7 requested before plus the 25 just generated.
    EXPECT_EQ(figure("P01", "QUANTIDADE_SOLICITADA"), 32);
}

TEST_F(RecommendationServiceTest, AFailedGenerationStoresNothingAndRaisesItsCause) {
    // The trigger refuses material 9 alone, which is P09, and lets other rows through, so the run
    // fails on one of its two requisitions.
    db.exec(
        "CREATE FUNCTION telok_mat.recusa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.codigo_material = 9 THEN RAISE EXCEPTION 'material bloqueado'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER recusa BEFORE INSERT ON telok_mat.solicitacao_compra FOR EACH ROW"
        " EXECUTE FUNCTION telok_mat.recusa()");
    r.localiza({1, 1, false});
    // The date is set as text, as typed in the grid; verifica turns it into a DateTime.
    for (const char* code : {"P01", "P09"}) {
        set(code, "SELECIONADO", Value(1.0));
        set(code, "PREVISAO_ENTREGA", Value("20/01/2027"));
    }
    std::vector<dataaccess::DateTime> previsoes;
    ASSERT_FALSE(r.verifica(r.marcadas(), previsoes));
    try {
        r.gera(r.marcadas(), previsoes);
        FAIL() << "the run went through";
    } catch (const dataaccess::DatabaseError& e) {
        // The server's message arrives with more text around it, so only the cause is searched
        // for.
        EXPECT_NE(std::string(e.what()).find("material bloqueado"), std::string::npos) << e.what();
    }
    // P01 would have passed the trigger by itself. That nothing is stored shows that the whole run
    // is one transaction.
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P01", "P09"})) << "the buyer's work stays";
}

// A search past the time limit is ended by the server and told in the buyer's words.
TEST_F(RecommendationServiceTest, ASearchPastTheTimeLimitEndsWithAClearMessage) {
    // A plain libpq connection outside the buyer's session, because a session never waits for its
    // own locks.
    PGconn* other = PQconnectdb(db.connInfo().c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    // ACCESS EXCLUSIVE blocks even plain reads of the table. The open transaction holds the lock
    // until the ROLLBACK below, so the search can only wait.
    PQclear(PQexec(other, "BEGIN; LOCK TABLE telok_mat.material IN ACCESS EXCLUSIVE MODE"));
    // The limit is in seconds; one keeps the test short.
    r.defineTempoLimite(1);
    try {
        r.localiza({1, 1, false});
        ADD_FAILURE() << "the search went through";
    } catch (const console::TempoEsgotado& e) {
        EXPECT_EQ(std::string(e.what()),
                  "A pesquisa do almoxarifado 1 passou do tempo limite de 1 segundo e foi "
                  "interrompida. Tente novamente mais tarde.");
    }
    // The lock must go before the second search below, which would otherwise run into the limit
    // again.
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);
    // The limit is the search's alone: the session's own statements keep the server's.
    Query q("Data_Base");
    // Asked on the same connection the search used. In PostgreSQL 0 means no limit, so the
    // search's own second did not stay behind.
    q.setSqlText("select current_setting('statement_timeout') T from dual");
    q.open();
    EXPECT_EQ(q.fieldByName("T").asString(), "0");
    // Searching again shows that the connection is still usable after the interrupted statement.
    r.localiza({1, 1, false});
    EXPECT_EQ(r.linhas().recordCount(), 10);
}

// Reads a workbook back with an independent reader: one line per row, cells separated by '|'.
QStringList readBack(const QString& path) {
    // The first line returned is the sheet names joined by commas. Each further line starts with
    // its sheet's title, empty cells become empty text, and separators at the end are cut, so
    // trailing empty cells cannot be seen.
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              "import sys,openpyxl\nb=openpyxl.load_workbook(sys.argv[1])\nprint(','.join(b.sheetnames))\n"
              "for s in b.worksheets:\n for row in s.iter_rows(values_only=True): print(s.title + '|' + "
              "'|'.join('' if v is None else str(v) for v in row).rstrip('|'))",
              path});
    py.waitForFinished(60000);
    // A script error, such as a workbook that cannot be opened, ends with a nonzero code, and
    // Python's own message is then shown.
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(RecommendationServiceTest, ExportOfTheDesignedGridWithItsParameters) {
    r.localiza({1, 3, false});
    QTemporaryDir dir;
    r.exporta(dir.filePath("linhas.xlsx"), console::Agrupamento::Linha);
    const QStringList lines = readBack(dir.filePath("linhas.xlsx"));
    // Stops here if the workbook is too short, since the lines below are read by index.
    ASSERT_GT(lines.size(), 14);
    EXPECT_EQ(lines[0], QString::fromUtf8("Plan1,Parâmetros"));
    // A band's title stands in its first column with empty cells after it: Produto and three empty
    // ones make four columns.
    EXPECT_EQ(lines[1],
              QString::fromUtf8("Plan1|Produto||||Info|||Estoque|||Compras||Vendas|||||Solicitação"));
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("Plan1|...|Código|Descrição|Unid|Mínimo")))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Plan1|Linha : Linha Tradicional");
    // The separators around the code make sure that a whole cell matches, not part of a longer
    // text.
    const QStringList p01 = lines.filter("|P01|");
    ASSERT_EQ(p01.size(), 1);
    EXPECT_TRUE(
        p01[0].startsWith(QString::fromUtf8("Plan1|Não|P01|Queijo Minas Frescal|KG|10|30|20|5|5|4.5|7|15|")))
        << p01[0].toStdString();
    EXPECT_TRUE(p01[0].endsWith(QString::fromUtf8("|Estoque menor ou igual ao mínimo")))
        << p01[0].toStdString();
    EXPECT_EQ(lines.filter(QString::fromUtf8("Plan1|Total - Linha : Linha Tradicional|")).size(), 1);
    // The second sheet records what the list was made with: the grouping, the warehouse with its
    // name, and the 3 months passed to localiza.
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Parâmetros|Agrupamento|Linha de Produto")));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Parâmetros|Almoxarifado|1|Almoxarifado Único")));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Parâmetros|Média dos Últimos (Meses)|3")));

    // Another extension is refused and leaves no file.
    EXPECT_THROW(r.exporta(dir.filePath("linhas.csv"), console::Agrupamento::Linha), grid::xl::ExportError);
    EXPECT_FALSE(QFile::exists(dir.filePath("linhas.csv")));
}

} // namespace
