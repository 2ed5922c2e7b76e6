// The translator's rules against the real server: an Oracle-dialect statement, run through the
// data-access layer, gives what Oracle gives, or is refused with an error that names the construct
// and changes nothing. Rows are checked with libpq, apart from the code under test.

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>

#include "dataaccess/query.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"

using namespace dataaccess;

namespace {

using Params = std::vector<std::pair<std::string, Value>>;

// SetUp creates the tables with plain CREATE TABLE, so a test needs a database in which they do
// not exist yet. GoogleTest makes a new fixture object for each test, so db and adopted are not
// carried over from one test to the next.
class OracleMeaningTest : public ::testing::Test {
  protected:
    // The five names are picked for the cases below: 1 and 2 differ only in backslash and slash, 3
    // ends in %, 4 holds an underscore, and 5 has NULL name and group. t_extra matches item 1
    // alone, so an outer join leaves item 2 with NULLs. A new row here changes expected lists such
    // as "1,2,3,4,5".
    void SetUp() override {
        db.exec(
            "CREATE TABLE t_item(id numeric PRIMARY KEY, nome varchar(40), grupo numeric);"
            "INSERT INTO t_item VALUES (1, 'C:\\temp', 1), (2, 'C:/temp', 1), (3, '100%', 2), (4, 'x_y', 2),"
            " (5, NULL, NULL);"
            "CREATE TABLE t_grupo(grupo numeric, descricao varchar(20));"
            "INSERT INTO t_grupo VALUES (1, 'um'), (2, 'dois');"
            "CREATE TABLE t_extra(id numeric, obs varchar(20));"
            "INSERT INTO t_extra VALUES (1, 'primeiro')");
        // Comes after the tables are made, and takes its address from db, which the constructor of
        // the fixture has already set up.
        adopted.emplace(db.connInfo());
    }
    // Lets go of the connection while db still exists; db goes later, with the fixture's other
    // members.
    void TearDown() override { adopted.reset(); }

    // Builds the statement without running it, so the caller chooses open() for rows or execSQL()
    // for changes. The text has to be set before the values, because the parameters found by name
    // come from the text.
    std::unique_ptr<Query> query(const std::string& sql, const Params& params = {}) {
        auto q = std::make_unique<Query>();
        q->setSqlText(sql);
        // A NULL stands for a number, as the screens bind them.
        for (const auto& [n, v] : params) {
            // Two cases bind a NULL: P beside || and N in "ROWNUM < :N". The latter becomes LIMIT
            // GREATEST(ceil($1) - 1, 0); PostgreSQL's GREATEST skips the NULL and gives 0, so no
            // row comes back, where a bare LIMIT NULL would have meant no limit.
            if (v.isNull())
                q->paramByName(n).clear(DataType::Float);
            else
                q->paramByName(n).setValue(v);
        }
        return q;
    }
    // Rows as "a|b", a NULL as "-".
    static std::vector<std::string> rows(Query& q) {
        // A result without rows gives an empty vector, which is what the {} of "ROWNUM < bound
        // NULL" expects.
        std::vector<std::string> out;
        // Starts from first(), so it does not matter where the cursor stood, and leaves the query
        // at its end.
        for (q.first(); !q.eof(); q.next()) {
            std::string row;
            // The bar goes before each column but the first, so three columns read "a|b|c". A text
            // that is itself "-" would look like a NULL here, so expected rows should not depend
            // on telling the two apart.
            for (int c = 0; c < q.fieldCount(); ++c)
                row += (c ? "|" : "") + (q.field(c).isNull() ? std::string("-") : q.field(c).asString());
            out.push_back(row);
        }
        return out;
    }
    // Reads the table through db and not through the connection under test. The ORDER BY inside
    // string_agg fixes the order, so the result can be compared as plain text, and the emptiness
    // test keeps front() off an empty vector.
    std::string ids() const {
        const auto v = db.column("SELECT string_agg(id::text, ',' ORDER BY id) FROM t_item");
        return v.empty() ? "" : v.front();
    }

    // Declared before adopted, so it is destroyed after it: the connection must not outlive its
    // database.
    testsupport::TestDatabase db{"telok_template"};
    std::optional<testsupport::AdoptedConnection> adopted;
};

// One SELECT and the rows it must give. Order counts in the comparison, so a statement with
// several rows sorts them, directly or in its derived table.
struct RowsCase {
    const char* what;
    std::string oracle;
    // Values by bind name. In "|| keeps precedence" P is NULL: for ID 2, -2 * 2 gives -4, then
    // comes x, then nothing, hence "-4x".
    Params params;
    // In the form made by rows(). Decimals show a comma, so 7/2 is "3,5". Blanks are not an empty
    // text: TRANSLATE of 'ab' to two blanks stays two blanks and is not replaced by NVL.
    std::vector<std::string> rows;
};

// The cases share one connection and one set of tables. They only read, so their order does not
// matter and a case can be added anywhere.
TEST_F(OracleMeaningTest, QueriesGiveOraclesRows) {
    // In the number formats, G and D give point and comma, while a period written in the format
    // stays a period: 1234.5 is "1.234,50" with FM9G999D00 and " 1234.50" with 9999.99. Without FM
    // a blank is kept for the sign, hence the space in " 7,0".
    const std::vector<RowsCase> cases = {
        // Comments end where Oracle ends them.
        {"comment ending in /",
         "SELECT ID FROM T_ITEM WHERE ID = 1 /* c/*/ OR ID = 2 ORDER BY ID",
         {},
         {"1", "2"}},
        // Division is never whole-number division, whatever the operands' types.
        {"division is exact",
         "SELECT 7/2, 1/4*4, ID/2, CAST(7 AS INTEGER) / CAST(2 AS INTEGER), 2 - 9/2/3 FROM T_ITEM WHERE ID = "
         "3",
         {},
         {"3,5|1|1,5|3,5|0,5"}},
        {"a day over 24 is an hour",
         "SELECT TO_CHAR(TRUNC(SYSDATE) + 1/24, 'HH24:MI'), TO_CHAR(TRUNC(SYSDATE) + 90/1440, 'HH24:MI') "
         "FROM DUAL",
         {},
         {"01:00|01:30"}},
        // GREATEST and LEAST are NULL when an argument is.
        {"GREATEST and LEAST with NULL",
         "SELECT GREATEST(1, NULL), LEAST(1, NULL), GREATEST(1, 3, 2), LEAST('b', 'a'), GREATEST(ID, GRUPO) "
         "FROM T_ITEM WHERE ID = 5",
         {},
         {"-|-|3|a|-"}},
        // A text function whose result is empty gives NULL.
        {"empty text results are NULL",
         "SELECT NVL(TRIM('   '), 'blank'), NVL(SUBSTR('abc', 5), 'none'), NVL(CONCAT('', ''), 'x'), "
         "NVL(LTRIM('xx', 'x'), 'l'), NVL(RPAD('a', 0), 'p'), NVL(REPLACE('aa', 'a'), 'r'), REPLACE('abc', "
         "'b'), "
         "REPLACE('abc', NULL), REPLACE('abc', 'b', ''), NVL(UPPER(''), 'u'), NVL(TRANSLATE('ab', 'ab', '  "
         "'), 't') "
         "FROM DUAL",
         {},
         {"blank|none|x|l|p|r|ac|abc|ac|u|  "}},
        // Forms Oracle answers that the server would refuse as they stand.
        {"NVL and TO_CHAR of a bare NULL",
         "SELECT NVL(NULL, 'x'), NVL(2, NULL), TO_CHAR(NULL) FROM DUAL",
         {},
         {"x|2|-"}},
        {"FOR UPDATE OF alias.column NOWAIT",
         "SELECT T.ID FROM T_ITEM T WHERE T.ID = 1 FOR UPDATE OF T.NOME NOWAIT",
         {},
         {"1"}},
        {"a line comment ends at a lone carriage return", "SELECT 1 --c\r, 2 FROM DUAL", {}, {"1|2"}},
        {"a statement in parentheses, after a comment",
         "/* c */ (SELECT ID FROM T_ITEM WHERE ID = 2)",
         {},
         {"2"}},
        {"more than 100 || operands",
         "SELECT LENGTH(" +
             [] {
                 // Starts with one operand, and the loop adds 249 more: 250 times two characters
                 // gives the expected length of 500.
                 std::string chain = "'ab'";
                 // PostgreSQL takes at most 100 arguments in a function call by default, so a
                 // chain this long cannot become one flat concat(...).
                 for (int k = 1; k < 250; ++k) chain += " || 'ab'";
                 return chain;
             }() +
             ") FROM DUAL",
         {},
         {"500"}},
        // Number formats with G and D take a Brazilian session's characters.
        {"TO_CHAR with G and D",
         "SELECT TO_CHAR(1234.5, 'FM9G999D00'), TO_CHAR(-1234567.891, 'FM9G999G999D000'), TO_CHAR(7, '0D0'), "
         "TO_CHAR(1234.5, '9999.99'), TO_CHAR(ID, 'FM999') FROM T_ITEM WHERE ID = 3",
         {},
         {"1.234,50|-1.234.567,891| 7,0| 1234.50|3"}},
        // LIKE has no escape character.
        {"backslash in a literal pattern", "SELECT ID FROM T_ITEM WHERE NOME LIKE 'C:\\temp'", {}, {"1"}},
        {"backslash in a bound pattern",
         "SELECT ID FROM T_ITEM WHERE NOME LIKE :P",
         {{"P", "C:\\te%"}},
         {"1"}},
        {"NOT LIKE", "SELECT ID FROM T_ITEM WHERE NOME NOT LIKE 'C:\\%' ORDER BY ID", {}, {"2", "3", "4"}},
        {"ESCAPE given", "SELECT ID FROM T_ITEM WHERE NOME LIKE '100!%' ESCAPE '!'", {}, {"3"}},
        // The empty string is NULL.
        {"'' compares as NULL",
         "SELECT COUNT(*) FROM T_ITEM WHERE NOME = '' OR ID = '' OR NOME <> ''",
         {},
         {"0"}},
        {"'' tests, defaults and measures as NULL",
         "SELECT NVL('', 'x'), LENGTH(''), CASE WHEN '' IS NULL THEN 'nulo' END, DECODE('', NULL, 'sim', "
         "'não') FROM DUAL",
         {},
         {"x|-|nulo|sim"}},
        {"|| skips NULL",
         "SELECT 'A' || NULL || 'B', 'A' || '', NULL || NULL, NOME || '-' || ID FROM T_ITEM WHERE ID = 5",
         {},
         {"AB|A|-|-5"}},
        {"|| keeps precedence",
         "SELECT -ID * 2 || 'x' || :P FROM T_ITEM WHERE ID = 2",
         {{"P", Value()}},
         {"-4x"}},
        {"LISTAGG",
         "SELECT GRUPO, LISTAGG(NOME, ';') WITHIN GROUP (ORDER BY ID DESC) FROM T_ITEM "
         "WHERE GRUPO IS NOT NULL GROUP BY GRUPO ORDER BY GRUPO",
         {},
         {"1|C:/temp;C:\\temp", "2|x_y;100%"}},
        {"LISTAGG without separator",
         "SELECT LISTAGG(ID) WITHIN GROUP (ORDER BY ID) FROM T_ITEM",
         {},
         {"12345"}},
        // ROWNUM where its meaning is kept.
        {"ROWNUM <= fraction",
         "SELECT ID FROM (SELECT ID FROM T_ITEM ORDER BY ID) WHERE ROWNUM <= 2.5",
         {},
         {"1", "2"}},
        {"ROWNUM < fraction",
         "SELECT ID FROM (SELECT ID FROM T_ITEM ORDER BY ID) WHERE ROWNUM < 2.5",
         {},
         {"1", "2"}},
        {"ROWNUM <= bound fraction",
         "SELECT ID FROM (SELECT ID FROM T_ITEM ORDER BY ID) WHERE ROWNUM <= :N",
         {{"N", 1.9}},
         {"1"}},
        {"ROWNUM < bound NULL", "SELECT ID FROM T_ITEM WHERE ROWNUM < :N", {{"N", Value()}}, {}},
        {"ROWNUM in a subquery",
         "SELECT COUNT(*) FROM T_ITEM WHERE ID IN (SELECT ID FROM T_ITEM WHERE ROWNUM <= 3)",
         {},
         {"3"}},
        // Bind names come from the translator's lexer.
        {"q-literal and quoted bind", "SELECT q'[it's :X]', :\"Y\" FROM DUAL", {{"Y", "ok"}}, {"it's :X|ok"}},
        // Deep nesting up to the limit runs.
        {"1000 parentheses",
         "SELECT " + std::string(1000, '(') + "7" + std::string(1000, ')') + " FROM DUAL",
         {},
         {"7"}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The try stands inside the loop, so a refused statement counts as one failure under its
        // trace name and the remaining cases still run.
        try {
            auto q = query(c.oracle, c.params);
            q->open();
            EXPECT_EQ(rows(*q), c.rows);
        } catch (const DatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// PostgreSQL gives lower-case column names for both an unquoted ID and a quoted "soma", so the
// names in the server's result are not enough to tell that one must read ID and the other soma.
// The doubled quote in "a""b" stands for one quote in the name.
TEST_F(OracleMeaningTest, ColumnsAreNamedAsOracleNamesThem) {
    auto q = query(
        "SELECT ID, NOME \"a\"\"b\", GRUPO \"Grupo\", ID \"TOTAL\", ID \"soma\" FROM T_ITEM WHERE ID = 1");
    q->open();
    std::vector<std::string> names;
    for (int c = 0; c < q->fieldCount(); ++c) names.push_back(q->field(c).fieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "a\"b", "Grupo", "TOTAL", "soma"}));
}

// The outer join places E directly behind T, which under a bare * would give T, E, G. The expected
// names show T, G, E as in the FROM list. ID and GRUPO occur twice, so the columns are read by
// index and not by name. Item 2 has no row in t_extra and ends in "-|-".
TEST_F(OracleMeaningTest, SelectStarWithOuterJoinKeepsTheFromOrder) {
    auto q = query("SELECT * FROM T_ITEM T, T_GRUPO G, T_EXTRA E WHERE T.ID = E.ID(+) AND G.GRUPO = T.GRUPO "
                   "AND T.ID IN (1, 2) ORDER BY T.ID");
    q->open();
    std::vector<std::string> names;
    for (int c = 0; c < q->fieldCount(); ++c) names.push_back(q->field(c).fieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "NOME", "GRUPO", "GRUPO", "DESCRICAO", "ID", "OBS"}));
    EXPECT_EQ(rows(*q), (std::vector<std::string>{"1|C:\\temp|1|1|um|1|primeiro", "2|C:/temp|1|1|um|-|-"}));
}

// affected is the row count the layer must report; idsAfter lists the ids left in t_item, or is
// null where the case does not check them.
struct ChangeCase {
    const char* what;
    std::string oracle;
    std::int64_t affected;
    const char* idsAfter;
};

// The cases run in order on the same table. The first must delete nothing: with the comment ended
// where Oracle ends it, the condition is ID = 1 AND 2*1 = 1, which is false. The second deletes
// one of items 1 and 2, and which one is not fixed, so it has no id list. Item 4 belongs to group
// 2 and is still there for the third.
TEST_F(OracleMeaningTest, ChangesTouchOnlyWhatOracleWould) {
    const std::vector<ChangeCase> cases = {
        // PostgreSQL nests comments: kept as written, this one swallowed "AND 2*" and deleted every row.
        {"comment ending in /", "DELETE FROM T_ITEM WHERE /* c/*/ ID = 1 AND 2*/*x*/1 = 1", 0, "1,2,3,4,5"},
        {"ROWNUM as a conjunct",
         "DELETE FROM T_ITEM WHERE ID IN (SELECT ID FROM T_ITEM WHERE GRUPO = 1 AND ROWNUM <= 1)", 1,
         nullptr},
        {"'' set as NULL", "UPDATE T_ITEM SET NOME = '' WHERE ID = 4", 1, nullptr},
        {"empty block", "BEGIN NULL; END;", 0, nullptr},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            auto q = query(c.oracle);
            q->execSQL();
            EXPECT_EQ(q->rowsAffected(), c.affected);
        } catch (const DatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
        // Tests the pointer: a null list means the ids are left unchecked, not that the table must
        // be empty.
        if (c.idsAfter) {
            EXPECT_EQ(ids(), c.idsAfter);
        }
    }
    // Checked through db after the loop: item 4 survived the deletions, and its name was stored as
    // NULL and not as an empty text.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t_item WHERE id = 4 AND nome IS NULL"), "1");
}

// A statement that must be refused, with the words its error has to contain.
struct RefusalCase {
    const char* what;
    std::string oracle;
    const char* construct; // part of the error message
};

// Run under a wrong reading, these statements would delete rows or rename item 1, so the id list
// and that one name are enough to show that nothing changed.
TEST_F(OracleMeaningTest, RefusalsNameTheConstructAndChangeNothing) {
    // The two NUL texts need an explicit length, since a std::string built from a plain char
    // pointer stops at the first NUL. The first is 18 characters, the NUL and 13 more, which makes
    // 32; the second makes 42. The 1001 parentheses are one more than the 1000 that run in
    // QueriesGiveOraclesRows.
    const std::vector<RefusalCase> cases = {
        // libpq stops reading at a NUL: the statement would run without its WHERE.
        {"NUL", std::string("DELETE FROM T_ITEM\0 WHERE ID = 1", 32), "NUL"},
        {"NUL in a literal", std::string("UPDATE T_ITEM SET NOME = 'x\0' WHERE ID = 1", 42), "NUL"},
        {"ROWNUM inside OR", "DELETE FROM T_ITEM WHERE ID = 3 OR ID = 4 AND ROWNUM <= 1", "ROWNUM"},
        {"ROWNUM beside OR", "DELETE FROM T_ITEM WHERE ID = 5 OR ROWNUM <= 1", "ROWNUM"},
        {"ROWNUM out of range", "DELETE FROM T_ITEM WHERE ID IN (SELECT ID FROM T_ITEM WHERE ROWNUM <= 1e40)",
         "fora do intervalo"},
        {"|| beside +", "UPDATE T_ITEM SET NOME = 'a' || ID + 1 WHERE ID = 1", "+ ou -"},
        {"nesting past 1000",
         "DELETE FROM T_ITEM WHERE ID = " + std::string(1001, '(') + "1" + std::string(1001, ')'),
         "1000 níveis"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Building and running are both inside the try, so the refusal may come from either
            // step. The next line is reached only when neither threw.
            query(c.oracle)->execSQL();
            ADD_FAILURE() << "ran";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.construct), std::string::npos) << e.what();
        }
        // Looked at after each case, inside its trace, so an unwanted change is reported under the
        // statement that made it.
        EXPECT_EQ(ids(), "1,2,3,4,5");
        EXPECT_EQ(db.scalar("SELECT nome FROM t_item WHERE id = 1"), "C:\\temp");
    }
}

// :A in the q-literal, :C in the plain literal and :D in the comment are text and make no
// parameter. :B and :b are one parameter, under the spelling met first; the quoted name keeps its
// case and its space.
TEST_F(OracleMeaningTest, ParametersAreTheTranslatorsBinds) {
    auto q = query("SELECT q'{:A}' T, :\"Nome Longo\" N, :B B FROM DUAL WHERE 'x:C' <> :b -- :D\n");
    std::vector<std::string> names;
    for (const Param& p : q->params()) names.push_back(p.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Nome Longo", "B"}));
    q->paramByName("Nome Longo").setAsString("n");
    // This one value serves both places: it is the column B, and the condition 'x:C' <> '2' holds,
    // so the single row of DUAL comes back.
    q->paramByName("B").setAsString("2");
    q->open();
    EXPECT_EQ(rows(*q), std::vector<std::string>{":A|n|2"});
}

// telok-sql ran into a crash on a block with nothing to run.
TEST_F(OracleMeaningTest, ToolRunsAnEmptyBlock) {
    // Runs the tool once without a connection and once with one, because an empty block has to end
    // well in both.
    for (const bool withConnection : {false, true}) {
        // The single quotes make the shell pass the path and the connection string whole. popen
        // reads standard output only, so 2>&1 brings the error text into the failure message too.
        const std::string command = "printf 'BEGIN NULL; END;' | '" + std::string(TELOK_SQL_PATH) + "'" +
                                    (withConnection ? " --conn '" + db.connInfo() + "'" : std::string()) +
                                    " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        // Ends the test at once, since reading from a null stream below would be undefined.
        ASSERT_NE(p, nullptr);
        std::string output;
        // fgets fills at most 255 characters and a terminator, so longer output arrives in pieces
        // that the loop joins. It is read to the end before pclose, so the tool does not block on
        // a full pipe.
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) output += buffer;
        // For a pipeline the shell reports the status of its last command, so this is the tool's
        // result and not printf's. A tool killed by a signal shows up as a shell status other than
        // 0 and fails the check as well.
        const int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    }
}

} // namespace
