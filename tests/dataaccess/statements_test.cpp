// Every statement the module sends translates and runs on the demo database, with its parameters,
// through the data-access layer, as a buyer would run it.

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"

using namespace dataaccess;

namespace {

// The directory is compiled in, so the working directory does not matter. A file that cannot be
// opened gives an empty string and no exception; a wrong name therefore shows up later, where the
// statement is used.
std::string moduleSql(const std::string& file) {
    std::ifstream in(std::string(TELOK_SOURCE_DIR) + "/console/sql/" + file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cases fill the members by position, so a new member belongs at the end, with a default
// value.
struct Statement {
    std::string name;
    std::string sql;
    std::vector<std::pair<std::string, Value>> params;
    // Chooses between open() for rows and execSQL() for changes and blocks in StatementsTest::run.
    bool returnsRows = true;
    // 0 asks only that the statement runs; 1 also asks that the demo data give at least one row.
    int minRows = 0;
};

// Runs the module's statements as the buyer COMPRADOR1, with company 1 already set in the session,
// so that they find the state a buyer's screens work in.
class StatementsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The module's statements run under the module's conventions.
        telok::adotaConvencoesDoServidor();
        adopted.emplace(db.connInfo("COMPRADOR1"));
        // This query names no database, unlike the one of the log test, which is bound to "Login".
        // It runs outside a try: if the company cannot be set, the exception fails the test before
        // its own statements start.
        Query q;
        q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
        q.paramByName("empresa").setAsFloat(1);
        q.execSQL();
    }
    void TearDown() override { adopted.reset(); }
    // Takes a new Query each time, so no text or value is left from the statement before. An error
    // is recorded under the statement's name and does not stop the caller.
    void run(const Statement& s) {
        SCOPED_TRACE(s.name);
        Query q;
        q.setSqlText(s.sql);
        // After setSqlText, because the parameters come from the text.
        for (const auto& [n, v] : s.params) q.paramByName(n).setValue(v);
        try {
            if (s.returnsRows) {
                q.open();
                // With minRows at 0 this holds for an empty result too, so such a case checks just
                // that the query opens.
                EXPECT_GE(q.recordCount(), s.minRows);
            } else {
                q.execSQL();
            }
        } catch (const DatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Reads one number through db, apart from the layer under test. std::stod throws on text that
    // does not start with a number, so a lookup that finds nothing usable ends the test instead of
    // passing on a made-up value.
    double scalar(const std::string& sql) { return std::stod(db.scalar(sql)); }

    testsupport::TestDatabase db{"telok_demo_template"};
    std::optional<testsupport::AdoptedConnection> adopted;
};

TEST_F(StatementsTest, SessionHelperAndLookupStatements) {
    // The warehouse is looked up in the demo data, so the test does not depend on a fixed code.
    const double almox =
        scalar("select almoxarifado_padrao from telok_ven.parametros where codigo_empresa = 1");
    // Used twice below, inside the frame the search dialogs put around a SELECT: once filtered by
    // description and sorted, once filtered by code and with only the ORDER BY marker comment at
    // its end.
    const std::string lookup = moduleSql("pesquisa_almoxarifado.sql");
    // The order counts, since the statements share one session: the role is set first, and the
    // inconsistencies are written, listed and then cleared. "datas do comando" returns its single
    // row only if all three dates agree, so its minimum of 1 is the real check.
    const std::vector<Statement> statements = {
        {"papel", "SET ROLE TELOK_USER IDENTIFIED BY :SENHA", {{"SENHA", TELOK_TEST_ROLE_PASSWORD}}, false},
        {"sessão: leitura",
         "select * from telok.telok_session where name like '*BDE*%' order by n_value",
         {}},
        {"sessão: exclusão", "delete telok.telok_session where name like '*BDE*%'", {}, false},
        {"empresa", "BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;", {{"empresa", 1.0}}, false},
        {"nls", "BEGIN TELOK.SET_NLS_PARAMETERS; END;", {}, false},
        {"nome da empresa",
         "select RAZAO_SOCIAL NOME from TELOK_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
         {{"empresa", 1.0}},
         true,
         1},
        {"usuário", "select user \"USER\" from dual", {}, true, 1},
        {"busca valor",
         "SELECT CODIGO_FUNCIONARIO FROM TELOK_RH.FUNCIONARIO WHERE USERNAME = :1\nAND (1 = 1)",
         {{"1", "COMPRADOR1"}},
         true,
         1},
        {"empresa atual", "select TELOK.PKG_TELOK.Get_Empresa EMPRESA from dual", {}, true, 1},
        {"sequência", "SELECT TELOK_MAT.SQ_SOLICITACAO_COMPRA.NEXTVAL SEQUENCIAL FROM DUAL", {}, true, 1},
        {"data do servidor", "SELECT SYSDATE \"Data\" FROM DUAL", {}, true, 1},
        // Worked out once for the statement, the dates equal those worked out per row.
        {"datas do comando",
         "SELECT * FROM (SELECT TRUNC(SYSDATE) H, ADD_MONTHS(TRUNC(SYSDATE), -:M) A, SYSDATE S FROM DUAL) X "
         "WHERE X.H = TRUNC(SYSDATE) AND X.A = ADD_MONTHS(TRUNC(SYSDATE), -:M) AND X.S = SYSDATE",
         {{"M", 3.0}},
         true,
         1},
        {"almoxarifado padrão", moduleSql("almoxarifado_padrao.sql"), {{"codigo_empresa", 1.0}}, true, 1},
        {"valida almoxarifado",
         moduleSql("valida_almoxarifado.sql"),
         {{"CODIGO_ALMOXARIFADO", almox}},
         true,
         1},
        {"pesquisa de almoxarifado",
         "SELECT * FROM (\n" + lookup +
             ")\n/* Clausula WHERE */\nWHERE UPPER(\"Descrição\") LIKE :VALOR\n"
             "/* Clausula ORDER BY */\nORDER BY \"Código\"",
         {{"VALOR", "%A%"}},
         true,
         1},
        {"pesquisa por código",
         "SELECT * FROM (\n" + lookup +
             ")\n/* Clausula WHERE */\nWHERE \"Código\" >= :VALOR\n"
             "/* Clausula ORDER BY */",
         {{"VALOR", "1"}},
         true,
         1},
        {"pesquisa variante 1",
         "select CODIGO_ALMOXARIFADO, NOME from TELOK_MAT.V_ALMOXARIFADO  where NOME like :WordSearch "
         "order by \"NOME\" DESC /* ORDER DESC */",
         {{"WordSearch", "%"}},
         true,
         1},
        {"pesquisa relatório",
         "SELECT T.*  FROM (\nselect CODIGO_ALMOXARIFADO, NOME, 1 ATIVO from TELOK_MAT.V_ALMOXARIFADO\n) T \n"
         "/* Clausula WHERE */\nWHERE LOWER(\"NOME\") LIKE :VALOR\n/* Clausula ORDER BY */\n AND ATIVO = 1 ",
         {{"VALOR", "%"}},
         true,
         1},
        {"tradução de erro",
         "select telok.pkg_erro.mensagem_erro(:1) mensagem from dual",
         {{"1", "ERROR:  division by zero"}},
         true,
         1},
        {"inconsistências: grava",
         "BEGIN  TELOK_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;",
         {},
         false},
        {"inconsistências: lista",
         "select i.*,\n       substr(i.descricao_erro, 1, 250) descricao\n  from "
         "telok_fis.inconsistencia_contabilizacao i\n"
         "order by i.data,\n         i.especie",
         {}},
        {"inconsistências: zera",
         "BEGIN  TELOK_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
         "TELOK_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
         {},
         false},
    };
    for (const Statement& s : statements) run(s);
}

// The console's queries come first, then one requisition through its life: inserted, changed and
// deleted, with a look at the table after each step.
TEST_F(StatementsTest, ConsoleRequisitionAndOrderStatements) {
    const double almox =
        scalar("select almoxarifado_padrao from telok_ven.parametros where codigo_empresa = 1");
    // The joins keep products that have a requisition and belong to a group in which the buyer may
    // request purchases. Taking the lowest number makes the choice repeatable.
    const double produto =
        scalar("select p.sequencial_produto from telok_ven.produto p join telok_mat.solicitacao_compra s "
               "on s.codigo_material = p.codigo_material join telok_mat.grupo_usuario g "
               "on g.codigo_grupo = p.codigo_grupo and g.usuario = 'COMPRADOR1' and g.solicita_compra = 1 "
               "order by 1 limit 1"); // a product of the buyer's console
    // ESTOQUE_MINIMO is a switch in this query: 1 keeps products whose stock is at or below the
    // minimum, and 0 lets them all through. With 0 at least one row can be expected whatever the
    // stock levels are.
    run({"recomendação",
         moduleSql("Q_Principal.sql"),
         {{"MESES", 3.0}, {"CODIGO_ALMOXARIFADO", almox}, {"ESTOQUE_MINIMO", 0.0}},
         true,
         1});
    run({"transação", "select 1 from dual", {}, true, 1});
    // Company 0 makes the condition compare the company column with itself, so requisitions of
    // every company qualify. No minimum is set for the rows.
    run({"solicitações do produto",
         moduleSql("Solicitacao_MainTable.sql"),
         {{"CODIGO_EMPRESA", 0.0}, {"SEQUENCIAL_PRODUTO", produto}}});
    run({"ordens do produto",
         moduleSql("OrdensCompra_MainTable.sql"),
         {{"CODIGO_EMPRESA", 1.0}, {"SEQUENCIAL_PRODUTO", produto}}});

    // The requisition record: an empty record of the view, inserted through the update object,
    // then changed and deleted through the requisition view's statements.
    Query rec;
    rec.setSqlText(moduleSql("Q_Solicitacao.sql"));
    UpdateSQL upd;
    // The insert statement that applyUpdates sends for the new record; its values come from the
    // fields filled below.
    upd.setInsertSQL(moduleSql("UPD_Solicitacao_insert.sql"));
    // Set together with updateObject before the query is opened, so the record filled below goes
    // to the server through upd at applyUpdates.
    rec.cachedUpdates = true;
    rec.updateObject = &upd;
    rec.open();
    EXPECT_EQ(rec.recordCount(), 0);
    // std::to_string writes a double with six decimals, so product 15 is sent as 15.000000. As
    // numbers the two are equal, and the row is found.
    const double material =
        scalar("select codigo_material from telok_ven.produto where sequencial_produto = " +
               std::to_string(produto));
    // A number fresh from the sequence, so that the key does not meet a requisition of the demo
    // data.
    const double numero = scalar("select nextval('telok_mat.sq_solicitacao_compra')");
    rec.insert();
    rec.fieldByName("PRIORIDADE").setAsFloat(0);
    rec.fieldByName("CODIGO_EMPRESA").setAsFloat(1);
    rec.fieldByName("TIPO").setAsFloat(1);
    rec.fieldByName("NUMERO_SOLICITACAO").setAsFloat(numero);
    rec.fieldByName("ANO_SOLICITACAO").setAsFloat(2026);
    rec.fieldByName("FORMA").setAsFloat(1);
    rec.fieldByName("DATA").setAsDateTime(DateTime::fromYmdHms(2026, 12, 15, 9, 30));
    rec.fieldByName("CODIGO_ALMOXARIFADO").setAsFloat(almox);
    rec.fieldByName("CODIGO_MATERIAL").setAsFloat(material);
    rec.fieldByName("OBSERVACAO").setAsString("Teste");
    rec.fieldByName("QUANTIDADE").setAsFloat(30);
    rec.fieldByName("PREVISAO_ENTREGA").setAsDateTime(DateTime::fromYmdHms(2027, 1, 10));
    rec.fieldByName("CODIGO_USUARIO").setAsString("COMPRADOR1");
    rec.fieldByName("ORIGEM").setAsString("C");
    rec.fieldByName("APROVADO").setAsString("S");
    rec.fieldByName("DATA_APROVACAO").setAsDateTime(DateTime::fromYmdHms(2026, 12, 15));
    // Closes the editing of the record; applyUpdates comes after it, as it works on posted
    // records.
    rec.post();
    rec.applyUpdates();
    // Year and number together find the requisition in the checks that follow. The number again
    // carries six decimals, which does not matter to a numeric comparison.
    const std::string key = "ano_solicitacao = 2026 and numero_solicitacao = " + std::to_string(numero);
    // CODIGO_OBJETO_CUSTO is not filled above and must arrive as NULL. In PostgreSQL || with a
    // NULL makes the whole text NULL, so coalesce turns it into a word that can be compared.
    EXPECT_EQ(
        db.scalar("select quantidade || ' ' || origem || ' ' || coalesce(codigo_objeto_custo::text, 'nulo') "
                  "from telok_mat.solicitacao_compra where " +
                  key),
        "30 C nulo");

    // The OLD_ parameters carry the key of the row as it was, the others its new contents.
    run({"altera",
         moduleSql("Solicitacao_UPD_MainTable_modify.sql"),
         {{"QUANTIDADE", 12.0},
          {"PREVISAO_ENTREGA", Value(DateTime::fromYmdHms(2027, 1, 11))},
          {"OBSERVACAO", "Outra"},
          {"OLD_ANO_SOLICITACAO", 2026.0},
          {"OLD_NUMERO_SOLICITACAO", numero}},
         false});
    // run() reports errors only, so an update that matched no row would pass it. Reading the
    // quantity shows that 30 really became 12.
    EXPECT_EQ(db.scalar("select quantidade from telok_mat.solicitacao_compra where " + key), "12");
    run({"exclui",
         moduleSql("Solicitacao_UPD_MainTable_delete.sql"),
         {{"OLD_ANO_SOLICITACAO", 2026.0}, {"OLD_NUMERO_SOLICITACAO", numero}},
         false});
    // For the same reason the deletion is confirmed by counting: a key that matched nothing would
    // leave 1 here.
    EXPECT_EQ(db.scalar("select count(*) from telok_mat.solicitacao_compra where " + key), "0");
}

// With statement logging on, the server log shows bound values; the role's password is not among them.
TEST_F(StatementsTest, RolePasswordStaysOutOfTheServerLog) {
    // PostgreSQL applies such a setting when a session starts, so this must come before the login
    // connection is opened; sessions already open keep their old value.
    db.exec("ALTER ROLE \"COMPRADOR1\" IN DATABASE " + db.name() + " SET log_statement = 'all'");
    // scripts/pg writes the server's log beside its socket.
    const std::string log = db.scalar("SELECT current_setting('unix_socket_directories') || '/server.log'");
    // A piece of SQL, not a number: the server works it out anew in each query it is pasted into,
    // first for the start position and later for the end.
    const std::string size = "(pg_stat_file('" + log + "')).size";
    // The log may already hold text from before this test, so its present length is kept and only
    // what is added after it is read.
    const std::string before = db.scalar("SELECT " + size);
    // A connection of its own, opened after the logging was switched on and with the role's login.
    // It is not the one the fixture adopted.
    Connection& login = Session::defaultSession().openConnection(db.loginConnInfo("COMPRADOR1"));
    {
        // Gives the connection the name by which the query below finds it. The block ends before
        // closeConnection, so the component and the query are gone by the time their connection
        // closes.
        Database component("Login");
        component.setHandle(login.handle());
        Query q("Login");
        q.setSqlText("SET ROLE TELOK_USER IDENTIFIED BY :SENHA");
        q.paramByName("SENHA").setAsString(TELOK_TEST_ROLE_PASSWORD);
        q.execSQL();
        // A second statement on the same connection, with a value of its own: its trace in the log
        // shows that parameter logging is back on after the role was set.
        q.setSqlText("select current_user PAPEL, :X X from dual");
        q.paramByName("X").setAsString("valor-de-outro-comando");
        q.open();
        // current_user has changed, so the password was accepted. The name is in lower case
        // because PostgreSQL folds an unquoted role name.
        EXPECT_EQ(q.fieldByName("PAPEL").asString(), "telok_user");
    }
    Session::defaultSession().closeConnection(login);
    // pg_read_file takes an offset and a length. If the log held 5000 bytes before and holds 5600
    // now, the last 600 are read.
    const std::string written =
        db.scalar("SELECT pg_read_file('" + log + "', " + before + ", " + size + " - " + before + ")");
    // Without this the check for the password would prove little: if logging were off, the
    // password would be absent too.
    EXPECT_NE(written.find("set_role_identified"), std::string::npos) << "the check itself was logged";
    EXPECT_NE(written.find("valor-de-outro-comando"), std::string::npos)
        << "other statements keep their values";
    EXPECT_EQ(written.find(TELOK_TEST_ROLE_PASSWORD), std::string::npos) << written;
}

} // namespace
