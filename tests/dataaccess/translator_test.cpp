// Translation of the module's Oracle-dialect statements into PostgreSQL: text in, text out.

#include "console_sql/Q_Principal.h"
#include "console_sql/Solicitacao_MainTable.h"
#include "console_sql/UPD_Solicitacao_insert.h"
#include "dataaccess/oracle_translator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dataaccess::PackageCatalog;
using dataaccess::PgStatement;
using dataaccess::translateOracle;
using dataaccess::Translation;
using dataaccess::TranslationError;

namespace {

// The names the tests pretend the server has, so that translation can be tested without a
// connection. It is built once and shared; a test that needs another catalog copies it or makes an
// empty one.
const PackageCatalog& catalog() {
    // Entries are in lower case. The first set has the packages as schema__package; the second the
    // functions that also exist in a row form; the third the server's conventions, here the
    // __em_linha suffix of the row forms and the helpers that SET ROLE with a password relies on.
    static const PackageCatalog c{
        {"telok__pkg_telok", "telok__pkg_erro", "telok_fis__pkg_inconsistencia_contabil",
         "telok_mat__pkg_saldo_estoque", "telok_mat__pkg_solicitacao_compra", "telok_mat__pkg_ordem_compra"},
        {"telok_mat.custo_medio", "telok_mat__pkg_solicitacao_compra.quantidade_solicitacao",
         "telok_mat__pkg_ordem_compra.quantidade_pendente"},
        {"__em_linha", "telok.set_role_identified", "telok.oculta_parametros_no_log",
         "telok.restaura_parametros_no_log"}};
    return c;
}

// Whitespace-insensitive form: runs of blanks become one space, none around parentheses and commas.
std::string norm(const std::string& s) {
    // First pass: each run of blanks becomes one space and leading blanks go. "F( A ,\n  B )"
    // becomes "F( A , B )".
    std::string collapsed;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (blank) {
            if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
        } else {
            collapsed += c;
        }
    }
    // Second pass: drops the space after an opening parenthesis, before a closing one and on both
    // sides of a comma, giving "F(A,B)". A space before ( or after ) stays, so "F (A)" and "F(A)"
    // remain different and expected texts must follow the output there.
    std::string out;
    for (size_t i = 0; i < collapsed.size(); ++i) {
        const char c = collapsed[i];
        if (c == ' ') {
            const char prev = out.empty() ? '(' : out.back();
            const char next = i + 1 < collapsed.size() ? collapsed[i + 1] : ')';
            if (prev == '(' || prev == ',' || next == ')' || next == ',') continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// For texts that must give exactly one statement. It uses EXPECT because GoogleTest's ASSERT
// macros work only in functions that return void; on an empty translation the caller gets an empty
// statement, whose checks then fail, instead of front() of an empty vector. A TranslationError
// passes through to the caller.
PgStatement one(const std::string& oracle) {
    const Translation t = translateOracle(oracle, catalog());
    EXPECT_EQ(t.statements.size(), 1u) << oracle;
    return t.statements.empty() ? PgStatement{} : t.statements.front();
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// as the search would then never move on. "$1" also matches the start of "$10", so it counts one
// parameter only in statements with fewer than ten.
size_t count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t p = haystack.find(needle); p != std::string::npos;
         p = haystack.find(needle, p + needle.size()))
        ++n;
    return n;
}

// Both texts go through norm, so line breaks in either do not matter. As a macro it reports the
// line of the test that uses it, and prints the whole text when the fragment is not found.
#define EXPECT_HAS(text, fragment) EXPECT_NE(norm(text).find(norm(fragment)), std::string::npos) << (text)
// The search respects case: lacking "DECODE" says nothing about "decode". The fragment therefore
// has to be spelled as the Oracle text spells it.
#define EXPECT_LACKS(text, fragment) EXPECT_EQ(norm(text).find(norm(fragment)), std::string::npos) << (text)

// The console's main query, the largest text here; the RecommendationQuery tests each translate it
// and look at one side of the result.
const char* const kRecommendation = Q_Principal;

// The list holds each name once, in order of first use, and the position in the list gives the
// number: MESES is $1 wherever it stands.
TEST(RecommendationQuery, ParametersNumberedOncePerName) {
    const PgStatement st = one(kRecommendation);
    EXPECT_EQ(st.params, (std::vector<std::string>{"MESES", "CODIGO_ALMOXARIFADO", "ESTOQUE_MINIMO"}));
    // Ten uses of one parameter share one number, so the caller binds MESES a single time. With
    // three parameters in all, "$1" cannot be the start of a longer number.
    EXPECT_EQ(count(st.sql, "$1"), 10u);
    EXPECT_EQ(count(st.sql, "$2"), 1u);
    EXPECT_EQ(count(st.sql, "$3"), 2u);
    // The two positions agree when the first colon of the text opens a cast such as ::text, or
    // when there is no colon at all, as both searches then give npos. A bind left before the first
    // cast would make them differ.
    EXPECT_EQ(st.sql.find(':'), st.sql.find("::")); // no bind variable left
}

// In PostgreSQL JOIN binds tighter than the comma, and an ON clause sees only the items of its own
// join. So SOL, which refers to M, must follow M directly, and PPL must follow PR; at the end of
// the list their conditions could not name those tables.
TEST(RecommendationQuery, OuterJoinsAttachedToTheReferencedItems) {
    const std::string sql = one(kRecommendation).sql;
    EXPECT_LACKS(sql, "(+)");
    // The derived table moves as a whole, with its select list, into the LEFT JOIN.
    EXPECT_HAS(sql,
               "FROM TELOK_MAT.MATERIAL M LEFT JOIN (SELECT MAX(SC.NUMERO_SOLICITACAO) NUMERO_SOLICITACAO");
    EXPECT_HAS(
        sql,
        "GROUP BY SC.CODIGO_MATERIAL) SOL ON SOL.CODIGO_MATERIAL = M.CODIGO_MATERIAL, TELOK_VEN.PRODUTO PR "
        "LEFT JOIN (SELECT PPL.* FROM telok_mat__pkg_solicitacao_compra.ppl_ultimas_vendas($1) PPL) PPL "
        "ON PPL.SEQUENCIAL_PRODUTO = PR.SEQUENCIAL_PRODUTO, TELOK_VEN.LINHA L, TELOK_MAT.FAMILIA F");
    // The conditions without (+) stay in WHERE in their old order; those of the outer joins have
    // gone to ON and leave no stray AND behind.
    EXPECT_HAS(
        sql,
        "TELOK_MAT.ALMOXARIFADO AL, TELOK_VEN.PARAMETROS P WHERE PR.CODIGO_MATERIAL = M.CODIGO_MATERIAL "
        "AND L.SEQUENCIAL_LINHA = PR.SEQUENCIAL_LINHA AND I.CODIGO_IDENTIFICACAO = M.CODIGO_IDENTIFICACAO "
        "AND AL.CODIGO_ALMOXARIFADO = E.CODIGO_ALMOXARIFADO");
    EXPECT_HAS(sql, "AND AL.CODIGO_EMPRESA = P.CODIGO_EMPRESA AND E.CODIGO_ALMOXARIFADO = $2");
}

// Looks for the rewritten pieces in the full query, where they stand nested in each other, while
// the Rules suite below tries them one at a time.
TEST(RecommendationQuery, FunctionsAndPseudoColumnsRewritten) {
    const std::string sql = one(kRecommendation).sql;
    EXPECT_LACKS(sql, "DECODE");
    // TABLE(...) around a function goes, since PostgreSQL accepts the function itself in FROM.
    EXPECT_LACKS(sql, "TABLE");
    // The rewritten call ends in "sysdate()" in lower case, so an upper-case SYSDATE before a
    // parenthesis would be one that was passed over.
    EXPECT_LACKS(sql, "SYSDATE)");
    // count() looks at the raw text, not at the normalized one, so the blanks here, such as the
    // one after $1, must match the output exactly. The CAST keeps the division from becoming
    // PostgreSQL's whole-number division, and the CASE turns a rounded 0 into 1.
    EXPECT_EQ(count(sql,
                    "CASE ROUND((TMP.TOTAL_VENDAS_MES / CAST((30 * $1 ) AS numeric) )) WHEN 0 THEN 1 ELSE "
                    "ROUND("),
              3u);
    EXPECT_HAS(sql,
               "(SELECT PESO FROM telok_mat__pkg_saldo_estoque.ppl_saldo_estoque_atual(AL.CODIGO_EMPRESA,"
               "E.CODIGO_ALMOXARIFADO,M.CODIGO_MATERIAL, TRUNC(oracle.sysdate())))");
    // A function with a row form becomes a subquery over that form; the alias CUSTO_MEDIO stays
    // outside it, so the column keeps its name.
    EXPECT_HAS(sql, "(SELECT * FROM telok_mat.custo_medio__em_linha(M.CODIGO_MATERIAL, oracle.sysdate(), "
                    "AL.CODIGO_EMPRESA)) CUSTO_MEDIO");
    EXPECT_HAS(sql, "(SELECT * FROM telok_mat__pkg_solicitacao_compra.quantidade_solicitacao__em_linha("
                    "M.CODIGO_MATERIAL,");
    EXPECT_HAS(sql,
               "(SELECT * FROM telok_mat__pkg_ordem_compra.quantidade_pendente__em_linha(M.CODIGO_MATERIAL, "
               "AL.CODIGO_EMPRESA)) QUANTIDADE_COMPRADA");
    // ADD_MONTHS has a blank before its parenthesis here because norm keeps a blank in that place.
    // SYSDATE is a plain call inside it, not the subquery used in a select list.
    EXPECT_HAS(sql, "ADD_MONTHS (TRUNC(oracle.sysdate()), - $1)");
    // USER becomes SESSION_USER, and NULLIF around TRIM keeps Oracle's rule that an empty text is
    // NULL.
    EXPECT_HAS(sql, "GU.USUARIO = NULLIF(TRIM(SESSION_USER), '')");
    // $3 works as a switch: with 1 the stock must be at or below the minimum, with 0 the second
    // half is true for each row and the filter has no effect.
    EXPECT_HAS(sql, "WHERE (((TMP.ESTOQUE_ATUAL <= TMP.ESTOQUE_MINIMO) AND ($3 = 1)) OR ($3 = 0)) ORDER BY "
                    "TMP.CODIGO_PRODUTO");
}

// OFFSET 0 keeps PostgreSQL from merging the derived table into the outer query. Merged, the
// subqueries behind the stock columns would be copied to each place that names them and run again
// there.
TEST(RecommendationQuery, StockComputedOncePerRow) {
    const std::string sql = one(kRecommendation).sql;
    EXPECT_HAS(sql, "AND GU.SOLICITA_COMPRA = 1) OFFSET 0) TMP WHERE");
    // Just the TMP table gets the fence. One on the other derived tables as well would keep the
    // planner from merging them into its join order.
    EXPECT_EQ(count(sql, "OFFSET"), 1u) << "the sales and requisition tables stay joinable";
}

// The funcionário table is joined outer, so requisitions without an employee stay in the list.
TEST(RequisitionViews, EmployeeOuterJoinAndCompanyDecode) {
    const PgStatement st = one(Solicitacao_MainTable);
    EXPECT_EQ(st.params, (std::vector<std::string>{"CODIGO_EMPRESA", "SEQUENCIAL_PRODUTO"}));
    // None of the compared values is NULL, so DECODE can become the short CASE; see the Rules
    // suite for the form used when one is.
    EXPECT_HAS(st.sql, "CASE S.ORIGEM WHEN 'C' THEN 'Console' ELSE 'Padrão' END DESCRICAO_ORIGEM");
    // F follows S, which its condition names, and P stays in the comma list. Both uses of
    // :CODIGO_EMPRESA are $1, so 0 compares the column with itself and any other value is compared
    // with the column.
    EXPECT_HAS(st.sql,
               "FROM TELOK_MAT.SOLICITACAO_COMPRA S LEFT JOIN TELOK_RH.FUNCIONARIO F "
               "ON S.CODIGO_FUNCIONARIO = F.CODIGO_FUNCIONARIO, TELOK_VEN.PRODUTO P "
               "WHERE S.CODIGO_EMPRESA = CASE $1 WHEN 0 THEN S.CODIGO_EMPRESA ELSE $1 END "
               "AND S.CODIGO_MATERIAL = P.CODIGO_MATERIAL AND P.SEQUENCIAL_PRODUTO = $2 AND NOT EXISTS");
    EXPECT_HAS(st.sql, ") T WHERE T.QUANTIDADE > 0 ORDER BY T.DATA DESC");
}

// Written out here as a raw string, with its uneven blanks, an empty line and a lower-case alias,
// to show that layout does not disturb the rewriting.
TEST(RequisitionViews, PurchaseOrderView) {
    const PgStatement st = one(R"SQL(SELECT T.*,
       T.VALOR_ICMS_ST + T.VALOR_IPI + T.VALOR_ICMS VALOR_IMPOSTOS
  FROM (SELECT O.CODIGO_EMPRESA,
               TELOK_MAT.PKG_ORDEM_COMPRA.quantidade_pendente(p.CODIGO_MATERIAL, O.CODIGO_EMPRESA )  QUANTIDADE,
               NVL(IC.QUANTIDADE * IC.VALOR_UNITARIO * IC.PERCENTUAL_ICMS / 100, 0) VALOR_ICMS,
               CASE WHEN IC.TIPO_ACRESCIMO_DESCONTO = 'P' THEN NVL(IC.QUANTIDADE * IC.VALOR_UNITARIO * IC.DESCONTO_PERCENTUAL / 100, 0) ELSE IC.DESCONTO_VALOR END VALOR_DESCONTO
          FROM TELOK_MAT.ORDEM_COMPRA O,
               TELOK_MAT.ITEM_COMPRA IC,
               TELOK_VEN.PRODUTO            P
         WHERE O.CODIGO_EMPRESA = DECODE(:CODIGO_EMPRESA, 0, O.CODIGO_EMPRESA, :CODIGO_EMPRESA)
           AND O.ANO_ORDEM_COMPRA = IC.ANO_ORDEM_COMPRA

           AND P.SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO
           ) T
    WHERE T.QUANTIDADE > 0
  ORDER BY T.DATA_EMISSAO DESC)SQL");
    EXPECT_EQ(st.params, (std::vector<std::string>{"CODIGO_EMPRESA", "SEQUENCIAL_PRODUTO"}));
    // The package call names its package in upper case and the function in lower case, and is
    // still matched with the catalog's entry. The argument p.CODIGO_MATERIAL keeps its own
    // spelling.
    EXPECT_HAS(st.sql,
               "(SELECT * FROM telok_mat__pkg_ordem_compra.quantidade_pendente__em_linha(p.CODIGO_MATERIAL, "
               "O.CODIGO_EMPRESA)) QUANTIDADE");
    EXPECT_HAS(st.sql, "WHERE O.CODIGO_EMPRESA = CASE $1 WHEN 0 THEN O.CODIGO_EMPRESA ELSE $1 END");
    // There is no (+) in this query, so the FROM list comes out as it went in, without JOINs.
    EXPECT_HAS(st.sql, "FROM TELOK_MAT.ORDEM_COMPRA O, TELOK_MAT.ITEM_COMPRA IC, TELOK_VEN.PRODUTO P WHERE");
}

// One row of the suites below: an Oracle text, the PostgreSQL text it must become, and the names
// of its parameters.
struct Case {
    const char* oracle;
    // Blanks are ignored as norm ignores them, but upper and lower case count: the translation
    // leaves keywords and names in the writer's spelling and writes its own parts in a fixed one.
    const char* pg; // expected text, compared without regard to whitespace
    // In the order of their numbers, each in the spelling met first: :empresa, :EMPRESA and :Outro
    // give empresa and Outro, numbered $1 and $2.
    std::vector<std::string> params;
};

// Has no state of its own. The suites ModuleStatements, SearchDialogs, Rules, OuterJoins and
// Fences all feed the one test body below, so a new rule needs just a new Case.
class SingleStatement : public ::testing::TestWithParam<Case> {};

// The ROWNUM cases show how limits are worked out. "<= 2.5" keeps rows 1 and 2, so LIMIT 2; "<
// 2.5" gives ceil(2.5) - 1, also 2; "< 5" gives 4. For a bound value the server does the same sum,
// and GREATEST(..., 0) keeps the result from going below zero, which PostgreSQL refuses as a
// LIMIT.
TEST_P(SingleStatement, Translates) {
    const Case& c = GetParam();
    // Also fails when the text gives no statement or more than one.
    const PgStatement st = one(c.oracle);
    // The whole statement is compared, not a fragment, so an unwanted extra rewrite fails as
    // surely as a missing one.
    EXPECT_EQ(norm(st.sql), norm(c.pg));
    EXPECT_EQ(st.params, c.params);
}

// The helper, session, screen and error statements of the module.
INSTANTIATE_TEST_SUITE_P(
    ModuleStatements, SingleStatement,
    ::testing::Values(
        Case{"select * from telok.telok_session where name like '*BDE*%' order by n_value",
             "select * from telok.telok_session where name like '*BDE*%' order by n_value",
             {}},
        Case{"delete telok.telok_session where name like '*BDE*%'",
             "delete FROM telok.telok_session where name like '*BDE*%'",
             {}},
        Case{"select RAZAO_SOCIAL NOME from TELOK_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
             "select RAZAO_SOCIAL NOME from TELOK_FIS.EMPRESA WHERE Codigo_Empresa=$1",
             {"empresa"}},
        Case{"select user \"USER\" from dual", "select SESSION_USER \"user\" from dual", {}},
        Case{"SELECT CODIGO_FUNCIONARIO FROM TELOK_RH.FUNCIONARIO WHERE USERNAME = :1\nAND (ATIVO = 1)",
             "SELECT CODIGO_FUNCIONARIO FROM TELOK_RH.FUNCIONARIO WHERE USERNAME = $1 AND (ATIVO = 1)",
             {"1"}},
        Case{"select TELOK.PKG_TELOK.Get_Empresa EMPRESA from dual",
             "select telok__pkg_telok.get_empresa() EMPRESA from dual",
             {}},
        Case{"SELECT TELOK_MAT.SQ_SOLICITACAO_COMPRA.NEXTVAL SEQUENCIAL FROM DUAL",
             "SELECT nextval('telok_mat.sq_solicitacao_compra') SEQUENCIAL FROM DUAL",
             {}},
        Case{"SELECT SYSDATE \"Data\" FROM DUAL", "SELECT (SELECT oracle.sysdate()) \"Data\" FROM DUAL", {}},
        // SYSDATE and date functions of it, once per statement in a select list; per row elsewhere,
        // in function arguments (which the server could no longer inline) and after DISTINCT.
        Case{"SELECT TRUNC(SYSDATE) + X.D, ADD_MONTHS(TRUNC(SYSDATE), -:M) M, NVL(X.D, SYSDATE), TRUNC(X.D), "
             "TRUNC(SYSDATE, X.F) FROM X WHERE X.D < SYSDATE UNION ALL SELECT SYSDATE - 1 FROM Y",
             "SELECT (SELECT TRUNC(oracle.sysdate())) + X.D, (SELECT ADD_MONTHS(TRUNC(oracle.sysdate()), "
             "-$1)) M, "
             "COALESCE(X.D, oracle.sysdate()), TRUNC(X.D), TRUNC(oracle.sysdate(), X.F) FROM X WHERE X.D < "
             "oracle.sysdate() UNION ALL SELECT (SELECT oracle.sysdate()) - 1 FROM Y",
             {"M"}},
        Case{"SELECT DISTINCT TRUNC(SYSDATE) FROM X ORDER BY TRUNC(SYSDATE)",
             "SELECT DISTINCT TRUNC(oracle.sysdate()) FROM X ORDER BY TRUNC(oracle.sysdate())",
             {}},
        Case{"select almoxarifado_padrao\nfrom telok_ven.parametros\nwhere codigo_empresa = :codigo_empresa",
             "select almoxarifado_padrao from telok_ven.parametros where codigo_empresa = $1",
             {"codigo_empresa"}},
        Case{"SELECT /*PRG #1598*/ CODIGO_ALMOXARIFADO , NOME FROM TELOK_MAT.V_ALMOXARIFADO A WHERE  "
             "CODIGO_ALMOXARIFADO = :CODIGO_ALMOXARIFADO   AND EXISTS (SELECT 1 FROM TELOK_MAT.ESTOQUE E "
             "WHERE "
             "E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO )",
             "SELECT /*PRG #1598*/ CODIGO_ALMOXARIFADO, NOME FROM TELOK_MAT.V_ALMOXARIFADO A WHERE "
             "CODIGO_ALMOXARIFADO = $1 AND EXISTS (SELECT 1 FROM TELOK_MAT.ESTOQUE E WHERE "
             "E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO)",
             {"CODIGO_ALMOXARIFADO"}},
        Case{"SELECT /*PRG# 2076*/ S.*\n  FROM TELOK_MAT.V_SOLICITACAO_COMPRA_USUARIO S\n WHERE  1 = 2",
             "SELECT /*PRG# 2076*/ S.* FROM TELOK_MAT.V_SOLICITACAO_COMPRA_USUARIO S WHERE 1 = 2",
             {}},
        Case{"select 1 from dual", "select 1 from dual", {}},
        Case{
            "update TELOK_MAT.SOLICITACAO_COMPRA\nset\n  QUANTIDADE = :QUANTIDADE,\n  PREVISAO_ENTREGA = "
            ":PREVISAO_ENTREGA,\n  OBSERVACAO = :OBSERVACAO\nwhere\n  ANO_SOLICITACAO = :OLD_ANO_SOLICITACAO "
            "and\n"
            "  NUMERO_SOLICITACAO = :OLD_NUMERO_SOLICITACAO",
            "update TELOK_MAT.SOLICITACAO_COMPRA set QUANTIDADE = $1, PREVISAO_ENTREGA = $2, OBSERVACAO = $3 "
            "where ANO_SOLICITACAO = $4 and NUMERO_SOLICITACAO = $5",
            {"QUANTIDADE", "PREVISAO_ENTREGA", "OBSERVACAO", "OLD_ANO_SOLICITACAO",
             "OLD_NUMERO_SOLICITACAO"}},
        Case{
            "delete from TELOK_MAT.SOLICITACAO_COMPRA\nwhere\n  ANO_SOLICITACAO = :OLD_ANO_SOLICITACAO and\n"
            "  NUMERO_SOLICITACAO = :OLD_NUMERO_SOLICITACAO",
            "delete from TELOK_MAT.SOLICITACAO_COMPRA where ANO_SOLICITACAO = $1 and NUMERO_SOLICITACAO = $2",
            {"OLD_ANO_SOLICITACAO", "OLD_NUMERO_SOLICITACAO"}},
        Case{"select telok.pkg_erro.mensagem_erro(:1) mensagem from dual",
             "select telok__pkg_erro.mensagem_erro($1) mensagem from dual",
             {"1"}},
        Case{"select i.*,\n       substr(i.descricao_erro, 1, 250) descricao\n  from "
             "telok_fis.inconsistencia_contabilizacao i\norder by i.data,\n         i.especie",
             "select i.*, NULLIF(substr(i.descricao_erro, 1, 250), '') descricao from "
             "telok_fis.inconsistencia_contabilizacao i "
             "order by i.data, i.especie",
             {}}));

// The statements the search dialogs build around the caller's SELECT (comments after the last token go).
INSTANTIATE_TEST_SUITE_P(
    SearchDialogs, SingleStatement,
    ::testing::Values(
        Case{
            "SELECT * FROM (\nSELECT /*PRG #1598*/ CODIGO_ALMOXARIFADO \"Código\", NOME \"Descrição\"   FROM "
            "TELOK_MAT.V_ALMOXARIFADO  A  WHERE EXISTS (SELECT 1 FROM TELOK_MAT.ESTOQUE E WHERE "
            "E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO )\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY "
            "*/\n",
            "SELECT * FROM (SELECT /*PRG #1598*/ CODIGO_ALMOXARIFADO \"Código\", NOME \"Descrição\" FROM "
            "TELOK_MAT.V_ALMOXARIFADO A WHERE EXISTS (SELECT 1 FROM TELOK_MAT.ESTOQUE E WHERE "
            "E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO)) sq_1",
            {}},
        Case{
            "SELECT * FROM (\nSELECT CODIGO_ALMOXARIFADO \"Código\", NOME \"Descrição\" FROM "
            "TELOK_MAT.V_ALMOXARIFADO"
            "\n)\n/* Clausula WHERE */\nWHERE UPPER(\"Descrição\") LIKE :VALOR\n/* Clausula ORDER BY */\n"
            "ORDER BY \"Código\"\n",
            "SELECT * FROM (SELECT CODIGO_ALMOXARIFADO \"Código\", NOME \"Descrição\" FROM "
            "TELOK_MAT.V_ALMOXARIFADO)"
            " sq_1 /* Clausula WHERE */ WHERE UPPER(\"Descrição\") LIKE $1 ESCAPE '' /* Clausula ORDER BY */ "
            "ORDER BY \"Código\"",
            {"VALOR"}},
        Case{"SELECT * FROM (\nSELECT ROWID, CODIGO_ALMOXARIFADO, NOME FROM TELOK_MAT.ALMOXARIFADO\n)\n"
             "/* Clausula WHERE */\nWHERE \"NOME\" >= :VALOR\n/* Clausula ORDER BY */\nORDER BY "
             "\"CODIGO_ALMOXARIFADO\"\n",
             "SELECT * FROM (SELECT ctid::text AS rowid, CODIGO_ALMOXARIFADO, NOME FROM "
             "TELOK_MAT.ALMOXARIFADO) sq_1 "
             "/* Clausula WHERE */ WHERE \"nome\" >= $1 /* Clausula ORDER BY */ ORDER BY "
             "\"codigo_almoxarifado\"",
             {"VALOR"}},
        Case{"select NOME from TELOK_RH.FUNCIONARIO where UPPER(NOME) like :WordSearch where 1=1 "
             "order by \"NOME\" ASC /* ORDER ASC */",
             "select NOME from TELOK_RH.FUNCIONARIO where UPPER(NOME) like $1 ESCAPE '' where 1=1 "
             "order by \"nome\" ASC",
             {"WordSearch"}},
        Case{"SELECT T.*  FROM (\nSELECT CODIGO_EMPRESA, RAZAO_SOCIAL, ATIVO FROM TELOK_FIS.EMPRESA\n) T \n"
             "/* Clausula WHERE */\nWHERE UPPER(\"RAZAO_SOCIAL\") LIKE :VALOR\n AND ATIVO = 1 \n"
             "/* Clausula ORDER BY */\n",
             "SELECT T.* FROM (SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, ATIVO FROM TELOK_FIS.EMPRESA) T "
             "/* Clausula WHERE */ WHERE UPPER(\"razao_social\") LIKE $1 ESCAPE '' AND ATIVO = 1",
             {"VALOR"}}));

// Rules one at a time.
INSTANTIATE_TEST_SUITE_P(
    Rules, SingleStatement,
    ::testing::Values(
        // Bind variables: one number per name, case-insensitive, first spelling kept; not in literals or
        // comments.
        Case{"SELECT A FROM T WHERE X = :empresa OR Y = :EMPRESA OR Z = :Outro",
             "SELECT A FROM T WHERE X = $1 OR Y = $1 OR Z = $2",
             {"empresa", "Outro"}},
        Case{"SELECT ':X' A, /* :Y */ B FROM T WHERE C = :Z -- :W\n",
             "SELECT ':X' A, /* :Y */ B FROM T WHERE C = $1",
             {"Z"}},
        Case{"SELECT 1 FROM DUAL;", "SELECT 1 FROM DUAL", {}},
        // Pseudo-columns and functions.
        Case{"UPDATE T SET A = SYSDATE, B = USER WHERE C = X.USER",
             "UPDATE T SET A = oracle.sysdate(), B = SESSION_USER WHERE C = X.USER",
             {}},
        Case{"SELECT SQ_X.NEXTVAL, TELOK_MAT.SQ_Y.CURRVAL FROM DUAL",
             "SELECT nextval('sq_x'), currval('telok_mat.sq_y') FROM DUAL",
             {}},
        Case{"SELECT T.ROWID RID, ROWID, T.ROWID FROM T WHERE ROWID = :R",
             "SELECT T.ctid::text RID, ctid::text AS rowid, T.ctid::text AS rowid FROM T WHERE ctid::text = "
             "$1",
             {"R"}},
        Case{"SELECT X.* FROM TABLE(TELOK_MAT.PKG_SOLICITACAO_COMPRA.PPL_ULTIMAS_VENDAS(3)) X",
             "SELECT X.* FROM telok_mat__pkg_solicitacao_compra.ppl_ultimas_vendas(3) X",
             {}},
        // Package names only where the catalog knows the package; schema.table.column stays.
        Case{"SELECT TELOK_MAT.MATERIAL.CODIGO_MATERIAL, TELOK_MAT.CUSTO_MEDIO_HISTORICO(1, SYSDATE, 1), "
             "A.B.C "
             "FROM TELOK_MAT.MATERIAL",
             "SELECT TELOK_MAT.MATERIAL.CODIGO_MATERIAL, TELOK_MAT.CUSTO_MEDIO_HISTORICO(1, "
             "oracle.sysdate(), 1), "
             "A.B.C FROM TELOK_MAT.MATERIAL",
             {}},
        // Quoted identifiers: all upper case folds, mixed case stays.
        Case{"SELECT \"CODIGO_ALMOXARIFADO\", \"Descrição\", \"Data\", \"USER\", \"A1$#\" FROM T",
             "SELECT \"codigo_almoxarifado\", \"Descrição\", \"Data\", \"user\", \"a1$#\" FROM T",
             {}},
        // DECODE.
        Case{"SELECT DECODE(A, 1, DECODE(B, 'x', 10, 20), -1, 30) FROM T",
             "SELECT CASE A WHEN 1 THEN CASE B WHEN 'x' THEN 10 ELSE 20 END WHEN -1 THEN 30 END FROM T",
             {}},
        Case{"SELECT DECODE(:X, NULL, 0, '', 1, B, 2, 3) FROM T",
             "SELECT CASE WHEN ($1) IS NOT DISTINCT FROM (NULL) THEN 0 WHEN ($1) IS NOT DISTINCT FROM "
             "(NULL::text) THEN 1 "
             "WHEN ($1) IS NOT DISTINCT FROM (B) THEN 2 ELSE 3 END FROM T",
             {"X"}},
        // Derived tables, set operations.
        Case{"SELECT * FROM (SELECT A FROM T) WHERE A > 0",
             "SELECT * FROM (SELECT A FROM T) sq_1 WHERE A > 0",
             {}},
        Case{"SELECT A FROM T MINUS SELECT A FROM U", "SELECT A FROM T EXCEPT SELECT A FROM U", {}},
        Case{"SELECT UNIQUE A FROM T", "SELECT DISTINCT A FROM T", {}},
        // ROWNUM as LIMIT.
        Case{"SELECT A FROM T WHERE ROWNUM <= 10", "SELECT A FROM T LIMIT 10", {}},
        Case{"SELECT A FROM T WHERE B = 1 AND ROWNUM < 5", "SELECT A FROM T WHERE B = 1 LIMIT 4", {}},
        Case{"SELECT A FROM T WHERE ROWNUM = 1 AND B = :B FOR UPDATE",
             "SELECT A FROM T WHERE B = $1 LIMIT 1 FOR UPDATE",
             {"B"}},
        Case{"SELECT A FROM T WHERE ROWNUM < :N", "SELECT A FROM T LIMIT GREATEST(ceil($1) - 1, 0)", {"N"}},
        Case{"SELECT A FROM T WHERE :N >= ROWNUM", "SELECT A FROM T LIMIT GREATEST(floor($1), 0)", {"N"}},
        // A fraction lets the whole rows below it through.
        Case{"SELECT A FROM T WHERE ROWNUM <= 2.5", "SELECT A FROM T LIMIT 2", {}},
        Case{"SELECT A FROM T WHERE ROWNUM < 2.5", "SELECT A FROM T LIMIT 2", {}},
        Case{"SELECT A FROM T WHERE ROWNUM <= 0.5E1", "SELECT A FROM T LIMIT 5", {}},
        Case{"SELECT A FROM T WHERE ROWNUM < .5", "SELECT A FROM T LIMIT 0", {}},
        // In a subquery the limit stays with the subquery's rows.
        Case{"SELECT A FROM T WHERE A IN (SELECT B FROM U WHERE ROWNUM <= 3)",
             "SELECT A FROM T WHERE A IN (SELECT B FROM U LIMIT 3)",
             {}},
        Case{"SELECT * FROM (SELECT A FROM T ORDER BY A) WHERE ROWNUM = 1",
             "SELECT * FROM (SELECT A FROM T ORDER BY A) sq_1 LIMIT 1",
             {}},
        // DELETE without FROM.
        Case{"DELETE TELOK_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE CHAVE = :C",
             "DELETE FROM TELOK_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE CHAVE = $1",
             {"C"}},
        // Comments that PostgreSQL would end elsewhere (it nests them) go; the others stay.
        Case{"DELETE FROM T WHERE /* c/*/ ID = 1 AND 2*/*x*/1 = 1",
             "DELETE FROM T WHERE ID = 1 AND 2*/*x*/1 = 1",
             {}},
        Case{"SELECT /* a /* b */ 1 /**/ FROM DUAL", "SELECT 1 /**/ FROM DUAL", {}},
        // The empty string is NULL.
        Case{
            "SELECT NVL('', 'x'), LENGTH(''), N'' FROM T WHERE A = '' OR '' IS NULL",
            "SELECT COALESCE(NULL::text, 'x'), LENGTH(NULL::text), NULL::text FROM T WHERE A = NULL::text OR "
            "NULL::text IS NULL",
            {}},
        // || skips NULL operands; the operands keep Oracle's precedence.
        Case{"SELECT SUBSTR(F.NOME, 1, 10) || ' - ' || F.USERNAME NOME FROM TELOK_RH.FUNCIONARIO F WHERE "
             "F.USERNAME IS "
             "NOT NULL",
             "SELECT NULLIF(concat(NULLIF(SUBSTR(F.NOME, 1, 10), ''), ' - ', F.USERNAME), '') NOME FROM "
             "TELOK_RH.FUNCIONARIO F "
             "WHERE F.USERNAME IS NOT NULL",
             {}},
        Case{"SELECT 'A' || NULL || 'B', -A * 2 || B.C || SYSDATE, CASE WHEN X = 1 THEN 'a' || :P END || 'z' "
             "FROM T WHERE D || E = 'de' AND G LIKE 'x' || :Q",
             "SELECT NULLIF(concat('A', NULL, 'B'), ''), NULLIF(concat(-A * 2, B.C, oracle.sysdate()), ''), "
             "NULLIF(concat(CASE WHEN X = 1 THEN NULLIF(concat('a', $1), '') END, 'z'), '') "
             "FROM T WHERE NULLIF(concat(D, E), '') = 'de' AND G LIKE NULLIF(concat('x', $2), '') ESCAPE ''",
             {"P", "Q"}},
        // LIKE has no escape character in Oracle; a literal pattern without a backslash needs no ESCAPE.
        Case{"SELECT A FROM T WHERE A LIKE 'C:\\temp%' AND B NOT LIKE :P AND C LIKE 'x!%' ESCAPE '!' AND D "
             "LIKE 'y%'",
             "SELECT A FROM T WHERE A LIKE 'C:\\temp%' ESCAPE '' AND B NOT LIKE $1 ESCAPE '' AND C LIKE "
             "'x!%' ESCAPE '!' "
             "AND D LIKE 'y%'",
             {"P"}},
        Case{"SELECT CASE WHEN A LIKE :P THEN 1 END FROM T WHERE (B LIKE UPPER(:P))",
             "SELECT CASE WHEN A LIKE $1 ESCAPE '' THEN 1 END FROM T WHERE (B LIKE UPPER($1) ESCAPE '')",
             {"P"}},
        // LISTAGG as the ordered string aggregate.
        Case{"SELECT LISTAGG(NOME, ', ') WITHIN GROUP (ORDER BY NOME DESC) L, LISTAGG(COD) C FROM T GROUP BY "
             "G",
             "SELECT NULLIF(string_agg((NOME)::text, ', ' ORDER BY NOME DESC), '') L, "
             "NULLIF(string_agg((COD)::text, NULL), '') C FROM T GROUP BY G",
             {}},
        // (+) with SELECT *: the columns keep the order of the FROM list.
        Case{"SELECT * FROM A, B, C WHERE A.K = C.K(+) AND B.K = A.K",
             "SELECT A.*, B.*, C.* FROM A LEFT JOIN C ON A.K = C.K, B WHERE B.K = A.K",
             {}},
        Case{"SELECT * FROM A, B WHERE A.K = B.K(+)", "SELECT * FROM A LEFT JOIN B ON A.K = B.K", {}},
        // Quoted bind names; a q'...' literal holds no bind.
        Case{"SELECT q'[it's :X]' T, :\"Valor\" V, :\"Valor\" W FROM DUAL",
             "SELECT 'it''s :X' T, $1 V, $1 W FROM DUAL",
             {"Valor"}}));

// (+) outer joins.
INSTANTIATE_TEST_SUITE_P(
    OuterJoins, SingleStatement,
    ::testing::Values(
        // Attached right after the referenced item; the rest of the comma list stays.
        Case{"SELECT A.X FROM A, B, C WHERE B.K = A.K AND C.K(+) = B.K AND A.Y = 1",
             "SELECT A.X FROM A, B LEFT JOIN C ON C.K = B.K WHERE B.K = A.K AND A.Y = 1",
             {}},
        // Conditions with the outer item and constants go into ON.
        Case{"SELECT 1 FROM T, U WHERE T.X = U.X(+) AND U.Y(+) = 'A' AND U.Z(+) BETWEEN 1 AND 5",
             "SELECT 1 FROM T LEFT JOIN U ON T.X = U.X AND U.Y = 'A' AND U.Z BETWEEN 1 AND 5",
             {}},
        // Chains: an outer item joined to another outer item.
        Case{"SELECT 1 FROM T, U, V WHERE T.A = U.A(+) AND U.B = V.B(+)",
             "SELECT 1 FROM T LEFT JOIN U ON T.A = U.A LEFT JOIN V ON U.B = V.B",
             {}},
        // Several referenced items: CROSS JOINs with the LEFT JOIN at the end.
        Case{"SELECT 1 FROM T, U, V WHERE U.A(+) = T.A AND U.B(+) = V.B AND V.C = T.C",
             "SELECT 1 FROM T CROSS JOIN V LEFT JOIN U ON U.A = T.A AND U.B = V.B WHERE V.C = T.C",
             {}},
        // Derived table, schema-qualified table name without alias.
        Case{"SELECT 1 FROM TELOK_MAT.MATERIAL, (SELECT K FROM X) D WHERE D.K(+) = MATERIAL.K",
             "SELECT 1 FROM TELOK_MAT.MATERIAL LEFT JOIN (SELECT K FROM X) D ON D.K = MATERIAL.K",
             {}},
        // Inside a subquery and in INSERT ... SELECT.
        Case{"SELECT (SELECT MAX(U.V) FROM T, U WHERE T.A = U.A(+)) M FROM DUAL",
             "SELECT (SELECT MAX(U.V) FROM T LEFT JOIN U ON T.A = U.A) M FROM DUAL",
             {}},
        Case{"INSERT INTO X (A) SELECT T.A FROM T, U WHERE T.A = U.A(+)",
             "INSERT INTO X (A) SELECT T.A FROM T LEFT JOIN U ON T.A = U.A",
             {}}));

// OFFSET 0 keeps a derived table apart where the server would copy a subquery column into each of
// its references; nowhere else.
INSTANTIATE_TEST_SUITE_P(
    Fences, SingleStatement,
    ::testing::Values(
        // Referenced three times: by T.*, in the list and in WHERE; unqualified, through *.
        Case{"SELECT T.*, T.X + 1 Y FROM (SELECT A, (SELECT MAX(B) FROM U WHERE U.A = V.A) X FROM V) T "
             "WHERE T.X > 0",
             "SELECT T.*, T.X + 1 Y FROM (SELECT A, (SELECT MAX(B) FROM U WHERE U.A = V.A) X FROM V OFFSET "
             "0) T "
             "WHERE T.X > 0",
             {}},
        Case{
            "SELECT * FROM (SELECT NVL((SELECT MAX(B) FROM U), 0) AS X FROM V ORDER BY 1) WHERE X > :M OR X "
            "IS "
            "NULL",
            "SELECT * FROM (SELECT COALESCE((SELECT MAX(B) FROM U), 0) AS X FROM V ORDER BY 1 OFFSET 0) sq_1 "
            "WHERE X > "
            "$1 OR X IS NULL",
            {"M"}},
        // Referenced once; a column without subquery referenced twice.
        Case{"SELECT T.X, T.A, T.A FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V) T",
             "SELECT T.X, T.A, T.A FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V) T",
             {}},
        // A WHERE condition that could use an index inside; a join; a limit, a grouping inside.
        Case{"SELECT T.X, T.X FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V) T WHERE T.A = :A AND T.X > 0",
             "SELECT T.X, T.X FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V) T WHERE T.A = $1 AND T.X > 0",
             {"A"}},
        Case{"SELECT T.X, T.X FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V) T, W WHERE W.A = T.A",
             "SELECT T.X, T.X FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V) T, W WHERE W.A = T.A",
             {}},
        Case{"SELECT T.X, T.X FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V WHERE ROWNUM <= 5) T",
             "SELECT T.X, T.X FROM (SELECT A, (SELECT MAX(B) FROM U) X FROM V LIMIT 5) T",
             {}},
        Case{"SELECT T.X, T.X FROM (SELECT A, MAX((SELECT MAX(B) FROM U)) X FROM V GROUP BY A) T",
             "SELECT T.X, T.X FROM (SELECT A, MAX((SELECT MAX(B) FROM U)) X FROM V GROUP BY A) T",
             {}}));

// Typical ERP statements that come through unchanged.
class Corpus : public ::testing::TestWithParam<const char*> {};

// Unlike SingleStatement this compares without norm: blanks and letter case must come back exactly
// as written.
TEST_P(Corpus, Unchanged) {
    const PgStatement st = one(GetParam());
    // The parameter is a char pointer, but the left side is a std::string, so the texts are
    // compared and not the addresses.
    EXPECT_EQ(st.sql, GetParam());
    // One text has :MESES in a literal and another has :NAO_PARAM in a comment; neither may turn
    // into a parameter.
    EXPECT_TRUE(st.params.empty());
}

// These texts avoid what the translator rewrites: COALESCE stands where NVL would be changed, and
// the LIKE patterns are literals without a backslash. A text with SYSDATE, NVL or a bind belongs
// in a SingleStatement suite with its expected result. The literal and the comment full of DECODE,
// USER and (+) check that words there are left alone.
INSTANTIATE_TEST_SUITE_P(
    ErpSelects, Corpus,
    ::testing::Values(
        "SELECT P.CODIGO_PRODUTO, P.DESCRICAO, L.DESCRICAO LINHA FROM TELOK_VEN.PRODUTO P, TELOK_VEN.LINHA L "
        "WHERE "
        "L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA AND P.DESCRICAO LIKE 'PAO%' ORDER BY P.CODIGO_PRODUTO",
        "SELECT G.CODIGO_FAMILIA, COUNT(*) QTDE, SUM(E.ESTOQUE_MAXIMO) MAXIMO FROM TELOK_MAT.GRUPO G JOIN "
        "TELOK_MAT.ESTOQUE E ON E.CODIGO_MATERIAL = G.CODIGO_GRUPO GROUP BY G.CODIGO_FAMILIA HAVING COUNT(*) "
        "> 1",
        "SELECT NOME FROM TELOK_MAT.FAMILIA UNION ALL SELECT NOME FROM TELOK_MAT.GRUPO ORDER BY 1",
        "SELECT CASE WHEN A.CODIGO_EMPRESA = 1 THEN 'Matriz' ELSE 'Filial' END TIPO FROM "
        "TELOK_MAT.ALMOXARIFADO A",
        "SELECT 'Hora: 10:30 :MESES (+) DECODE( USER SYSDATE ROWNUM -- nada' TEXTO FROM DUAL",
        "SELECT /* :NAO_PARAM, USER, (+) e SYSDATE aqui */ 1 UM FROM DUAL",
        "SELECT COALESCE(M.LEAD_TIME, 0) + 1 PRAZO, TO_CHAR(SC.DATA, 'DD/MM/YYYY HH24:MI') DATA_TEXTO FROM "
        "TELOK_MAT.MATERIAL M, TELOK_MAT.SOLICITACAO_COMPRA SC WHERE SC.CODIGO_MATERIAL = M.CODIGO_MATERIAL",
        "SELECT * FROM TELOK_MAT.ESTOQUE E WHERE E.CODIGO_MATERIAL IN (SELECT M.CODIGO_MATERIAL FROM "
        "TELOK_MAT.MATERIAL M WHERE M.SITUACAO = 'D')",
        "SELECT E.CODIGO_ALMOXARIFADO FROM TELOK_MAT.ESTOQUE E WHERE E.ESTOQUE_MINIMO BETWEEN 1 AND 10 AND "
        "E.ESTOQUE_MAXIMO > 0",
        "SELECT MAX(TRUNC(SC.DATA)) ULTIMA FROM TELOK_MAT.SOLICITACAO_COMPRA SC WHERE SC.DATA >= "
        "ADD_MONTHS(TRUNC(SC.DATA), -3)",
        "SELECT A.NOME FROM TELOK_MAT.ALMOXARIFADO A WHERE NOT EXISTS (SELECT 1 FROM TELOK_MAT.ESTOQUE E "
        "WHERE "
        "E.CODIGO_ALMOXARIFADO = A.CODIGO_ALMOXARIFADO)",
        "SELECT DISTINCT P.CODIGO_UNIDADE_MEDIDA FROM TELOK_VEN.PRODUTO P ORDER BY P.CODIGO_UNIDADE_MEDIDA "
        "DESC",
        "SELECT ROUND(IC.QUANTIDADE * IC.VALOR_UNITARIO, 2) TOTAL FROM TELOK_MAT.ITEM_COMPRA IC LEFT OUTER "
        "JOIN "
        "TELOK_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = IC.ANO_ORDEM_COMPRA AND O.NUMERO_ORDEM_COMPRA = "
        "IC.NUMERO_ORDEM_COMPRA",
        "SELECT F.NOME, (SELECT COUNT(1) FROM TELOK_MAT.GRUPO G WHERE G.CODIGO_FAMILIA = F.CODIGO_FAMILIA) "
        "GRUPOS "
        "FROM TELOK_MAT.FAMILIA F",
        "SELECT T.CODIGO_EMPRESA, T.TOTAL FROM (SELECT O.CODIGO_EMPRESA, COUNT(*) TOTAL FROM "
        "TELOK_MAT.ORDEM_COMPRA "
        "O GROUP BY O.CODIGO_EMPRESA) T WHERE T.TOTAL > 5",
        "SELECT E.RAZAO_SOCIAL FROM TELOK_FIS.EMPRESA E WHERE UPPER(E.RAZAO_SOCIAL) LIKE '%ALIMENTOS%' AND "
        "E.CODIGO_EMPRESA <> 0",
        "SELECT IC.CODIGO_MATERIAL, COALESCE(IC.FRETE, 0) + COALESCE(IC.VALOR_IPI, 0) ENCARGOS FROM "
        "TELOK_MAT.ITEM_COMPRA IC "
        "WHERE IC.TIPO_ACRESCIMO_DESCONTO IN ('P', 'V') OR IC.VALOR_TOTAL IS NULL",
        "SELECT L.DESCRICAO FROM TELOK_VEN.LINHA L WHERE L.DESCRICAO = 'D''AGUA' ORDER BY L.DESCRICAO",
        "SELECT O.NUMERO_ORDEM_COMPRA FROM TELOK_MAT.ORDEM_COMPRA O WHERE O.DATA_EMISSAO > "
        "TO_DATE('01/01/2024', "
        "'DD/MM/YYYY') INTERSECT SELECT IC.NUMERO_ORDEM_COMPRA FROM TELOK_MAT.ITEM_COMPRA IC"));

// The insert uses one parameter in two places. Binding is by name, so the second place must point
// back to the first number and take no new one.
TEST(RequisitionInsert, RepeatedParameterBoundOnce) {
    const PgStatement st = one(UPD_Solicitacao_insert);
    // ASSERT, because the two index checks below would read past the end of a shorter list.
    ASSERT_EQ(st.params.size(), 26u);
    // The list counts from 0 and the numbers from 1, so index 2 is $3, the repeated one, and index
    // 25 is $26, the last.
    EXPECT_EQ(st.params[2], "CODIGO_OBJETO_CUSTO_ORCAMENTO");
    EXPECT_EQ(st.params[25], "ORIGEM");
    EXPECT_EQ(count(st.sql, "$3,"), 2u);
    // The comment between "insert into" and the table name is kept in place.
    EXPECT_HAS(st.sql, "insert into /*PRG# 2076*/ TELOK_MAT.SOLICITACAO_COMPRA(ANO_SOLICITACAO,");
    // After $15 the list goes back to $3 and then on with $16, so from that point a value's number
    // is one less than its place in the list.
    EXPECT_HAS(st.sql, "values($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $3, $16,");
    EXPECT_HAS(st.sql, "$24, $25, $26)");
}

// What the translation tells the connection about planning and results.
TEST(StatementTraits, EmptyRecordQueriesAndPlansIndependentOfValues) {
    // Two facts about a statement that are found in its text alone, without asking the server.
    struct TraitCase {
        const char* oracle;
        // True must be certain, while false promises nothing: "1 = 2 AND S.A = :A" gives no row
        // either but is left false. An aggregate or a UNION makes it false, since rows can come
        // back despite the condition. 1.0 = 1 is true although its two sides are written
        // differently, so unequal texts are not enough.
        bool neverReturnsRows;
        // True when a bound value takes part in finding rows, as in a WHERE, even one inside a
        // subquery of VALUES. Values that are merely stored, as in INSERT ... VALUES (:A, :B),
        // leave it false.
        bool valuesShapePlan;
    };
    // The pairs differ in one point each where they can: 1 = 2 against 1 = 1, plain VALUES against
    // VALUES with a subquery.
    const TraitCase cases[] = {
        {"SELECT S.* FROM TELOK_MAT.V_SOLICITACAO_COMPRA_USUARIO S WHERE 1 = 2", true, false},
        {"SELECT S.* FROM T S WHERE 1=0 ORDER BY S.A", true, false},
        {"SELECT S.* FROM T S WHERE 1 = 1", false, false},
        {"SELECT S.* FROM T S WHERE 1.0 = 1", false, false},
        {"SELECT COUNT(*) FROM T S WHERE 1 = 2", false, false}, // an aggregate still gives a row
        {"SELECT S.A FROM T S WHERE 1 = 2 UNION SELECT 1 FROM DUAL", false, false},
        {"SELECT S.A FROM T S WHERE 1 = 2 AND S.A = :A", false, true},
        {"SELECT S.A FROM T S WHERE S.A = :A", false, true},
        {"SELECT TELOK_MAT.SQ_SOLICITACAO_COMPRA.NEXTVAL SEQUENCIAL FROM DUAL", false, false},
        {"INSERT INTO T (A, B) VALUES (:A, :B)", false, false},
        {"INSERT INTO T (A, B) SELECT :A, B FROM U WHERE U.C = :C", false, true},
        {"INSERT INTO T (A, B) VALUES (:A, (SELECT MAX(B) FROM U WHERE U.C = :C))", false, true},
        {"UPDATE T SET B = :B WHERE A = :A", false, true},
        {"DELETE FROM T WHERE A = :A", false, true},
    };
    for (const TraitCase& c : cases) {
        const PgStatement st = one(c.oracle);
        // The Oracle text goes with the failure, as the loop sets no trace of its own.
        EXPECT_EQ(st.neverReturnsRows, c.neverReturnsRows) << c.oracle;
        EXPECT_EQ(st.valuesShapePlan, c.valuesShapePlan) << c.oracle;
    }
}

// Anonymous blocks: one statement per inner statement, each numbered on its own.
TEST(Blocks, OneStatementPerInnerStatement) {
    // The text of one inner statement and the names it needs, in the order of its own numbers.
    struct Expected {
        std::string sql;
        std::vector<std::string> params;
    };
    // A block and the statements it must give, in the order they are to run.
    struct BlockCase {
        const char* oracle;
        std::vector<Expected> expected;
    };
    // In the block with three statements, :A is $1 of the CALL. The UPDATE starts again: :b is $1
    // and :a is $2, listed as "a", the spelling first met in that statement. Each statement must
    // therefore be bound with its own list. A name standing alone, such as P, is a procedure call
    // without arguments.
    const std::vector<BlockCase> cases = {
        {"BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;",
         {{"CALL telok__pkg_telok.set_empresa($1)", {"empresa"}}}},
        {"BEGIN TELOK.SET_NLS_PARAMETERS; END;", {{"CALL telok.set_nls_parameters()", {}}}},
        {"BEGIN  TELOK_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;",
         {{"CALL telok_fis__pkg_inconsistencia_contabil.grava_inconsistencia()", {}}}},
        {"BEGIN  TELOK_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
         "TELOK_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
         {{"CALL telok_fis__pkg_inconsistencia_contabil.zera_inconsistencia()", {}},
          {"DELETE FROM TELOK_FIS.INCONSISTENCIA_CONTABILIZACAO", {}}}},
        {"begin\n  TELOK.PKG_TELOK.SET_EMPRESA(:A);\n  UPDATE T SET X = :b, D = SYSDATE WHERE Y = :a;\n  "
         "P;\nend;",
         {{"CALL telok__pkg_telok.set_empresa($1)", {"A"}},
          {"UPDATE T SET X = $1, D = oracle.sysdate() WHERE Y = $2", {"b", "a"}},
          {"CALL p()", {}}}},
        // Nothing to run: a valid no-op.
        {"BEGIN NULL; END;", {}},
        {"begin null; null; end;", {}},
    };
    // Calls translateOracle directly, because one() accepts nothing but a single statement and a
    // block may give several or none.
    for (const auto& c : cases) {
        const Translation t = translateOracle(c.oracle, catalog());
        // ASSERT keeps the loop below from indexing past the translated statements. For an empty
        // block both sizes are 0 and there is nothing more to compare.
        ASSERT_EQ(t.statements.size(), c.expected.size()) << c.oracle;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(norm(t.statements[i].sql), norm(c.expected[i].sql)) << c.oracle;
            EXPECT_EQ(t.statements[i].params, c.expected[i].params) << c.oracle;
        }
    }
}

// The order of the three statements is the point: parameters are hidden from the log, then the
// password is sent as $1, then logging is put back.
TEST(SetRole, PasswordTravelsAsParameterWithItsLoggingOff) {
    const Translation t = translateOracle("SET ROLE TELOK_USER IDENTIFIED BY :SENHA", catalog());
    ASSERT_EQ(t.statements.size(), 3u);
    EXPECT_EQ(t.statements[0].sql, "SELECT telok.oculta_parametros_no_log()");
    // The role's name is folded to lower case, since it now travels as a text literal, which the
    // server does not fold as it does an unquoted name.
    EXPECT_EQ(t.statements[1].sql, "SELECT telok.set_role_identified('telok_user', $1)");
    // The password has no place in the SQL text; the text holds its number and the list its name.
    EXPECT_EQ(t.statements[1].params, std::vector<std::string>{"SENHA"});
    EXPECT_EQ(t.statements[2].sql, "SELECT telok.restaura_parametros_no_log()");
}

// The password form needs a function on the server that the catalog has to announce among its
// conventions. Without it the statement is refused and not run with the password left out, while a
// SET ROLE without a password passes as it is.
TEST(SetRole, WithoutTheServersCheckThePasswordFormIsRefused) {
    PackageCatalog without = catalog();
    // Changes a copy, so the shared catalog stays as the other tests expect it.
    without.conventions = {};
    EXPECT_THROW(translateOracle("SET ROLE TELOK_USER IDENTIFIED BY :SENHA", without), TranslationError);
    EXPECT_EQ(translateOracle("SET ROLE TELOK_USER", without).statements.at(0).sql, "SET ROLE TELOK_USER");
}

// The error must name the clause, so the reader knows what to change, but must not repeat the
// password, as an error text travels further than the statement does.
TEST(SetRole, LiteralPasswordRefusedWithoutEchoingIt) {
    try {
        translateOracle("SET ROLE TELOK_USER IDENTIFIED BY segredo123", catalog());
        // Leaves the test at once: with no exception there is no message to look at.
        FAIL() << "literal password accepted";
    } catch (const TranslationError& e) {
        EXPECT_NE(std::string(e.what()).find("IDENTIFIED BY"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("segredo123"), std::string::npos);
    }
}

// Schema and package are given apart and in mixed case, and still match the entry
// telok_mat__pkg_ordem_compra. MATERIAL is no package, which is why
// TELOK_MAT.MATERIAL.CODIGO_MATERIAL can be read as schema, table and column.
TEST(PackageCatalog, ComparesInLowerCase) {
    EXPECT_TRUE(catalog().isPackage("TELOK_MAT", "Pkg_Ordem_Compra"));
    EXPECT_FALSE(catalog().isPackage("TELOK_MAT", "MATERIAL"));
    // With an empty catalog the three-part name stays as written: a PKG_ prefix alone does not
    // make something a package.
    const PackageCatalog empty;
    EXPECT_EQ(translateOracle("SELECT TELOK.PKG_TELOK.X FROM DUAL", empty).statements.at(0).sql,
              "SELECT TELOK.PKG_TELOK.X FROM DUAL");
}

// A call of a function with a row form is a subquery over that form, wherever a subquery may stand;
// other calls, and every call in a CALL's arguments, stay calls.
TEST(RowForms, CallsBecomeSubqueriesOverTheRowForm) {
    // The match is on the full name with its schema: CUSTO_MEDIO_HISTORICO merely starts like an
    // entry, OUTRO.CUSTO_MEDIO has another schema, and M.CUSTO_MEDIO without parentheses is a
    // column. In the block the call stays a call, because PostgreSQL does not allow a subquery in
    // the arguments of CALL.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SELECT TELOK_MAT.CUSTO_MEDIO(M.C, SYSDATE, 1) X FROM M",
         "SELECT (SELECT * FROM telok_mat.custo_medio__em_linha(M.C, oracle.sysdate(), 1)) X FROM M"},
        {"SELECT SUM(telok_mat.pkg_ordem_compra.Quantidade_Pendente (M.C, 1)) FROM M GROUP BY M.D",
         "SELECT SUM((SELECT * FROM telok_mat__pkg_ordem_compra.quantidade_pendente__em_linha(M.C, 1))) FROM "
         "M "
         "GROUP BY M.D"},
        {"UPDATE T SET Q = TELOK_MAT.PKG_ORDEM_COMPRA.QUANTIDADE_PENDENTE(T.C, DECODE(:E, 0, 1, :E))",
         "UPDATE T SET Q = (SELECT * FROM telok_mat__pkg_ordem_compra.quantidade_pendente__em_linha(T.C, "
         "CASE $1 "
         "WHEN 0 THEN 1 ELSE $1 END))"},
        // no row form, not a call, another schema's function of the same name
        {"SELECT TELOK_MAT.CUSTO_MEDIO_HISTORICO(1, SYSDATE, 1), M.CUSTO_MEDIO, OUTRO.CUSTO_MEDIO(1) FROM M",
         "SELECT TELOK_MAT.CUSTO_MEDIO_HISTORICO(1, oracle.sysdate(), 1), M.CUSTO_MEDIO, "
         "OUTRO.CUSTO_MEDIO(1) "
         "FROM M"},
        {"BEGIN TELOK.PKG_TELOK.P(TELOK_MAT.CUSTO_MEDIO(1, SYSDATE, 1)); END;",
         "CALL telok__pkg_telok.p(TELOK_MAT.CUSTO_MEDIO(1, oracle.sysdate(), 1))"},
    };
    for (const auto& [oracle, pg] : cases) {
        SCOPED_TRACE(oracle);
        // one() serves the block as well, since it holds a single call.
        EXPECT_EQ(norm(one(oracle).sql), norm(pg));
    }
}

// Constructs without an exact translation: an error naming them, never different SQL.
TEST(Unsupported, ErrorNamesTheConstruct) {
    // The second text is looked for in the message, so the wording of the errors is fixed here.
    // ROWNUM beside ORDER BY or COUNT is refused because Oracle numbers the rows before sorting
    // and grouping, and LIMIT cuts after. 'a' || 1 + 2 is refused because Oracle reads it as ('a'
    // || 1) + 2 and PostgreSQL as 'a' || (1 + 2).
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"SELECT A FROM T START WITH A = 1 CONNECT BY PRIOR A = B", "START WITH"},
        {"SELECT A FROM T CONNECT BY PRIOR A = B", "CONNECT BY"},
        {"MERGE INTO T USING S ON (T.A = S.A) WHEN MATCHED THEN UPDATE SET T.B = S.B", "MERGE"},
        {"INSERT INTO T (A) VALUES (1) RETURNING A INTO :X", "RETURNING INTO"},
        {"SELECT A INTO :X FROM T", "SELECT ... INTO"},
        {"SELECT A FROM T, U WHERE T.X = U.X(+) OR T.Y = 1", "(+) dentro de OR"},
        {"SELECT A FROM T, U WHERE (T.X = U.X(+) OR T.Y = 1)", "(+) dentro de OR"},
        {"SELECT A FROM T, U WHERE T.X(+) = U.X(+)", "(+) em mais de uma tabela"},
        {"SELECT A FROM T, U WHERE X(+) = U.X", "(+) em coluna sem o alias"},
        {"SELECT A FROM T, U WHERE T.X(+) = U.X AND U.Y(+) = T.Y", "(+) circular"},
        {"SELECT A FROM T, U WHERE U.X(+) = (SELECT MAX(Z) FROM V)", "(+) em condição com subconsulta"},
        {"SELECT A FROM T JOIN V ON V.A = T.A, U WHERE T.X = U.X(+)", "(+) junto com JOIN ANSI"},
        {"SELECT A FROM T, U WHERE T.X = W.X(+)", "(+) em coluna de tabela não identificada"},
        {"SELECT T.X(+) FROM T", "(+)"},
        {"SELECT ROWNUM, A FROM T", "ROWNUM"},
        {"SELECT A FROM T WHERE ROWNUM <= 5 ORDER BY A", "ROWNUM com GROUP BY, HAVING ou ORDER BY"},
        {"SELECT COUNT(*) FROM T WHERE ROWNUM <= 5", "ROWNUM com função de agregação"},
        {"SELECT A FROM T WHERE ROWNUM > 5", "ROWNUM"},
        {"DECLARE X NUMBER; BEGIN NULL; END;", "DECLARE"},
        {"BEGIN X := 1; END;", "atribuição PL/SQL"},
        {"BEGIN IF 1 = 1 THEN P; END IF; END;", "IF"},
        {"BEGIN FOR R IN (SELECT 1 FROM DUAL) LOOP P; END LOOP; END;", "FOR"},
        {"BEGIN P; EXCEPTION WHEN OTHERS THEN NULL; END;", "EXCEPTION"},
        {"SET ROLE TELOK_USER IDENTIFIED BY \"segredo\"", "IDENTIFIED BY"},
        {"SELECT * FROM T@REMOTO", "database link"},
        // ROWNUM anywhere but an AND conjunct of its block's WHERE.
        {"SELECT A FROM T WHERE A = 1 OR ROWNUM <= 2", "ROWNUM fora de uma condição"},
        {"SELECT A FROM T WHERE A = 1 OR A = 2 AND ROWNUM <= 2", "ROWNUM fora de uma condição"},
        {"SELECT A FROM T WHERE (ROWNUM <= 2 OR A = 1) AND B = 2", "ROWNUM fora de uma condição"},
        {"SELECT A FROM T WHERE NOT ROWNUM > 2", "ROWNUM fora de uma condição"},
        {"SELECT A, ROW_NUMBER() OVER (ORDER BY A) N FROM T WHERE ROWNUM <= 2",
         "ROWNUM com função analítica"},
        {"SELECT A FROM T WHERE ROWNUM <= 1e30", "ROWNUM comparado com número fora do intervalo"},
        {"SELECT A FROM T WHERE ROWNUM <= 99999999999999999999",
         "ROWNUM comparado com número fora do intervalo"},
        {"SELECT A FROM T WHERE ROWNUM = 2", "ROWNUM fora de uma condição"},
        // (+) beside an OR of the WHERE: the OR binds the whole condition.
        {"SELECT A FROM T, U WHERE T.X = U.X(+) AND T.Y = 1 OR T.Z = 2", "(+) dentro de OR"},
        // || beside a bare + or -, whose precedence differs in PostgreSQL.
        {"SELECT 'a' || 1 + 2 FROM DUAL", "operador || antes de + ou -"},
        {"SELECT 1 + 2 || 'a' FROM DUAL", "operador || depois de + ou -"},
        {"SELECT || 'a' FROM DUAL", "operador || sem operando"},
        {"SELECT LISTAGG(DISTINCT A, ',') WITHIN GROUP (ORDER BY A) FROM T", "LISTAGG(DISTINCT"},
        {"SELECT LISTAGG(A, ',') WITHIN GROUP (ORDER BY A) OVER (PARTITION BY B) FROM T", "LISTAGG ... OVER"},
        {"SELECT LISTAGG(A, ',' ON OVERFLOW TRUNCATE) WITHIN GROUP (ORDER BY A) FROM T", "ON OVERFLOW"},
    };
    for (const auto& [sql, construct] : cases) {
        try {
            // Must throw. If it does not, the failure shows the SQL that came out, and the test
            // for an empty list covers a block that gives no statement.
            const Translation t = translateOracle(sql, catalog());
            ADD_FAILURE() << sql << " translated to "
                          << (t.statements.empty() ? "" : t.statements.front().sql);
        } catch (const TranslationError& e) {
            // Finding the construct shows that the text was refused for the intended reason and
            // not for some other one.
            EXPECT_NE(std::string(e.what()).find(construct), std::string::npos) << sql << ": " << e.what();
        }
    }
}

// Checks just that such texts are refused, not the wording: an open literal, comment or quoted
// bind, unbalanced parentheses, blank text and two statements at once.
TEST(Unsupported, MalformedText) {
    // A single semicolon at the end is accepted, as "SELECT 1 FROM DUAL;" in the Rules suite
    // shows; here it is the second statement behind it that is refused.
    for (const char* sql :
         {"SELECT 'abc FROM DUAL", "SELECT (1 FROM DUAL", "SELECT 1) FROM DUAL", "   ",
          "SELECT 1 FROM DUAL; SELECT 2 FROM DUAL", "SELECT 1 /* FROM DUAL", "SELECT :\"X FROM DUAL"})
        EXPECT_THROW(translateOracle(sql, catalog()), TranslationError) << sql;
}

// The whole literal, NULs inside included.
template <std::size_t N> std::string withNul(const char (&text)[N]) {
    // N counts the terminator the compiler adds, hence N - 1. "DELETE FROM T\0 WHERE ID = 1" gives
    // 27 characters, where a string built from the pointer alone would end after 13.
    return std::string(text, N - 1);
}

// Refusals whose message must say what was wrong.
TEST(Unsupported, TextThatIsNotOneStatementNamesWhy) {
    // The texts are std::string and not char pointers, so that their NULs survive. A NUL is
    // refused wherever it stands: between words, in a literal, in a comment and in a quoted name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // libpq would stop reading at the NUL and run what comes before it.
        {withNul("DELETE FROM T\0 WHERE ID = 1"), "NUL"},
        {withNul("SELECT 'a\0b' FROM DUAL"), "NUL"},
        {withNul("SELECT 1 /* \0 */ FROM DUAL"), "NUL"},
        {withNul("SELECT \"A\0\" FROM DUAL"), "NUL"},
        {"SELECT " + std::string(1001, '(') + "1" + std::string(1001, ')') + " FROM DUAL", "1000 níveis"},
    };
    for (const auto& [sql, why] : cases) {
        try {
            // The result is not used; only the exception matters.
            translateOracle(sql, catalog());
            // Cut to 40 characters, as the nested text has more than 2000.
            ADD_FAILURE() << "translated: " << sql.substr(0, 40);
        } catch (const TranslationError& e) {
            // The reason has to be in the message, since a general syntax error would not tell the
            // user about a NUL that cannot be seen.
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

// Huge and deep statements translate (each took tens of seconds, or crashed, when rewrites copied
// whole subtrees).
TEST(Size, DeepAndLongStatementsTranslate) {
    // Exactly 1000 levels, the most that is accepted; 1001 are refused in
    // TextThatIsNotOneStatementNamesWhy. The parentheses must come back untouched.
    const std::string deep = "SELECT " + std::string(1000, '(') + "1" + std::string(1000, ')') + " FROM DUAL";
    EXPECT_EQ(one(deep).sql, deep);
    // Builds 200000 conditions, each with its own parameter. That is more than a PostgreSQL
    // statement can bind, so the text serves for translation alone and is not meant to be run.
    std::string wide = "SELECT A FROM T WHERE B0 = :P0";
    for (int i = 1; i < 200000; ++i) wide += " AND B" + std::to_string(i) + " = :P" + std::to_string(i);
    // The ROWNUM condition stands at the far end, so the whole chain of ANDs has to be gone
    // through to take it out.
    const PgStatement st = one(wide + " AND ROWNUM <= 1");
    EXPECT_EQ(st.params.size(), 200000u);
    // P0 is $1, so P199999 is $200000. The last 25 characters are exactly this text, which also
    // shows that no AND was left where the ROWNUM condition stood.
    EXPECT_EQ(st.sql.substr(st.sql.size() - 25), "B199999 = $200000 LIMIT 1");
}

// Whether a statement gives rows is read from the statement, not from its first characters.
TEST(Rows, AStatementSaysWhetherItReturnsRows) {
    // The first six begin with a word, a comment, a parenthesis or WITH and all give rows. The
    // last three contain a SELECT but only feed a change with it, so searching the text for that
    // word would be wrong as well.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT 1 FROM DUAL", true},
        {"/* PRG */ SELECT 1 FROM DUAL", true},
        {"-- c\nselect 1 from dual", true},
        {"(SELECT 1 FROM DUAL) UNION (SELECT 2 FROM DUAL)", true},
        {"((SELECT 1 FROM DUAL))", true},
        {"WITH X AS (SELECT 1 A FROM DUAL) SELECT A FROM X", true},
        {"INSERT INTO T (A) SELECT 1 FROM DUAL", false},
        {"UPDATE T SET A = (SELECT 1 FROM DUAL)", false},
        {"DELETE T WHERE A IN (SELECT 1 FROM DUAL)", false},
    };
    // The answer decides whether a statement can be opened for rows, so both directions are
    // checked.
    for (const auto& [sql, rows] : cases) EXPECT_EQ(one(sql).returnsRows, rows) << sql;
}

} // namespace
