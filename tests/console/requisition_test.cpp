// "Gerar Solicitações" on the real console and server: all of a run is stored or none of it.

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "buyer_session.h"
#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "console/U_ConsoleSolicitacaoCompraProdutosSolicitacao.h"
#include "dataaccess/query.h"
#include "forms/NumEdit.h"
#include "grid/grid_view.h"
#include "module/module_core.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/application.h"

using namespace dataaccess;
using Kind = testsupport::ScriptedDialogs::Kind;

namespace {

// Drives the purchase console through its own buttons and grid against a real test database, then
// checks both the messages shown and the rows stored. The fixture loads data, opens a buyer's
// session and shows the console; the tests tick rows in its query, press the generate button with
// a scripted answer, and read the result back through the fixture's own database handle. A run
// must be all or nothing, so the refusal and failure cases check that the table gained no row.
// Later cases open the requisition view from the console, and the last one runs two worker
// processes at once on one database.
const char* kConfirma = "Deseja gerar a Solicitação de Compra para os Produtos Selecionados?";
// Heads the message of a run that failed while processing; the tests append a blank line and the
// cause. Refusals by the console's own checks (no date, no quantity, nothing ticked) come without
// it.
const char* kErro = "Erro no Processamento!";
const char* kConcluido = "Processamento Concluído!";

class RequisitionTest : public ::testing::Test {
  protected:
    // The order matters: the data must be in the database before the console loads its list, and
    // the session must exist before the form that queries through it.
    void SetUp() override {
        db.execFile(std::string(TELOK_SOURCE_DIR) + "/tests/db/fixtures/recommendation.sql");
        // P02 needs the buyer's confirmation; P09's identification says nothing.
        db.exec("INSERT INTO telok_mat.identificacao (codigo_identificacao, descricao, confirma) VALUES"
                " (2, 'Confirmada', 1), (3, 'Sem indicação', NULL);"
                "UPDATE telok_mat.material SET codigo_identificacao = 2 WHERE codigo_material = 2;"
                "UPDATE telok_mat.material SET codigo_identificacao = 3 WHERE codigo_material = 9;");
        session = std::make_unique<BuyerSession>(db.connInfo("COMPRADOR1"));
        console = forms::create<TF_ConsoleSolicitacaoCompraProdutos>(ui::Application::instance().owner());
        console->show();
        QTest::qWait(20);
        // A fatal failure here makes gtest skip the test body, so the tests can count on the ten
        // rows being loaded.
        ASSERT_EQ(console->Q_Principal->recordCount(), 10);
    }
    // The form goes before the session because its query works over that session's connection. The
    // database member outlives both, since members are destroyed after TearDown.
    void TearDown() override {
        delete console;
        session.reset();
    }
    // Scans the loaded rows without moving the current one, so it can be used inside checks of the
    // cursor. A position holds only until the next reload; look it up again afterwards. Gives -1
    // for a code not in the list.
    int row(const std::string& code) {
        Query& q = *console->Q_Principal;
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.valueAt(r, q.fieldByName("CODIGO_PRODUTO").index()).asString() == code) return r;
        return -1;
    }
    // Ticks a product and types its quantity (when given) and delivery date (when not empty).
    void tick(const std::string& code, std::optional<double> quantity, const std::string& delivery) {
        Query& q = *console->Q_Principal;
        const int r = row(code);
        q.setValueAt(r, q.fieldByName("SELECIONADO").index(), Value(1.0));
        // Without a quantity the row keeps the one the console proposed, which is how P02 is later
        // stored with 30 and P09 with 25.
        if (quantity) q.setValueAt(r, q.fieldByName("QUANTIDADE_RECOMENDADA").index(), Value(*quantity));
        if (!delivery.empty()) q.setValueAt(r, q.fieldByName("PREVISAO_ENTREGA").index(), Value(delivery));
        q.post();
    }
    std::string current() { return console->Q_Principal->fieldByName("CODIGO_PRODUTO").asString(); }
    // Folds today's console requisitions into one string ordered by material, such as
    // "1:30,2:30,9:25", or "" when there are none. string_agg skips NULLs, so an expression that
    // can be NULL needs its own coalesce or its row silently drops out of the result.
    std::string stored(const std::string& columns = "codigo_material || ':' || quantidade") {
        return db.scalar(
            "select coalesce(string_agg(" + columns +
            ", ',' order by codigo_material), '') "
            "from telok_mat.solicitacao_compra where origem = 'C' and data::pg_catalog.date = current_date");
    }
    void generate(testsupport::ScriptedDialogs& d) {
        // The answer is queued first because the click runs the question and the whole run before
        // it returns. Cases where no question may appear press the button directly instead.
        d.answerConfirm(true);
        console->btnGeraSolicitacoes->click();
    }

    // Declared first so that it is destroyed last, after anything that still holds a connection to
    // it.
    testsupport::TestDatabase db;
    std::unique_ptr<BuyerSession> session;
    TF_ConsoleSolicitacaoCompraProdutos* console = nullptr;
};

// Follows a successful run from the ticks to the reload: three rows with different quantities,
// dates and approval rules, plus one edited row that is not ticked.
TEST_F(RequisitionTest, ARunStoresEveryTickedRowWithTheValuesOfItsRow) {
    testsupport::ScriptedDialogsScope dialogs;
    tick("P01", 30, "20/01/2027"); // proposal 25 changed to 30
    tick("P02", std::nullopt, "21/01/2027");
    tick("P09", std::nullopt, "22/01/2027");
    Query& q = *console->Q_Principal;
    // P03 is edited but not ticked, so it must stay out of the run: the result below lists
    // materials 1, 2 and 9 alone.
    q.setValueAt(row("P03"), q.fieldByName("OBSERVACAO").index(), Value("Urgente"));
    // P05 takes no part in the run, so finding it current afterwards shows that the reload
    // restored the buyer's position.
    q.moveTo(row("P05"));
    generate(*dialogs);
    // Told as information, with the numbers the run drew (one range: they are consecutive).
    EXPECT_TRUE(dialogs->texts(Kind::Warning).isEmpty());
    EXPECT_EQ(dialogs->texts(Kind::Information),
              QStringList{QString::fromUtf8(kConcluido) +
                          QString::fromUtf8("\n\n3 solicitações de compra geradas: nº ") +
                          QString::fromStdString(db.scalar(
                              "select min(numero_solicitacao) || ' a ' || max(numero_solicitacao) || '.' "
                              "from telok_mat.solicitacao_compra where origem = 'C' "
                              "and data::pg_catalog.date = current_date"))});
    // P01 carries the typed 30 instead of the proposed 25; P02 and P09 carry their proposals.
    EXPECT_EQ(stored(), "1:30,2:30,9:25");
    // Material 2 has an identification with confirma 1, so it waits as 'P' with no approval date.
    // Material 9's confirma is NULL, which counts as no confirmation needed.
    EXPECT_EQ(stored("aprovado || ':' || coalesce(to_char(data_aprovacao, 'HH24:MI'), '-')"),
              "S:00:00,P:-,S:00:00")
        << "'P' for a confirmed material, 'S' with the date at midnight otherwise";
    EXPECT_EQ(stored("to_char(previsao_entrega, 'DD/MM/YYYY')"), "20/01/2027,21/01/2027,22/01/2027");
    // Packs the values common to the run into one string: one date and one year for the three
    // rows, then type, form and priority read together as "110", the user, employee 1 and
    // warehouse 1. count() skips NULLs, so the closing 0 means no row has a cost object.
    EXPECT_EQ(
        db.scalar(
            "select count(distinct data) || ':' || count(distinct ano_solicitacao) || ':' || "
            "min(ano_solicitacao) "
            "|| ':' || min(tipo) || min(forma) || min(prioridade) || ':' || min(codigo_usuario) || ':' || "
            "min(codigo_funcionario) || ':' || min(codigo_almoxarifado) || ':' || count(codigo_objeto_custo) "
            "from telok_mat.solicitacao_compra where origem = 'C' and data::pg_catalog.date = current_date"),
        "1:1:" + db.scalar("select extract(year from current_date)") + ":110:COMPRADOR1:1:1:0");
    // Reloaded: no ticks, the requested quantities include the new ones, the row is current again.
    EXPECT_EQ(current(), "P05");
    EXPECT_EQ(console->Q_Principal->fieldByName("SELECIONADO").asFloat(), 0);
    // 37 is the 7 already requested plus the 30 just generated. The row is looked up again because
    // the list was reloaded.
    EXPECT_EQ(q.valueAt(row("P01"), q.fieldByName("QUANTIDADE_SOLICITADA").index()).asFloat(), 37);
    for (const QModelIndex& g : console->grdPrincipal->groupRows())
        EXPECT_TRUE(console->grdPrincipal->isExpanded(g));
}

// P01 and P09 are valid on their own, so an empty result shows that a single refused row holds
// back the whole run.
TEST_F(RequisitionTest, ARefusedRowIsToldOnceStoresNothingAndUsesNoNumber) {
    testsupport::ScriptedDialogsScope dialogs;
    // Drawing a number here sets a mark in the sequence. Sequences do not roll back, so a number
    // used by the refused run would leave a gap that the last check sees.
    const std::string before = db.scalar("select nextval('telok_mat.sq_solicitacao_compra')");
    tick("P01", 282.5, "20/01/2027");
    tick("P02", std::nullopt, "");
    tick("P09", 12.3456, "22/01/2027");
    Query& q = *console->Q_Principal;
    q.setValueAt(row("P03"), q.fieldByName("QUANTIDADE_RECOMENDADA").index(),
                 Value(0.0)); // unticked: no matter
    generate(*dialogs);
    EXPECT_EQ(dialogs->texts(Kind::Warning),
              QStringList{QString::fromUtf8("Previsão de Entrega não informada!")})
        << "the reason alone, no second message";
    EXPECT_EQ(stored(), "");
    // The console moves to the row that was refused, in the query and in the grid, so the buyer
    // lands where the date is missing.
    EXPECT_EQ(current(), "P02");
    EXPECT_EQ(console->Q_Principal->fieldByName("SELECIONADO").asFloat(), 1) << "the ticks stay";
    EXPECT_EQ(console->grdPrincipal->focusedRecord(), row("P02"));

    // No number was drawn for the refused run: the next run starts right after the one drawn here,
    // and stores the quantities with the decimals the grid shows.
    dialogs->clear();
    // Only the missing date is supplied: P01 and P09 are still ticked from the refused run, with
    // their quantities 282.5 and 12.3456.
    tick("P02", std::nullopt, "21/01/2027");
    generate(*dialogs);
    EXPECT_EQ(stored(), "1:282.5,2:30,9:12.3456");
    // If the mark drawn above was 41, the run must start at 42. PostgreSQL returns the comparison
    // as the text "t".
    EXPECT_EQ(db.scalar("select min(numero_solicitacao) = " + before +
                        " + 1 from telok_mat.solicitacao_compra "
                        "where origem = 'C' and data::pg_catalog.date = current_date"),
              "t");
}

// One fixture walks through the refusals in sequence, so each step clears the recorded dialogs and
// undoes or reuses the ticks left by the step before.
TEST_F(RequisitionTest, QuantityRulesNoTickAndNoEmployee) {
    testsupport::ScriptedDialogsScope dialogs;
    const QString semSugestao = QString::fromUtf8(
        "Não é possível gerar Solicitação de Compra para Produtos sem Sugestão! Por favor preencha o campo "
        "\"Quantidade\" do grupo \"Solicitação\"!");
    // Zero, negative and empty quantities are all refused.
    for (const std::optional<double> quantity :
         {std::optional<double>(0.0), std::optional<double>(-2.0), std::optional<double>()}) {
        dialogs->clear();
        Query& q = *console->Q_Principal;
        tick("P04", quantity ? *quantity : 1.0, "20/01/2027");
        // tick() reads a missing quantity as "leave the proposal", so an empty one is made by
        // typing 1 first and then overwriting it with an empty value.
        if (!quantity) q.setValueAt(row("P04"), q.fieldByName("QUANTIDADE_RECOMENDADA").index(), Value());
        generate(*dialogs);
        EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{semSugestao});
        EXPECT_EQ(stored(), "");
    }

    // Nothing ticked: its message at once, and the current row stays.
    const QString nenhum =
        QString::fromUtf8("Para gerar Solicitação de Compra, é necessário selecionar Produto!");
    // Removes the tick that the loop left on P04, so that nothing is selected.
    console->b_DesmarcarTodos->click();
    console->Q_Principal->moveTo(row("P06"));
    dialogs->clear();
    console->btnGeraSolicitacoes->click();
    EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{nenhum});
    EXPECT_TRUE(dialogs->texts(Kind::Confirm).isEmpty());
    EXPECT_EQ(current(), "P06");

    // "No" to the question does nothing at all; the question counts the ticked rows and those the
    // find field hides.
    tick("P01", std::nullopt, "20/01/2027");
    tick("P06", 3, "20/01/2027");
    // The find text matches one of the two ticked rows. The hidden one still counts, giving "2
    // produtos marcados, 1 deles oculto".
    console->edtLocalizar->setText("requeij");
    dialogs->clear();
    dialogs->answerConfirm(false);
    console->btnGeraSolicitacoes->click();
    EXPECT_EQ(dialogs->texts(Kind::Confirm),
              QStringList{QString::fromUtf8(kConfirma) +
                          QString::fromUtf8("\n\n2 produtos marcados, 1 deles oculto pelo Localizar.")});
    EXPECT_TRUE(dialogs->texts(Kind::Warning).isEmpty());
    console->edtLocalizar->clear();
    console->Q_Principal->moveTo(row("P06"));
    console->Q_Principal->edit();
    console->Q_Principal->fieldByName("SELECIONADO").setAsFloat(0);
    console->Q_Principal->post();

    // Before anything is searched there is no list to generate from.
    console->Q_Principal->close();
    // A closed query must give the same message as a list without ticks, not an error from reading
    // a dataset that is not open.
    dialogs->clear();
    console->btnGeraSolicitacoes->click();
    EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{nenhum});
    console->Q_Principal->open();
    tick("P01", std::nullopt, "20/01/2027");

    // A user without an employee row.
    db.exec("UPDATE telok_rh.funcionario SET username = NULL WHERE username = 'COMPRADOR1'");
    dialogs->clear();
    generate(*dialogs);
    // The employee's user name was removed after the session opened, so this message shows that
    // the lookup belongs to the run itself. It carries the processing heading, unlike the refusals
    // above.
    EXPECT_EQ(dialogs->texts(Kind::Warning),
              QStringList{QString::fromUtf8(kErro) + "\n\nFuncionário não encontrado para COMPRADOR1"});
    EXPECT_EQ(stored(), "");
}

// The failure is told with its cause.
TEST_F(RequisitionTest, AFaultInTheMiddleLeavesNoRowOfTheRun) {
    // Breaks a run twice after two rows have gone in: first with an error raised by a trigger,
    // then by ending the connection. Both must leave the table without rows of the run.
    testsupport::ScriptedDialogsScope dialogs;
    // The third insert of a run breaks a rule of the server.
    db.exec(
        "CREATE FUNCTION telok_mat.recusa_terceira() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.codigo_material = 9 THEN RAISE EXCEPTION 'material bloqueado'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER recusa BEFORE INSERT ON telok_mat.solicitacao_compra FOR EACH ROW"
        " EXECUTE FUNCTION telok_mat.recusa_terceira()");
    tick("P01", std::nullopt, "20/01/2027");
    tick("P02", std::nullopt, "21/01/2027");
    tick("P09", std::nullopt, "22/01/2027");
    generate(*dialogs);
    ASSERT_EQ(dialogs->texts(Kind::Warning).size(), 1);
    // Only the heading and the trigger's own words are compared, because the server's error text
    // may hold more around them.
    EXPECT_TRUE(dialogs->texts(Kind::Warning)[0].startsWith(QString::fromUtf8(kErro) + "\n\n"));
    EXPECT_TRUE(dialogs->texts(Kind::Warning)[0].contains("material bloqueado"))
        << dialogs->texts(Kind::Warning)[0].toStdString();
    EXPECT_EQ(stored(), "");

    // The server ends the session in the middle of the run.
    db.exec("CREATE OR REPLACE FUNCTION telok_mat.recusa_terceira() RETURNS trigger LANGUAGE plpgsql "
            "SECURITY DEFINER AS $$ BEGIN"
            " IF NEW.codigo_material = 9 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN "
            "NEW; END $$");
    dialogs->clear();
    // Nothing is ticked again: the failed run kept the ticks, so this one sends the same three
    // rows and reaches material 9 once more.
    generate(*dialogs);
    EXPECT_EQ(dialogs->texts(Kind::Warning),
              QStringList{QString::fromUtf8(kErro) +
                          QString::fromUtf8("\n\nA conexão com o banco de dados foi perdida.")});
    // Read through the fixture's own connection, since the console's is gone. The server rolls
    // back a transaction whose session ends.
    EXPECT_EQ(stored(), "");
}

TEST_F(RequisitionTest, TheRequisitionViewWritesTheRemainingTotalBack) {
    testsupport::ScriptedDialogsScope dialogs;
    Query& q = *console->Q_Principal;
    q.moveTo(row("P01"));
    EXPECT_EQ(q.fieldByName("QUANTIDADE_SOLICITADA").asFloat(), 7);
    // Counts the material's requisitions of any state, not just the open ones, so the final check
    // is a difference of one instead of a fixed number.
    const int before =
        std::stoi(db.scalar("select count(*) from telok_mat.solicitacao_compra where codigo_material = 1"));
    dialogs->answerConfirm(true);
    // The callback is set up before the view opens because the button handler blocks until the
    // view closes. The callback therefore has to press Sair itself, and the Yes for the deletion
    // is already queued.
    testsupport::whenModal([&](QWidget* w) {
        auto* view = qobject_cast<TF_ConsoleSolicitacaoCompraProdutosSolicitacao*>(w);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->MainTable->recordCount(), 1);
        view->B_Excluir->click();
        view->B_Sair->click();
    });
    console->grdPrincipalColumn11PropertiesButtonClick(nullptr);
    // The view's single open requisition of 7 was deleted, so the remaining total written to the
    // console's row is 0.
    EXPECT_EQ(q.fieldByName("QUANTIDADE_SOLICITADA").asFloat(), 0);
    EXPECT_EQ(db.scalar("select count(*) from telok_mat.solicitacao_compra where codigo_material = 1"),
              std::to_string(before - 1));
}

TEST_F(RequisitionTest, TheRequisitionViewKeepsTheFigureOfTheConsolesWarehouse) {
    testsupport::ScriptedDialogsScope dialogs;
    // A second warehouse of the company, with a requisition of its own for P01's material.
    db.exec("INSERT INTO telok_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, nome) VALUES (2, 1, "
            "'Depósito Dois');"
            "INSERT INTO telok_mat.solicitacao_compra (ano_solicitacao, numero_solicitacao, codigo_material, "
            "data, "
            "quantidade, aprovado, codigo_funcionario, codigo_unidade_medida, codigo_empresa, "
            "codigo_almoxarifado, "
            "origem) VALUES (2026, 900, 1, '2026-03-01', 4, 'S', 1, 'KG', 1, 2, 'C')");
    // Searches again because the new requisition was inserted after the console had loaded its
    // list.
    console->btnLocaliza->click();
    Query& q = *console->Q_Principal;
    q.moveTo(row("P01"));
    EXPECT_EQ(q.fieldByName("QUANTIDADE_SOLICITADA").asFloat(), 7) << "warehouse 1's requisitions";
    int listed = 0;
    testsupport::whenModal([&](QWidget* w) {
        auto* view = qobject_cast<TF_ConsoleSolicitacaoCompraProdutosSolicitacao*>(w);
        ASSERT_NE(view, nullptr);
        listed = view->MainTable->recordCount();
        view->B_Sair->click();
    });
    console->grdPrincipalColumn11PropertiesButtonClick(nullptr);
    EXPECT_EQ(listed, 2) << "the view lists the company's";
    // The view spans the company, so its total would be 7 + 4 = 11. Writing that back would mix
    // warehouse 2 into a figure that covers warehouse 1.
    EXPECT_EQ(q.fieldByName("QUANTIDADE_SOLICITADA").asFloat(), 7) << "opened and closed: nothing changed";
    EXPECT_FALSE(console->existemAlteracoes());
}

TEST_F(RequisitionTest, AViewThatCouldNotBeReadLeavesTheRequestedFigure) {
    testsupport::ScriptedDialogsScope dialogs;
    Query& q = *console->Q_Principal;
    q.moveTo(row("P01"));
    // The view's statement fails on the server.
    db.exec("ALTER TABLE telok_rh.funcionario RENAME COLUMN nome TO nome_antigo");
    // The handler is called directly, not through an event, so its exception reaches the test. The
    // figure must stay at 7; a view that failed to load must not be taken for one with nothing
    // left.
    EXPECT_THROW(console->grdPrincipalColumn11PropertiesButtonClick(nullptr), DatabaseError);
    EXPECT_EQ(q.fieldByName("QUANTIDADE_SOLICITADA").asFloat(), 7);
}

// Uses whole processes because each worker sets up its own application and session, and checks
// that simultaneous runs neither lose rows nor share numbers.
TEST(RequisitionConcurrency, TwoConsolesOnTwoConnectionsKeepEveryRow) {
    testsupport::TestDatabase db;
    db.execFile(std::string(TELOK_SOURCE_DIR) + "/tests/db/fixtures/recommendation.sql");
    std::vector<std::unique_ptr<QProcess>> workers;
    // Both workers are started before either is waited for, so that their runs can overlap.
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(TELOK_REQUISITION_WORKER, {QString::fromStdString(db.connInfo("COMPRADOR1"))});
        workers.push_back(std::move(p));
    }
    for (auto& p : workers) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        // The worker exits with 0 even when the console reports a failed run, so the printed
        // completion message is what proves success.
        EXPECT_TRUE(out.contains(QString::fromUtf8(kConcluido))) << out.toStdString();
    }
    // Two workers with ten rows each make 20 requisitions, and 20 distinct numbers mean that none
    // was drawn twice.
    EXPECT_EQ(
        db.scalar(
            "select count(*) || ':' || count(distinct numero_solicitacao) from telok_mat.solicitacao_compra "
            "where origem = 'C' and data::pg_catalog.date = current_date"),
        "20:20");
}

} // namespace

TELOK_QT_TEST_MAIN()
