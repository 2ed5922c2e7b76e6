// The data-access layer against the real server: handles and sessions, queries, parameters,
// fields, cached updates, transactions and errors.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <optional>
#include <set>
#include <typeinfo>

#include "dataaccess/query.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"

using namespace dataaccess;

namespace {

// The conventions of the module's database side, as the module gives them to its session.
const ServerConventions kConvencoes{"__em_linha", "telok.set_role_identified",
                                    "telok.oculta_parametros_no_log", "telok.restaura_parametros_no_log"};

// Fixture for the tests that need a server. GoogleTest builds a new object for each test, and the
// plain CREATE TABLE in SetUp relies on db offering a database where telok.t_item does not exist
// yet. The three rows are chosen for their gaps: row 1 is complete, row 2 has no date, and row 3
// has neither text nor date. Many expected values below depend on exactly these rows.
class DataAccessTest : public ::testing::Test {
  protected:
    // The conventions go into the default session before a connection is adopted into it, so they
    // are in place for whatever the layer does with that connection. The table is created through
    // db, not through the layer under test.
    void SetUp() override {
        Session::defaultSession().conventions = kConvencoes;
        adopted.emplace(db.connInfo());
        db.exec(
            "CREATE TABLE telok.t_item(n numeric PRIMARY KEY, t varchar(20), d date);"
            "INSERT INTO telok.t_item VALUES (1, 'um', '2024-03-05'), (2, 'dois', NULL), (3, NULL, NULL)");
    }
    // TearDown runs before the fixture's members are destroyed, so the adopted connection is let
    // go while db still exists. Queries are locals of the test bodies and are already gone by
    // then.
    void TearDown() override { adopted.reset(); }
    // Returns a closed query that the caller owns. The text is set but nothing is sent, so a test
    // can still bind parameters, set handlers or attach an update object before open or execSQL.
    // The default alias is the one the adopted database is found under, without regard to case.
    std::unique_ptr<Query> query(const std::string& sql, const std::string& alias = "Data_Base") {
        auto q = std::make_unique<Query>(alias);
        q->setSqlText(sql);
        return q;
    }

    // Keep db declared before adopted: members are destroyed in reverse order, so the connection
    // goes first even if TearDown did not reset it.
    testsupport::TestDatabase db;
    std::optional<testsupport::AdoptedConnection> adopted;
};

// Display formats round half away from zero on the decimal form, as spreadsheets show numbers,
// so a grid, its footers and an exported file show the same figures.
TEST(DisplayFormats, RoundHalfAwayFromZeroAsSpreadsheetsDo) {
    // The cases separate decimal rounding from its neighbours. 472.5 would become 472 if ties went
    // to the even digit. 1.005 and 2.675 are stored as doubles slightly below their decimal form,
    // so rounding the binary value would give 1,00 and 2,67. 999.995 carries into a new thousands
    // group, -0.004 must lose its minus sign when it rounds to zero, and text before the number
    // pattern is copied as it is.
    struct Case {
        double v;
        const char* format;
        const char* shown;
    } cases[] = {
        {472.5, ",0", "473"},
        {473.5, ",0", "474"},
        {-2.5, "0", "-3"},
        {1.005, ",0.00", "1,01"},
        {0.125, "0.00", "0,13"},
        {2.675, "0.00", "2,68"},
        {999.995, ",0.00", "1.000,00"},
        {-0.004, "0.00", "0,00"},
        {0.0, ",0.00", "0,00"},
        {1234567.891, ",0.00", "1.234.567,89"},
        {0.5, "0", "1"},
        {0.49999, "0", "0"},
        {1e-20, "0.00", "0,00"},
        {123456789012.5, ",0", "123.456.789.013"},
        {12.5, "Total:,0", "Total:13"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.v, c.format), c.shown) << c.v << " " << c.format;
}

// One rule shows a value under a format wherever it appears (field, grid, report, export).
TEST(DisplayFormats, ValuesUnderAFormatOfTheirKindOnly) {
    // Two values on the same day, one with a time and one at midnight: under an empty format the
    // first shows its time and the second shows the date alone.
    const Value noon(DateTime::fromYmdHms(2026, 12, 22, 12));
    const Value day(DateTime::fromYmdHms(2026, 12, 22));
    // A format applies only to its own kind of value: a date pattern over 2.5 is ignored and gives
    // 2,5, and a number pattern over a date or a text is ignored too. The dates member then
    // decides what a date without a usable format looks like: with ShortDate, noon under ",0"
    // loses its time, while with Own an empty format keeps it. Date patterns are accepted in
    // either case, and null shows as empty text.
    struct Case {
        Value v;
        const char* format;
        DateDefault dates;
        const char* shown;
    } cases[] = {
        {Value(), ",0.00", DateDefault::Own, ""},
        {Value(2469.0), ",0.00", DateDefault::Own, "2.469,00"},
        {Value(std::int64_t{2469}), ",0", DateDefault::Own, "2.469"},
        {Value(2.5), "", DateDefault::Own, "2,5"},
        {Value(2.5), "DD/MM/YYYY", DateDefault::Own, "2,5"},
        {noon, "DD/MM/YYYY", DateDefault::Own, "22/12/2026"},
        {noon, "dd/mm/yy", DateDefault::ShortDate, "22/12/26"},
        {noon, "", DateDefault::Own, "22/12/2026 12:00:00"},
        {noon, ",0", DateDefault::ShortDate, "22/12/2026"},
        {day, "", DateDefault::Own, "22/12/2026"},
        {Value(std::string("ABC")), ",0", DateDefault::Own, "ABC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.v, c.format, c.dates), c.shown) << c.v.asString() << " under " << c.format;
}

// Grouping, summaries, lookups and ticks compare values by one rule.
TEST(ValueComparison, NumbersByValueNullsFirstTextsByText) {
    // Ordering and equality are separate expectations because they can disagree: the text "1,0"
    // sorts after the number 1 and yet counts as the same value. Integer, boolean and floating
    // values are compared as numbers, so true equals 1.0, and null equals null.
    struct Case {
        Value a, b;
        int order;
        bool same;
    } cases[] = {
        {Value(), Value(), 0, true},
        {Value(), Value(1.0), -1, false},
        {Value(std::int64_t{2}), Value(2.0), 0, true},
        {Value(true), Value(1.0), 0, true},
        {Value(10.0), Value(9.0), 1, false},
        {Value(std::string("1,0")), Value(1.0), 1, true}, // orders by text, looks up by number
        {Value(std::string("abc")), Value(std::string("abd")), -1, false},
        {Value(std::string("x")), Value(1.0), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.asString() + " vs " + c.b.asString());
        // Only the sign of compareValues matters here, so the two comparisons fold any positive
        // result to 1 and any negative one to -1 before it is matched with the expected order.
        EXPECT_EQ((compareValues(c.a, c.b) > 0) - (compareValues(c.a, c.b) < 0), c.order);
        EXPECT_EQ(sameValue(c.a, c.b), c.same);
    }
}

TEST_F(DataAccessTest, AliasesIgnoreCaseAndHandlesStayInTheirSession) {
    EXPECT_EQ(Session::defaultSession().findDatabase("data_base"), &adopted->database());
    auto q = query("select count(*) n from telok.t_item", "DATA_BASE");
    // The query names the database in upper case and is served by the adopted connection, so the
    // alias lookup on opening ignores case as findDatabase does.
    q->open();
    EXPECT_EQ(q->fieldByName("N").asInteger(), 3);

    // Parameters change only while detached.
    EXPECT_THROW(adopted->database().setParamsText("A=1\n"), DatabaseError);

    Session other("Outra");
    Connection& foreign = other.openConnection(db.connInfo());
    // A try block instead of EXPECT_THROW, because the message is checked too: it must mention the
    // session, which tells this refusal from any other DatabaseError.
    try {
        adopted->database().setHandle(foreign.handle());
        FAIL() << "a handle of another session was adopted";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("sessão"), std::string::npos) << e.what();
    }

    // Detaching closes the datasets but leaves the adopted connection open.
    adopted->database().setHandle(0);
    EXPECT_FALSE(q->active());
    EXPECT_NO_THROW(adopted->connection().execPlain("SELECT 1"));
    // Accepted now because the handle was released above. The text mixes both line endings on
    // purpose: each must end an entry without leaving a stray carriage return, and the final
    // newline must not add a third, empty entry.
    adopted->database().setParamsText("SERVER NAME=x\r\nLANGUAGE=3\n");
    EXPECT_EQ(adopted->database().paramValue("language"), "3");
    EXPECT_EQ(adopted->database().params().size(), 2u);
    // The same handle can be adopted again, and the query closed by the detach reopens with its
    // text intact. The record count is 1 because count(*) yields a single row.
    adopted->database().setHandle(adopted->connection().handle());
    q->open();
    EXPECT_EQ(q->recordCount(), 1);
}

TEST_F(DataAccessTest, StandAloneLoginFromParametersRunsAfterConnect) {
    adopted->database().setHandle(0);
    // With the adopted handle released, these NAME=value entries are all the database has to log
    // in with. They can be set only while it is detached.
    adopted->database().setParams({"SERVER NAME=" + db.connInfo(), "USER NAME=COMPRADOR1", "PASSWORD="});
    int calls = 0;
    // The handler runs queries on the very database that is connecting, found again by its name.
    // The connection must already count as open at that point, or the inner query would start
    // another login; the count of one call checks this.
    adopted->database().afterConnect = [&](Database& d) {
        ++calls;
        Query q(d.databaseName());
        // The buyer's login has no rights of its own until it enables the role.
        q.setSqlText("SET ROLE TELOK_USER IDENTIFIED BY :SENHA");
        q.paramByName("SENHA").setAsString(TELOK_TEST_ROLE_PASSWORD);
        q.execSQL();
        // The same query object takes a second statement: setting the text replaces the
        // parameters, so SENHA is gone and empresa is the one to bind.
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
        q.paramByName("empresa").setAsFloat(2);
        q.execSQL();
    };
    // Nothing connects explicitly: opening this query triggers the login and afterConnect with it.
    // The values selected are those the handler set up, so the handler must finish before the
    // query's own statement runs.
    auto q = query("select user \"USER\", TELOK.PKG_TELOK.Get_Empresa EMPRESA from dual");
    q->open();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(q->fieldByName("USER").asString(), "COMPRADOR1");
    EXPECT_EQ(q->fieldByName("EMPRESA").asInteger(), 2);

    // The session's national-language settings keep the time of dates readable.
    Query nls("Data_Base");
    nls.setSqlText("BEGIN TELOK.SET_NLS_PARAMETERS; END;");
    nls.execSQL();
    nls.setSqlText("select to_date('05/03/2024 13:45:10', 'DD/MM/YYYY HH24:MI:SS') D from dual");
    nls.open();
    EXPECT_EQ(nls.fieldByName("D").asDateTime(), DateTime::fromYmdHms(2024, 3, 5, 13, 45, 10));
    // The login made a connection of its own and did not fall back on the adopted one, which is
    // still open beside it.
    EXPECT_NE(adopted->database().handle(), adopted->connection().handle());
    adopted->database().close();
    EXPECT_FALSE(adopted->database().connected());
}

TEST_F(DataAccessTest, ParametersBindOncePerNameWithTheirTypes) {
    // Five parameters are expected: A, B, C, S and N. :A and :a are one name and take one value,
    // while :X inside the quoted text and :Y inside the comment are not parameters and must reach
    // the server untouched.
    auto q = query("select :A + :a SOMA, :B || 'x' TEXTO, :C + 1 DIA, nvl(:S, 'nulo') VAZIO,\n"
                   "       nvl(:N, -1) NULO, ':X dentro de texto' LITERAL /* :Y */ from dual");
    ASSERT_EQ(q->params().size(), 5u);
    q->paramByName("a").setAsFloat(2.5);
    q->paramByName("B").setAsString("Açúcar");
    q->paramByName("C").setAsDateTime(DateTime::fromYmdHms(2024, 2, 28, 10, 30));
    q->paramByName("S").setAsString("");
    // A null still carries a type, so the server can resolve nvl(:N, -1) as a number and return
    // -1.
    q->paramByName("N").clear(DataType::Float);
    q->open();
    EXPECT_DOUBLE_EQ(q->fieldByName("soma").asFloat(), 5.0);
    EXPECT_EQ(q->fieldByName("TEXTO").asString(), "Açúcarx");
    // One day is added to 28 February of a leap year, giving the 29th with 10:30 kept, so the
    // parameter must travel with its time and the arithmetic must count in days.
    EXPECT_EQ(q->fieldByName("DIA").asDateTime(), DateTime::fromYmdHms(2024, 2, 29, 10, 30));
    EXPECT_EQ(q->fieldByName("VAZIO").asString(), "nulo") << "an empty text is NULL";
    EXPECT_DOUBLE_EQ(q->fieldByName("NULO").asFloat(), -1);
    EXPECT_EQ(q->fieldByName("LITERAL").asString(), ":X dentro de texto");
}

// The ERP's keys are bigint: a whole number goes to the server as bigint (a numeric value against a
// bigint column is compared as numeric, which the column's index cannot serve), a fraction as
// numeric, and a bigint comes back exact, past the 2^53 a double holds.
TEST_F(DataAccessTest, WholeNumbersTravelAsBigintAndComeBackExact) {
    db.exec("CREATE TABLE telok.t_chave(k bigint PRIMARY KEY, q numeric);"
            "INSERT INTO telok.t_chave VALUES (9007199254740993, 1.5), (7, 2)");
    // pg_typeof makes the server itself report the type each parameter arrived with, so the checks
    // do not rest on what the layer believes it sent.
    auto q = query("select pg_typeof(:W)::text TW, pg_typeof(:F)::text TF, pg_typeof(:I)::text TI,\n"
                   "       pg_typeof(:N)::text TN, pg_typeof(:X)::text TX from dual");
    q->paramByName("W").setAsFloat(12);
    q->paramByName("F").setAsFloat(12.5);
    // This is 2^53 + 1, the first positive whole number that a double cannot hold. Any detour
    // through floating point would turn it into 9007199254740992.
    q->paramByName("I").setAsInteger(9007199254740993);
    q->paramByName("N").clear(DataType::Float);
    q->paramByName("X").setAsFloat(1e300);
    q->open();
    EXPECT_EQ(q->fieldByName("TW").asString(), "bigint");
    EXPECT_EQ(q->fieldByName("TF").asString(), "numeric");
    EXPECT_EQ(q->fieldByName("TI").asString(), "bigint");
    EXPECT_EQ(q->fieldByName("TN").asString(), "numeric");
    EXPECT_EQ(q->fieldByName("TX").asString(), "numeric")
        << "a whole number past 2^53 is not exact as bigint";

    // The statement changes the key it searches by, so it needs both values: :K is the new one and
    // :OLD_K the one read from the server.
    UpdateSQL upd;
    upd.setModifySQL("update telok.t_chave set k = :K where k = :OLD_K");
    auto k = query("select k, q from telok.t_chave where k = :K or q = :Q order by k");
    k->cachedUpdates = true;
    k->updateObject = &upd;
    k->paramByName("K").setAsInteger(9007199254740993);
    k->paramByName("Q").setAsFloat(2);
    k->open();
    ASSERT_EQ(k->recordCount(), 2);
    EXPECT_EQ(k->fieldByName("K").dataType(), DataType::Integer);
    EXPECT_EQ(k->fieldByName("K").asInteger(), 7);
    EXPECT_TRUE(k->locate("K", Value(std::int64_t{9007199254740993})));
    EXPECT_EQ(k->fieldByName("K").asInteger(), 9007199254740993);

    // A key column takes whole numbers only: a fraction would name another row.
    k->fieldByName("K").setValue(Value(8.0));
    EXPECT_EQ(k->fieldByName("K").value(), Value(std::int64_t{8}));
    // The refused value must leave the cell as it was: the field still holds 8 afterwards, and
    // that is what gets posted and applied.
    EXPECT_THROW(k->fieldByName("K").setValue(Value(8.5)), ConversionError);
    EXPECT_EQ(k->fieldByName("K").asInteger(), 8);
    k->post();
    k->applyUpdates();
    // The large key became 8 and the row with 7 was left alone. For this :OLD_K had to go back to
    // the server exact; rounded to ...992 it would have matched no row.
    EXPECT_EQ(db.scalar("SELECT string_agg(k::text, ' ' ORDER BY k) FROM telok.t_chave"), "7 8");
}

TEST_F(DataAccessTest, NamesNavigationLocateAndFormats) {
    // Field names follow the folding the SQL was written for: unquoted n becomes N, while the
    // quoted name "Texto" keeps its case. Lookups through fieldByName ignore case either way.
    auto q = query("select n, t \"Texto\", d \"DATA\", n * 1234.5 valor from telok.t_item order by n");
    q->open();
    ASSERT_EQ(q->fieldCount(), 4);
    EXPECT_EQ(q->field(0).fieldName(), "N");
    EXPECT_EQ(q->field(1).fieldName(), "Texto");
    EXPECT_EQ(q->field(2).fieldName(), "DATA") << "a quoted all-upper name matches the folded one";
    EXPECT_EQ(q->field(2).dataType(), DataType::DateTime);
    // No first() is needed before reading: open leaves the cursor on the first row, here the one
    // dated 5 March 2024.
    EXPECT_EQ(q->fieldByName("DATA").asDateTime().formatShort(), "05/03/2024");

    int seen = 0;
    for (q->first(); !q->eof(); q->next()) ++seen;
    EXPECT_EQ(seen, 3);
    // A successful locate moves the cursor, and the checks that follow read row 2: its text, its
    // missing date, and 2 * 1234.5 = 2469 for VALOR. A search without a match returns false
    // instead of throwing.
    EXPECT_TRUE(q->locate("n", 2.0));
    EXPECT_EQ(q->fieldByName("texto").asString(), "dois");
    EXPECT_TRUE(q->fieldByName("DATA").isNull());
    q->fieldByName("VALOR").displayFormat = ",0.00";
    EXPECT_EQ(q->fieldByName("VALOR").displayText(), "2.469,00");
    EXPECT_FALSE(q->locate("N", 9.0));
    EXPECT_THROW(q->fieldByName("NAO_EXISTE"), DatabaseError);
}

TEST_F(DataAccessTest, CachedUpdatesGoThroughTheUpdateObject) {
    UpdateSQL upd;
    // Plain names bind the row's current values and the OLD_ prefix binds the values last known to
    // the server. That is why a row whose key was edited can still be found.
    upd.setModifySQL("update telok.t_item set n = :N, t = :T where n = :OLD_N");
    upd.setInsertSQL("insert into telok.t_item (n, t, d) values (:N, :T, :D)");
    // Written without FROM, which PostgreSQL itself does not accept, so the layer has to translate
    // the statements of an update object as it does those of a query.
    upd.setDeleteSQL("delete telok.t_item where n = :OLD_N");
    auto q = query("select n, t, d from telok.t_item order by n");
    q->cachedUpdates = true;
    q->updateObject = &upd;
    std::vector<std::string> events;
    q->beforePost = [&](Query&) { events.push_back("beforePost"); };
    q->afterPost = [&](Query&) { events.push_back("afterPost"); };
    q->afterInsert = [&](Query&) { events.push_back("afterInsert"); };
    q->open();

    // One change of each kind is queued: row 1 gets the key 10 and a new text, row 2 is deleted,
    // and a row 4 is inserted. Row 3 stays untouched as a control.
    q->first();
    q->edit();
    q->fieldByName("N").setAsFloat(10);
    q->fieldByName("T").setAsString("dez");
    q->post();
    q->next();
    q->deleteRecord();
    q->insert();
    q->fieldByName("N").setAsFloat(4);
    q->fieldByName("T").setAsString("quatro");
    q->fieldByName("D").setAsDateTime(DateTime::fromYmdHms(2025, 1, 31));
    q->post();
    // afterInsert fires from insert(), before the new row's fields are filled and so before its
    // beforePost. An edit raises only the two post events, and deleting raises none of the three.
    EXPECT_EQ(events, (std::vector<std::string>{"beforePost", "afterPost", "afterInsert", "beforePost",
                                                "afterPost"}));
    EXPECT_EQ(db.column("select n || ':' || coalesce(t, '-') from telok.t_item order by n"),
              (std::vector<std::string>{"1:um", "2:dois", "3:-"}))
        << "nothing reaches the server before applyUpdates";
    q->applyUpdates();
    EXPECT_FALSE(q->updatesPending());
    // The row now numbered 10 keeps its date because the update statement sets only n and t. The
    // numbering is numeric, so 10 sorts after 4.
    EXPECT_EQ(
        db.column("select n || ':' || coalesce(t, '-') || ':' || coalesce(to_char(d, 'DD/MM/YYYY'), '-') "
                  "from telok.t_item order by n"),
        (std::vector<std::string>{"3:-:-", "4:quatro:31/01/2025", "10:dez:05/03/2024"}));

    // Applied values are the old ones of the next change; cancelling the updates brings them back.
    ASSERT_TRUE(q->locate("N", Value(10.0)));
    q->fieldByName("T").setAsString("dez!");
    q->post();
    EXPECT_EQ(q->fieldByName("T").oldValue().asString(), "dez");
    q->cancelUpdates();
    ASSERT_TRUE(q->locate("N", Value(10.0)));
    EXPECT_EQ(q->fieldByName("T").asString(), "dez");
    // Neither edit() nor post() is called: writing the field starts the edit, and applyUpdates has
    // to post it before sending. :OLD_N must be 10, the value applied earlier, and not the 1 first
    // read, or the row would not be found.
    q->fieldByName("N").setAsFloat(11);
    q->applyUpdates();
    EXPECT_EQ(db.scalar("select string_agg(n::text, ',' order by n) from telok.t_item"), "3,4,11");
}

// Cancel undoes only the edit under way; the values as read stay what the server gave, across
// several edits of the row, a value written back, a deleted row and cancelUpdates.
TEST_F(DataAccessTest, CancelAndValuesAsReadAcrossEdits) {
    // An update object without statements is enough to make a cached result editable, so these
    // tests work on the rows in memory alone.
    UpdateSQL none;
    auto q = query("select n, t from telok.t_item order by n");
    q->cachedUpdates = true;
    q->updateObject = &none;
    q->open();
    q->first();
    q->fieldByName("T").setAsString("primeira");
    q->post();
    // A second edit of a row that was already posted once. The three writes, two of them to the
    // same cell, are undone together by cancel, which returns to the posted "primeira" and not to
    // the "um" that was read.
    q->fieldByName("T").setAsString("segunda");
    q->fieldByName("N").setAsFloat(7);
    q->fieldByName("T").setAsString("terceira");
    q->cancel();
    EXPECT_EQ(q->fieldByName("T").asString(), "primeira");
    EXPECT_EQ(q->fieldByName("N").asFloat(), 1);
    EXPECT_EQ(q->fieldByName("T").oldValue().asString(), "um");
    EXPECT_EQ(q->fieldByName("N").oldValue().asFloat(), 1);
    // The row still counts as modified after the cancel, because the earlier posted change stands.
    EXPECT_EQ(q->updateStatus(), UpdateStatus::Modified);

    // A cell written back to what was read leaves the row unmodified.
    q->next();
    // Both writes belong to one edit. The status compares the final value with the one read, so
    // passing through another value does not mark the row.
    q->fieldByName("T").setAsString("outro");
    q->fieldByName("T").setAsString("dois");
    q->post();
    EXPECT_EQ(q->updateStatus(), UpdateStatus::Unmodified);

    // An inserted row has no values as read.
    q->insert();
    q->fieldByName("T").setAsString("nova");
    q->post();
    EXPECT_TRUE(q->fieldByName("T").oldValue().isNull());

    // A row changed and then deleted comes back as read.
    q->last();
    q->fieldByName("T").setAsString("apagada");
    q->post();
    q->deleteRecord();
    // The cursor was on a deleted row and an inserted one is still queued. Cancelling must restore
    // the first and remove the second, which brings the count back to 3.
    q->cancelUpdates();
    EXPECT_EQ(q->recordCount(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(q->valueAt(r, 1), q->oldValueAt(r, 1)) << r;
    EXPECT_EQ(q->valueAt(0, 1).asString(), "um");
    EXPECT_TRUE(q->valueAt(2, 1).isNull());

    // Reopened, the rows are read afresh (into the memory of the last ones): no edit, insert or
    // value as read survives, whatever the new statement's rows and columns.
    q->first();
    q->fieldByName("T").setAsString("pendente");
    q->post();
    q->insert();
    q->post();
    q->close();
    q->open();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_EQ(q->valueAt(0, 1).asString(), "um");
    EXPECT_EQ(q->oldValueAt(0, 1).asString(), "um");
    q->close();
    q->setSqlText("select t from telok.t_item where n > 1 order by n");
    q->open();
    ASSERT_EQ(q->recordCount(), 2);
    EXPECT_EQ(q->valueAt(0, 0).asString(), "dois");
    EXPECT_TRUE(q->valueAt(1, 0).isNull());
    // The new statement has a single column, so index 1 must be refused even though the previous
    // rows had a second column there.
    EXPECT_THROW(q->valueAt(0, 1), std::out_of_range);
}

TEST_F(DataAccessTest, UpdateObjectWithoutStatementsKeepsEditsInMemory) {
    UpdateSQL none;
    auto q = query("select n, t from telok.t_item order by n");
    q->cachedUpdates = true;
    q->updateObject = &none;
    q->open();
    // Writes by row and column index without moving the cursor there first: row 2 is the record
    // with n = 3, column 1 its text.
    q->setValueAt(2, 1, Value("editado"));
    q->post();
    // With no statement to run, applying succeeds and keeps the edit in the dataset, while the
    // server's row still has its null.
    q->applyUpdates();
    EXPECT_EQ(q->valueAt(2, 1).asString(), "editado");
    EXPECT_EQ(db.scalar("select coalesce(t, 'nulo') from telok.t_item where n = 3"), "nulo");
    q->close();
    q->open();
    EXPECT_TRUE(q->valueAt(2, 1).isNull()) << "reopening discards the edits";

    // A before-post handler that cancels leaves the stored values.
    q->beforePost = [](Query& self) { self.cancel(); };
    // The handler's cancel ends the edit from inside post, so post must notice that nothing is
    // left to store and return normally, with the dataset back in Browse.
    q->first();
    q->fieldByName("T").setAsString("nunca");
    q->post();
    EXPECT_EQ(q->state(), DatasetState::Browse);
    EXPECT_EQ(q->fieldByName("T").asString(), "um");

    // A plain query result is read-only.
    auto ro = query("select n from telok.t_item");
    // Neither cachedUpdates nor an update object is set here, and edit() throws at once instead of
    // failing later on post.
    ro->open();
    EXPECT_THROW(ro->edit(), DatabaseError);
}

TEST_F(DataAccessTest, AutocommitOutsideTransactionsAndRollbackInside) {
    // One query object serves every insert of this test: rebinding :N and calling execSQL again is
    // enough, with no new text or close between runs.
    auto ins = query("insert into telok.t_item (n, t) values (:N, 'x')");
    ins->paramByName("N").setAsFloat(20);
    ins->execSQL();
    EXPECT_EQ(ins->rowsAffected(), 1);
    EXPECT_EQ(db.scalar("select count(*) from telok.t_item where n = 20"), "1")
        << "visible to another connection at once";

    auto seq = query("SELECT TELOK_MAT.SQ_SOLICITACAO_COMPRA.NEXTVAL SEQUENCIAL FROM DUAL");
    adopted->database().startTransaction();
    EXPECT_TRUE(adopted->database().inTransaction());
    ins->paramByName("N").setAsFloat(21);
    ins->execSQL();
    ins->paramByName("N").setAsFloat(22);
    ins->execSQL();
    seq->open();
    // The number is copied out before the query is closed, because the sequence is read again
    // after the rollback and compared with it.
    const double drawn = seq->fieldByName("SEQUENCIAL").asFloat();
    seq->close();
    // db looks from its own connection, so the rows are invisible while the transaction is open.
    // The same count after the rollback shows that they were never stored.
    EXPECT_EQ(db.scalar("select count(*) from telok.t_item where n in (21, 22)"), "0");
    adopted->database().rollback();
    EXPECT_EQ(db.scalar("select count(*) from telok.t_item where n in (21, 22)"), "0");
    seq->open();
    EXPECT_GT(seq->fieldByName("SEQUENCIAL").asFloat(), drawn) << "sequence numbers are never reused";

    adopted->database().startTransaction();
    ins->paramByName("N").setAsFloat(23);
    ins->execSQL();
    adopted->database().commit();
    EXPECT_EQ(db.scalar("select count(*) from telok.t_item where n = 23"), "1");
}

// A query's own settings hold for its statements alone, in a transaction of their own or in the
// caller's, which then goes on with the values it had.
TEST_F(DataAccessTest, LocalSettingsOnlyAroundTheQuerysStatements) {
    // Reads the value through a new query without settings of its own but on the same connection,
    // so it sees whatever the other query left behind.
    auto setting = [&] {
        auto q = query("SELECT current_setting('join_collapse_limit') V FROM DUAL");
        q->open();
        return q->fieldByName("V").asString();
    };
    const std::string before = setting();
    auto own =
        query("SELECT current_setting('join_collapse_limit') V, current_setting('geqo_effort') G FROM DUAL");
    own->localSettings = {{"join_collapse_limit", "3"}, {"geqo_effort", "1"}};
    for (bool inTransaction : {false, true}) {
        if (inTransaction) adopted->database().startTransaction();
        // The query must be closed for open to run the statement again; on the first pass it is
        // not open yet, and close accepts that.
        own->close();
        own->open();
        EXPECT_EQ(own->fieldByName("V").asString(), "3");
        EXPECT_EQ(own->fieldByName("G").asString(), "1");
        // In the second pass this check runs with the caller's transaction still open. A
        // PostgreSQL setting made with SET LOCAL would last until that transaction ends, so the
        // layer has to put the old values back itself.
        EXPECT_EQ(setting(), before) << "in a transaction: " << inTransaction;
        if (inTransaction) adopted->database().commit();
    }
}

// Statements whose plan cannot depend on the values are planned once per connection; the others
// with their values on every run; an empty-record query reaches the server only once.
TEST_F(DataAccessTest, PlansAndRoundTripsFollowWhatTheValuesCanChange) {
    auto ins = query("insert into telok.t_item (n, t) values (:N, 'x')");
    auto sel = query("select t from telok.t_item where n = :N");
    auto empty = query("select i.* from telok.t_item i where 1 = 2");
    // Seven runs, because PostgreSQL by default plans a prepared statement with its values for the
    // first five and only then considers a generic plan. Fewer runs would not tell much about
    // which plans are kept.
    for (int i = 0; i < 7; ++i) {
        ins->paramByName("N").setAsFloat(100 + i);
        ins->execSQL();
        sel->paramByName("N").setAsFloat(100 + i);
        sel->open();
        EXPECT_EQ(sel->fieldByName("T").asString(), "x");
        sel->close();
        empty->close();
        empty->open();
        ASSERT_EQ(empty->fieldCount(), 3);
        EXPECT_EQ(empty->field(2).fieldName(), "D");
        EXPECT_EQ(empty->field(2).dataType(), DataType::DateTime);
        EXPECT_TRUE(empty->isEmpty());
    }
    // The empty record still takes an insert with the types of its columns.
    empty->cachedUpdates = true;
    empty->insert();
    empty->fieldByName("N").setAsFloat(200);
    empty->fieldByName("D").setAsDateTime(DateTime::parseShort("05/03/2024").value());
    empty->post();
    EXPECT_EQ(empty->fieldByName("D").value().type(), DataType::DateTime);

    // pg_prepared_statements lists only the statements of the session that asks. This query shares
    // the adopted connection with the three above, which is why it can see theirs.
    auto stats = query("select statement, generic_plans + custom_plans runs, generic_plans generic "
                       "from pg_prepared_statements");
    stats->open();
    // Scans the open result from the start on each call and stops at the first statement
    // containing the fragment. The two outputs are written only on a match, so callers must check
    // the result before using them.
    auto runsOf = [&](const std::string& fragment, double& runs, double& generic) {
        for (stats->first(); !stats->eof(); stats->next()) {
            if (stats->fieldByName("STATEMENT").asString().find(fragment) == std::string::npos) continue;
            runs = stats->fieldByName("RUNS").asFloat();
            generic = stats->fieldByName("GENERIC").asFloat();
            return true;
        }
        return false;
    };
    double runs = 0, generic = 0;
    ASSERT_TRUE(runsOf("insert into telok.t_item", runs, generic));
    EXPECT_EQ(runs, 7);
    EXPECT_GT(generic, 0) << "an insert of values keeps one plan";
    // The select ran seven times as well, yet no prepared statement with its condition remains on
    // the connection.
    EXPECT_FALSE(runsOf("where n = $1", runs, generic))
        << "a query with values in its condition is planned for them";
    ASSERT_TRUE(runsOf("where 1 = 2", runs, generic));
    // Opened seven times but run once: the later openings must supply the columns, their types and
    // the empty result from what the first one learned.
    EXPECT_EQ(runs, 1);
}

// A function's row form is used only where a call of it means the same as the subquery.
TEST_F(DataAccessTest, RowFormsOnlyWhereTheyMeanTheSameAsTheCall) {
    // telok.dobro is the pair that qualifies: both functions are STABLE and take the same argument
    // by name and type, and the partner returns rows. Its row form deliberately leaves out 3, so a
    // result can tell which of the two ran.
    db.exec(R"SQL(
CREATE FUNCTION telok.dobro(a numeric) RETURNS numeric LANGUAGE sql STABLE AS 'SELECT a * 2';
CREATE FUNCTION telok.dobro__em_linha(a numeric) RETURNS TABLE (v numeric) LANGUAGE sql STABLE
  AS 'SELECT a * 2 WHERE a <> 3';
CREATE FUNCTION telok.tipo(a numeric) RETURNS numeric LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION telok.tipo__em_linha(a text) RETURNS SETOF numeric LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION telok.nome(a numeric) RETURNS numeric LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION telok.nome__em_linha(b numeric) RETURNS SETOF numeric LANGUAGE sql AS 'SELECT b';
CREATE FUNCTION telok.volatil(a numeric) RETURNS numeric LANGUAGE sql VOLATILE AS 'SELECT a';
CREATE FUNCTION telok.volatil__em_linha(a numeric) RETURNS SETOF numeric LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION telok.sobrecarga(a numeric) RETURNS numeric LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION telok.sobrecarga(a text) RETURNS numeric LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION telok.sobrecarga__em_linha(a numeric) RETURNS SETOF numeric LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION telok.escalar(a numeric) RETURNS numeric LANGUAGE sql AS 'SELECT a';
CREATE FUNCTION telok.escalar__em_linha(a numeric) RETURNS numeric LANGUAGE sql AS 'SELECT a';
)SQL");
    // readCatalog works on a bare libpq connection, opened here after the functions exist so that
    // they are in the catalog. The connection must be closed by hand; the catalog is a value and
    // is used after that.
    PGconn* raw = PQconnectdb(db.connInfo().c_str());
    const PackageCatalog catalog = readCatalog(raw, kConvencoes);
    PQfinish(raw);
    // Keeps only names of the telok schema. The dot in the prefix matters: without it the entries
    // of telok_mat would match too.
    const std::set<std::string> telok = [&] {
        std::set<std::string> names;
        for (const std::string& f : catalog.rowForms)
            if (f.starts_with("telok.")) names.insert(f);
        return names;
    }();
    EXPECT_EQ(telok, std::set<std::string>{"telok.dobro"});
    for (const char* f : {"telok_mat.custo_medio", "telok_mat__pkg_solicitacao_compra.quantidade_solicitacao",
                          "telok_mat__pkg_ordem_compra.quantidade_pendente"})
        EXPECT_TRUE(catalog.rowForms.contains(f)) << f;
    EXPECT_TRUE(catalog.isPackage("telok_mat", "pkg_ordem_compra"));

    // Through the layer, the call runs as its row form (which here gives null for 3).
    auto q = query("SELECT N, TELOK.DOBRO(N) D FROM TELOK.T_ITEM ORDER BY N");
    // The functions were created after the connection was adopted, and this is the test's first
    // query through it, so the layer must not rely on a catalog read at adoption time.
    q->open();
    std::vector<std::string> d;
    for (q->first(); !q->eof(); q->next()) d.push_back(q->fieldByName("D").asString());
    // For 1 and 2 both forms agree on 2 and 4. For 3 the direct call would give 6, while the row
    // form returns no row, which arrives as null and reads as empty text.
    EXPECT_EQ(d, (std::vector<std::string>{"2", "4", ""}));
}

TEST_F(DataAccessTest, ErrorsReachTheCallerWithTheServerText) {
    // The fragments are matched with case: the missing sequence is written in upper case in the
    // SQL but is reported under its folded, lower-case name.
    struct Case {
        const char* sql;
        const char* fragment;
    } cases[] = {
        {"select 1 / 0 x from dual", "division by zero"},
        {"SELECT TELOK_MAT.SQ_NAO_EXISTE.NEXTVAL SEQUENCIAL FROM DUAL", "sq_nao_existe"},
        {"select telok.pkg_nao_existe.funcao(1) x from dual", "pkg_nao_existe"},
        {"select nome from telok.t_item connect by prior n = n", "CONNECT BY"},
    };
    for (const Case& c : cases) {
        auto q = query(c.sql);
        try {
            q->open();
            ADD_FAILURE() << c.sql << " did not fail";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
        // A failed open leaves the query closed. All cases share one connection, so each error
        // must also leave it usable for the next statement.
        EXPECT_FALSE(q->active());
    }

    // A lost connection is a database error too, also for the rollback that follows.
    auto pid = query("select pg_backend_pid() pid from dual");
    // The process number is fetched while the connection still lives; the opened result keeps it
    // in memory, so it can be read when db, on a connection of its own, ends that process.
    pid->open();
    adopted->database().startTransaction();
    db.exec("select pg_terminate_backend(" + pid->fieldByName("PID").asString() + ")");
    EXPECT_THROW(query("select 1 x from dual")->open(), ConnectionLost);
    EXPECT_NO_THROW(adopted->database().rollback());
}

// The classes of error the module acts on, chosen by the SQLSTATE, with what the server said about
// them and the statement as written and as sent.
TEST_F(DataAccessTest, ErrorsCarryTheirClassCauseAndStatement) {
    db.exec("CREATE FUNCTION telok.levanta(estado text) RETURNS int LANGUAGE plpgsql AS $$ BEGIN"
            " RAISE EXCEPTION 'falhou' USING ERRCODE = estado, DETAIL = 'o detalhe', HINT = 'a dica'; END $$;"
            "GRANT EXECUTE ON FUNCTION telok.levanta(text) TO PUBLIC");
    // Each predicate tests the dynamic type of the caught error. dynamic_cast would also accept a
    // class derived from the expected one; the last case uses typeid instead, to require the plain
    // DatabaseError for a state that has no class of its own.
    struct Case {
        const char* state;
        bool (*is)(const DatabaseError&);
    } cases[] = {
        {"23505",
         [](const DatabaseError& e) { return dynamic_cast<const IntegrityViolation*>(&e) != nullptr; }},
        {"23503",
         [](const DatabaseError& e) { return dynamic_cast<const IntegrityViolation*>(&e) != nullptr; }},
        {"40001",
         [](const DatabaseError& e) { return dynamic_cast<const SerializationFailure*>(&e) != nullptr; }},
        {"40P01",
         [](const DatabaseError& e) { return dynamic_cast<const SerializationFailure*>(&e) != nullptr; }},
        {"42501",
         [](const DatabaseError& e) { return dynamic_cast<const InsufficientPrivilege*>(&e) != nullptr; }},
        {"57014", [](const DatabaseError& e) { return dynamic_cast<const QueryCancelled*>(&e) != nullptr; }},
        {"22012", [](const DatabaseError& e) { return typeid(e) == typeid(DatabaseError); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto q = query("select telok.levanta(:ESTADO) x from dual");
        q->paramByName("ESTADO").setAsString(c.state);
        try {
            q->open();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(c.is(e)) << typeid(e).name();
            EXPECT_EQ(e.sqlState(), c.state);
            EXPECT_EQ(e.fields().detail, "o detalhe");
            EXPECT_EQ(e.fields().hint, "a dica");
            // The error keeps both texts: the one the caller wrote, with :ESTADO, and the one
            // sent, where the name has become the positional $1.
            EXPECT_EQ(e.statementAsWritten(), "select telok.levanta(:ESTADO) x from dual");
            EXPECT_NE(e.statement().find("$1"), std::string::npos) << e.statement();
        }
    }

    // A constraint refused names itself.
    auto dup = query("insert into telok.t_item (n) values (1)");
    // Catching IntegrityViolation alone is part of the check, since any other type would escape
    // and fail the test. The constraint's name is the one PostgreSQL gives an unnamed primary key
    // of t_item.
    try {
        dup->execSQL();
        ADD_FAILURE() << "no error";
    } catch (const IntegrityViolation& e) {
        EXPECT_EQ(e.fields().constraint, "t_item_pkey");
    }
}

// A transaction for a scope rolls back when the scope is left without commit, and lets the cause
// through; commit keeps its rows.
TEST_F(DataAccessTest, ATransactionGuardRollsBackUnlessCommitted) {
    auto ins = query("insert into telok.t_item (n, t) values (:N, 'x')");
    try {
        // The guard lives inside the try block, so it is destroyed while the exception unwinds,
        // before the handler runs. Row 30 was inserted without error and must still disappear with
        // the failing one.
        Transaction t(adopted->database());
        ins->paramByName("N").setAsFloat(30);
        ins->execSQL();
        ins->paramByName("N").setAsFloat(1); // already there
        ins->execSQL();
        t.commit();
        ADD_FAILURE() << "no error";
    } catch (const IntegrityViolation&) {
    }
    EXPECT_FALSE(adopted->database().inTransaction());
    EXPECT_EQ(db.scalar("select count(*) from telok.t_item where n = 30"), "0");
    {
        Transaction t(adopted->database());
        ins->paramByName("N").setAsFloat(31);
        ins->execSQL();
        // After commit the guard's destructor still runs at the closing brace and must leave the
        // stored row alone.
        t.commit();
    }
    EXPECT_EQ(db.scalar("select count(*) from telok.t_item where n = 31"), "1");

    // A block's statements run in a transaction of their own: a failing one takes the others back.
    auto bloco = query(
        "BEGIN insert into telok.t_item (n) values (40); insert into telok.t_item (n) values (1); END;");
    // 40 goes in first and 1 then hits the existing key. Without a transaction around the block,
    // 40 would stay.
    EXPECT_THROW(bloco->execSQL(), IntegrityViolation);
    EXPECT_EQ(db.scalar("select count(*) from telok.t_item where n = 40"), "0");
    auto depois = query("select count(*) n from telok.t_item");
    EXPECT_NO_THROW(depois->open()) << "the connection is left outside any transaction";
}

TEST_F(DataAccessTest, ViewsAreToldOfChangesUnlessSuspended) {
    // Counts the two notifications separately: a reset concerns the whole dataset, rowChanged a
    // single row.
    struct Counter : DatasetObserver {
        int resets = 0, rows = 0;
        void datasetReset(Query&) override { ++resets; }
        void rowChanged(Query&, int) override { ++rows; }
    } counter;
    UpdateSQL none;
    auto q = query("select n, t from telok.t_item order by n");
    q->cachedUpdates = true;
    q->updateObject = &none;
    // The dataset is given the address of a local object, so the observer has to outlive its
    // registration; it is removed again at the end of the test.
    q->addObserver(&counter);
    q->open();
    EXPECT_EQ(counter.resets, 1);
    q->setValueAt(0, 1, Value("a"));
    // At least one, because how many notifications a single write raises is left open. The count
    // is then saved as the baseline for the suspended part.
    EXPECT_GE(counter.rows, 1);
    const int rowsBefore = counter.rows;
    // While controls are disabled, three writes and a post must raise no row notification. The
    // total of 2 resets is the one from open plus the one from enableControls.
    q->disableControls();
    for (int i = 0; i < q->recordCount(); ++i) q->setValueAt(i, 1, Value("b"));
    q->post();
    EXPECT_EQ(counter.rows, rowsBefore);
    q->enableControls();
    EXPECT_EQ(counter.resets, 2) << "one reset when the display resumes";
    q->removeObserver(&counter);
}

} // namespace
