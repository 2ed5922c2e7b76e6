// The console's per-product views against the real server and real widgets: the open requisitions
// of a product, changed and deleted one row at a time with the origin check, and the purchase-order
// items with their computed taxes, discounts and additions.

#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "console/U_ConsoleSolicitacaoCompraProdutosOrdensCompra.h"
#include "console/U_ConsoleSolicitacaoCompraProdutosSolicitacao.h"
#include "dataaccess/query.h"
#include "grid/grid_library.h"
#include "grid/grid_view.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/application.h"

using namespace dataaccess;
using Kind = testsupport::ScriptedDialogs::Kind;

namespace {

// The views hold grid-pack controls: the pack is initialised as the module does when it loads.
class GridPackEnvironment : public ::testing::Environment {
  public:
    // gtest runs this once before the first test and the matching TearDown once after the last, so
    // the forms of all tests live between the two calls.
    void SetUp() override { grid::libraryInitialize(); }
    void TearDown() override { grid::libraryFinalize(); }
};
// Initialising this variable registers the environment before main runs; nothing reads it
// afterwards. gtest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] auto* const gridPack = ::testing::AddGlobalTestEnvironment(new GridPackEnvironment);

const QString kAlteradas = QString::fromUtf8(
    "Operação não permitida! Somente solicitações de origem \"Console\" poderão ser Alteradas.");
// Also the answer when delete is pressed with no row in the list, as the last-row test shows.
const QString kExcluidas = QString::fromUtf8(
    "Operação não permitida! Somente solicitações de origem \"Console\" poderão ser excluídas.");

// COMPRADOR1 requests for the one group. Product 100 (material 10) has, in company 1, console requisitions of
// 10 (number 1) and 5 (number 2) and a standard one of 7 (number 3); the others are not open: refused,
// already in an order, linked to an order item, of quantity 0, or of company 2 (number 8, open there).
// Product 400 has a single console requisition. Product 200 (material 20) has three open order items in
// company 1 and one in company 2; product 300's only item has been received in full.
const char* const kFixture = R"SQL(
INSERT INTO telok_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Laticínios Serra Azul Ltda.'), (2, 'Serra Azul Filial Norte');
INSERT INTO telok_rh.funcionario (codigo_funcionario, nome, username, codigo_empresa) VALUES (1, 'Comprador Um', 'COMPRADOR1', 1);
INSERT INTO telok_mat.familia (codigo_familia, nome) VALUES (1, 'Laticínios');
INSERT INTO telok_mat.grupo (codigo_grupo, codigo_familia, nome) VALUES (1, 1, 'Queijos');
INSERT INTO telok_mat.grupo_usuario (codigo_grupo, usuario, solicita_compra) VALUES (1, 'COMPRADOR1', 1);
INSERT INTO telok_mat.identificacao (codigo_identificacao, descricao, confirma) VALUES (1, 'Padrão', 0);
INSERT INTO telok_mat.material (codigo_material, descricao, codigo_unidade_medida, codigo_familia, codigo_identificacao) VALUES
  (10, 'Queijo Minas', 'KG', 1, 1), (20, 'Iogurte', 'UN', 1, 1), (30, 'Manteiga', 'KG', 1, 1), (40, 'Requeijão', 'UN', 1, 1);
INSERT INTO telok_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, codigo_material, codigo_grupo) VALUES
  (100, 'P100', 'Queijo Minas Frescal', 'KG', 10, 1), (200, 'P200', 'Iogurte Natural', 'UN', 20, 1),
  (300, 'P300', 'Manteiga com Sal', 'KG', 30, 1), (400, 'P400', 'Requeijão Cremoso', 'UN', 40, 1);

INSERT INTO telok_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa, data_emissao) VALUES
  (2026, 1, 1, '2026-02-01'), (2026, 2, 1, '2026-02-05'), (2026, 3, 1, '2026-02-07'), (2026, 9, 2, '2026-02-09');
INSERT INTO telok_mat.item_compra (id_item_compra, ano_ordem_compra, numero_ordem_compra, codigo_material, codigo_unidade_medida,
    quantidade, quantidade_recebida, valor_unitario, frete, percentual_icms, valor_icms_st, valor_ipi,
    tipo_acrescimo_desconto, desconto_percentual, acrescimo_percentual, desconto_valor, acrescimo_valor, valor_total) VALUES
  (1, 2026, 1, 20, 'UN', 1000, 2, 5,   NULL, 12,   1.5,  NULL, 'P', 10,   2,    99,   88,  1500),
  (2, 2026, 1, 20, 'UN', 2,    0, 1,   NULL, NULL, NULL, NULL, 'P', NULL, NULL, 7,    3,   2),
  (3, 2026, 2, 20, 'UN', 4,    0, 2.5, 3,    NULL, NULL, 0.7,  'V', 50,   50,   1.25, 0.5, 10),
  (4, 2026, 3, 30, 'KG', 5,    5, 9,   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 45),
  (5, 2026, 9, 20, 'UN', 6,    0, 1,   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 6);

INSERT INTO telok_mat.solicitacao_compra (ano_solicitacao, numero_solicitacao, codigo_material, data, quantidade, aprovado,
    codigo_funcionario, codigo_unidade_medida, codigo_empresa, origem, ano_processo, numero_processo, id_item_compra) VALUES
  (2026, 1, 10, '2026-03-01', 10, 'S', 1,    'KG', 1, 'C', NULL, NULL, NULL),
  (2026, 2, 10, '2026-03-03', 5,  'P', 1,    'KG', 1, 'C', NULL, NULL, NULL),
  (2026, 3, 10, '2026-03-02', 7,  'S', NULL, 'KG', 1, 'P', NULL, NULL, NULL),
  (2026, 4, 10, '2026-03-04', 4,  'N', 1,    'KG', 1, 'C', NULL, NULL, NULL),
  (2026, 5, 10, '2026-03-04', 3,  'S', 1,    'KG', 1, 'C', 2026, 1,    NULL),
  (2026, 6, 10, '2026-03-04', 0,  'S', 1,    'KG', 1, 'C', NULL, NULL, NULL),
  (2026, 7, 10, '2026-03-04', 8,  'S', 1,    'KG', 1, 'C', NULL, NULL, 1),
  (2026, 8, 10, '2026-02-28', 6,  'S', 1,    'KG', 2, 'C', NULL, NULL, NULL),
  (2026, 9, 40, '2026-03-01', 2,  'S', 1,    'UN', 1, 'C', NULL, NULL, NULL);
)SQL";

// Gives each test its own database, a connection as COMPRADOR1 and scripted dialogs. A test
// creates the requisition form or the purchase-order form, acts through grid and buttons, and
// compares three things: what the view shows, what db reads from the table, and what reached
// errors. Refusals by the origin check appear as warnings, while server failures go to errors.
class ConsoleSubviewsTest : public ::testing::Test {
  protected:
    // The rows are inserted before the buyer's connection is adopted and before any form exists,
    // so a view opened by a test finds them complete.
    void SetUp() override {
        db.exec(kFixture);
        adopted.emplace(db.connInfo("COMPRADOR1"));
        // Where DBSync puts the error form: every error that leaves a handler ends here.
        ui::Application::instance().setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors.push_back(QString::fromUtf8(e.what())); });
    }
    // Forms go first because their queries use the adopted connection. The handler captures this
    // fixture, so it is cleared before the fixture disappears.
    void TearDown() override {
        form.reset();
        orders.reset();
        ui::Application::instance().clearExceptionHandler();
        adopted.reset();
    }

    // Created without an owner, so the unique_ptr alone deletes it. Each call replaces the
    // previous form, which makes earlier pointers to it invalid. The list is loaded before the
    // form is shown.
    TF_ConsoleSolicitacaoCompraProdutosSolicitacao* openRequisitions(double empresa, double produto) {
        form.reset(forms::create<TF_ConsoleSolicitacaoCompraProdutosSolicitacao>(nullptr));
        form->openFor(empresa, produto);
        form->show();
        return form.get();
    }
    Query& table() { return *form->MainTable; }
    grid::TableView* view() { return form->cxGridPrincipalDBTV; }
    // The record whose quantity is q, or -1.
    int recordOf(double q) {
        // Quantity serves as the row's key because the product's rows in the fixture have
        // different ones: 5, 7 and 10, and 6 in company 2. It matches the value now in the list,
        // so a row changed from 10 to 11 has to be looked up by 11.
        const int col = table().fieldByName("QUANTIDADE").index();
        for (int r = 0; r < table().recordCount(); ++r)
            if (table().valueAt(r, col).asFloat() == q) return r;
        return -1;
    }
    // Focuses a row in the grid, as a click on it does.
    void focusRow(double quantidade) {
        const int r = recordOf(quantidade);
        ASSERT_GE(r, 0) << quantidade;
        view()->setFocusedRecord(r);
        // The buttons act on the dataset's current row, so the grid's focus and the dataset must
        // agree before a test goes on.
        ASSERT_EQ(table().recNo(), r);
    }
    // Moves the grid's focus to the row, as a click does, and lets the view settle.
    void clickRow(double quantidade) {
        // Unlike focusRow, this does not require the move to succeed: leaving a row posts it, and
        // a refused post sends the focus back.
        view()->setFocusedRecord(recordOf(quantidade));
        // Runs the events queued by the move, so that the checks see where the focus finally
        // rests.
        QCoreApplication::processEvents();
    }
    // Translates a record number and a grid column into a model index, since a column's position
    // in the model is not fixed by the tests. Callers check that the index is valid.
    QModelIndex cell(int record, grid::GridColumn* column) {
        return view()->gridModel()->indexOfRecord(record, view()->gridModel()->columnOf(column));
    }
    // Types text into the cell's editor and leaves the editor open.
    void typeInCell(double quantidade, grid::GridColumn* column, const QString& text) {
        const QModelIndex idx = cell(recordOf(quantidade), column);
        ASSERT_TRUE(idx.isValid());
        view()->setCurrentIndex(idx);
        view()->edit(idx);
        // Expects a plain line edit as the cell's editor, which holds for the quantity column but
        // would not for one with another kind of editor.
        auto* editor = qobject_cast<QLineEdit*>(view()->indexWidget(idx));
        ASSERT_NE(editor, nullptr);
        // Selecting the old text makes the keystrokes replace it; without this, typing 12 over 10
        // would add to the existing digits.
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    // Writes a cell as its editor does when it closes.
    void setCell(double quantidade, grid::GridColumn* column, const Value& v) {
        const QModelIndex idx = cell(recordOf(quantidade), column);
        ASSERT_TRUE(idx.isValid());
        // The cell is made current first, so the write falls on the dataset's row that the grid is
        // focused on.
        view()->setCurrentIndex(idx);
        try {
            view()->model()->setData(idx, QVariant::fromValue(v), grid::GridModel::ValueRole);
        } catch (...) {
            view()->reportError(std::current_exception()); // what the grid's editor does with it
        }
    }
    // Returns the text as displayed, formatted, and not the number: "22" for the rows 5, 7 and 10.
    QString footer() { return view()->footerText(form->cxGridPrincipalDBTVQUANTIDADE); }
    // The column argument is any SQL expression over the one row of 2026 with that number. With
    // "count(*)" it tells a deleted row ("0") from a kept one ("1"), where a plain column would
    // have no row to read.
    std::string stored(int numero, const std::string& column = "quantidade") {
        return db.scalar("select " + column +
                         " from telok_mat.solicitacao_compra where ano_solicitacao = 2026"
                         " and numero_solicitacao = " +
                         std::to_string(numero));
    }

    // Members are destroyed in reverse order, so the database outlasts the dialogs, the connection
    // and the forms declared below it.
    testsupport::TestDatabase db;
    testsupport::ScriptedDialogsScope dialogs;
    std::optional<testsupport::AdoptedConnection> adopted;
    // Texts of the exceptions that reached the application's handler, in order of arrival. Tests
    // that expect none end by checking that it is empty.
    std::vector<QString> errors;
    std::unique_ptr<TF_ConsoleSolicitacaoCompraProdutosSolicitacao> form;
    std::unique_ptr<TF_ConsoleSolicitacaoCompraProdutosOrdensCompra> orders;
};

// Checks the view's layout, its columns and colours, and which of the fixture's requisitions count
// as open, then reopens the same form for other companies and products.
TEST_F(ConsoleSubviewsTest, TheRequisitionViewListsTheOpenRequisitionsOfTheProduct) {
    openRequisitions(1, 100);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Solicitações de Compra"));
    EXPECT_EQ(form->size(), QSize(1080, 561));
    EXPECT_EQ(form->B_Excluir->text(), "&Excluir");
    EXPECT_EQ(form->B_Excluir->toolTip(), QString::fromUtf8("Exluir Solicitação de Compra"));
    auto* bar = form->ToolBar1->layout();
    EXPECT_GT(bar->indexOf(form->B_Excluir), bar->indexOf(form->B_Sair));
    EXPECT_EQ(form->findChild<grid::GridControl*>("cxGridPrincipal"), form->cxGridPrincipal);

    // Component name and field are compared separately because they can differ: the column
    // DESCRICAO_ORIGIEM shows the field DESCRICAO_ORIGEM, and UNIDADE_MEDIDA shows
    // CODIGO_UNIDADE_MEDIDA.
    struct Coluna {
        const char* nome;
        const char* titulo;
        const char* campo;
        bool editavel;
    };
    const Coluna esperadas[] = {
        {"CODIGO_EMPRESA", "Empresa", "CODIGO_EMPRESA", false},
        {"DESCRICAO_ORIGIEM", "Origem", "DESCRICAO_ORIGEM", false},
        {"DATA", "Data", "DATA", false},
        {"ID_SOLICITACAO_COMPRA", "Chave", "ID_SOLICITACAO_COMPRA", false},
        {"ANO_SOLICITACAO", "Ano", "ANO_SOLICITACAO", false},
        {"NUMERO_SOLICITACAO", "Nº Solicitação", "NUMERO_SOLICITACAO", false},
        {"NOME_SOLICITANTE", "Solicitante", "NOME_SOLICITANTE", false},
        {"CODIGO_PRODUTO", "Código", "CODIGO_PRODUTO", false},
        {"DESCRICAO_PRODUTO", "Produto", "DESCRICAO_PRODUTO", false},
        {"UNIDADE_MEDIDA", "Unidade", "CODIGO_UNIDADE_MEDIDA", false},
        {"QUANTIDADE", "Quantidade", "QUANTIDADE", true},
        {"PREVISAO_ENTREGA", "Previsão Entrega", "PREVISAO_ENTREGA", true},
        {"OBSERVACAO", "Observação", "OBSERVACAO", true},
    };
    const auto colunas = view()->displayColumns();
    // Fatal on purpose: the loop uses the same index for both lists.
    ASSERT_EQ(colunas.size(), std::size(esperadas));
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        const Coluna& e = esperadas[i];
        grid::GridColumn* c = colunas[i];
        SCOPED_TRACE(e.nome);
        EXPECT_EQ(c->objectName(), QString("cxGridPrincipalDBTV") + e.nome);
        EXPECT_EQ(c->caption, QString::fromUtf8(e.titulo));
        EXPECT_EQ(c->fieldName(), e.campo);
        EXPECT_EQ(view()->cellEditable(c), e.editavel);
        EXPECT_EQ(c->headerAlignment, Qt::Alignment(Qt::AlignCenter));
        // An invalid QColor stands for no colour of its own, so just the three editable columns
        // get a coloured header.
        EXPECT_EQ(c->headerColor, e.editavel ? QColor("#FDD835") : QColor());
        grid::CustomDrawCell conteudo;
        conteudo.column = c;
        conteudo.background = Qt::white;
        // Calls the drawing hook directly with a white cell. It must repaint editable cells and
        // leave the others as they came in.
        view()->onCustomDrawCell(conteudo);
        EXPECT_EQ(conteudo.background, e.editavel ? QColor("#FFF59D") : QColor(Qt::white));
    }
    EXPECT_EQ(form->cxGridPrincipalDBTVOBSERVACAO->editor, grid::EditorKind::Memo);
    // This makes a note post as soon as its editor closes, while a quantity or date waits until
    // the row is left. The tests on changing rows depend on the difference.
    EXPECT_TRUE(form->cxGridPrincipalDBTVOBSERVACAO->memo.immediatePost);
    EXPECT_FALSE(view()->options.inserting);
    EXPECT_FALSE(view()->options.deleting);

    // Newest first; the standard one has no requester.
    ASSERT_EQ(table().recordCount(), 3);
    const char* origem[] = {"Console", "Padrão", "Console"};
    // Follows the dates: 5 is from 3 March, 7 from 2 March and 10 from 1 March.
    const double quantidade[] = {5, 7, 10};
    // Requisition 3 has no employee. It must still be listed, with an empty name, instead of being
    // lost in the lookup of the requester.
    const char* solicitante[] = {"Comprador Um", "", "Comprador Um"};
    for (int r = 0; r < 3; ++r) {
        table().moveTo(r);
        EXPECT_EQ(table().fieldByName("DESCRICAO_ORIGEM").asString(), origem[r]);
        EXPECT_EQ(table().fieldByName("QUANTIDADE").asFloat(), quantidade[r]);
        EXPECT_EQ(table().fieldByName("NOME_SOLICITANTE").asString(), solicitante[r]);
        EXPECT_EQ(table().fieldByName("CODIGO_PRODUTO").asString(), "P100");
    }
    EXPECT_EQ(table().fieldByName("QUANTIDADE").displayFormat, ",0.####");
    EXPECT_EQ(footer(), "22");
    EXPECT_TRUE(form->B_Excluir->isEnabled());
    EXPECT_EQ(form->quantidadeTotal(), 22);

    // Company 0 is every company; a product without open requisitions leaves the button disabled.
    form->openFor(0, 100);
    // Company 2 adds its one open requisition of 6, so the total goes from 22 to 28.
    EXPECT_EQ(table().recordCount(), 4);
    EXPECT_EQ(footer(), "28");
    form->openFor(1, 200);
    EXPECT_TRUE(table().isEmpty());
    EXPECT_FALSE(form->B_Excluir->isEnabled());
    EXPECT_EQ(form->quantidadeTotal(), 0);
    EXPECT_TRUE(errors.empty());
}

// Runs the same deletion twice, first answering No and then Yes, so that the question alone
// decides whether the row goes.
TEST_F(ConsoleSubviewsTest, DeletingAConsoleRequisitionAsksFirstAndStoresAtOnce) {
    openRequisitions(1, 100);
    focusRow(5);
    dialogs->answerConfirm(false);
    form->B_Excluir->click();
    EXPECT_EQ(table().recordCount(), 3);
    EXPECT_EQ(stored(2), "5");

    dialogs->answerConfirm(true);
    form->B_Excluir->click();
    // The recorded dialogs are not cleared between the two clicks, so the question appears once
    // for each.
    EXPECT_EQ(dialogs->texts(Kind::Confirm),
              QStringList({"Deseja excluir registro?", "Deseja excluir registro?"}));
    EXPECT_EQ(db.scalar("select count(*) from telok_mat.solicitacao_compra where numero_solicitacao = 2"),
              "0");
    EXPECT_EQ(table().recordCount(), 2);
    // The footer and the total follow the deletion without a reload: 7 + 10 = 17.
    EXPECT_EQ(footer(), "17");
    EXPECT_EQ(form->quantidadeTotal(), 17);
    EXPECT_TRUE(dialogs->texts(Kind::Warning).isEmpty());
    EXPECT_TRUE(errors.empty());
}

// A refused delete must not linger as a pending change, or the next post in the view would send it
// again along with an unrelated edit.
TEST_F(ConsoleSubviewsTest, ADeleteTheServerRefusesComesBackMarkedAndIsNeverSentAgain) {
    db.exec("CREATE FUNCTION telok_mat.recusa_exclusao() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
            " RAISE EXCEPTION 'requisição em cotação'; END $$;"
            "CREATE TRIGGER recusa BEFORE DELETE ON telok_mat.solicitacao_compra FOR EACH ROW"
            " EXECUTE FUNCTION telok_mat.recusa_exclusao()");
    openRequisitions(1, 100);
    focusRow(5);
    dialogs->answerConfirm(true);
    form->B_Excluir->click();
    // The server's refusal arrives through the application's handler, once for the one click.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(table().recordCount(), 3) << "the row is back in the list";
    EXPECT_EQ(footer(), "22");
    EXPECT_EQ(table().recNo(), recordOf(5));
    // The mark is keyed by year and number as doubles, here 2026 and 2, the requisition whose
    // quantity is 5.
    EXPECT_EQ(form->m_naoExcluidas.count({2026.0, 2.0}), 1u) << "marked";
    // The next change of the view stores that change alone.
    db.exec("DROP TRIGGER recusa ON telok_mat.solicitacao_compra");
    setCell(10, form->cxGridPrincipalDBTVQUANTIDADE, Value(11.0));
    // Leaving the row posts the 11. With the trigger dropped, a repeated delete would now succeed,
    // so the 5 still stored for requisition 2 proves that none was sent.
    clickRow(5);
    EXPECT_EQ(stored(1), "11");
    EXPECT_EQ(stored(2), "5") << "the refused delete is not sent again";
}

// Requisition 3 has origin 'P'. The test tries the three ways to alter it: a quantity posted on
// leaving the row, a note that posts at once, and the delete button.
TEST_F(ConsoleSubviewsTest, RequisitionsOfAnotherOriginCanBeNeitherChangedNorDeleted) {
    openRequisitions(1, 100);
    // A changed quantity, posted when the row is left.
    setCell(7, form->cxGridPrincipalDBTVQUANTIDADE, Value(9.0));
    // Setting a quantity just opens the edit; the origin check has not run yet and no warning is
    // due.
    EXPECT_EQ(table().state(), DatasetState::Edit);
    // Uses clickRow because the refusal returns the focus to row 7; focusRow would fail on its own
    // check that the move succeeded.
    clickRow(10);
    EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{kAlteradas});
    // The refused edit is cancelled, not left open, so the row can be left afterwards without a
    // second warning.
    EXPECT_EQ(table().state(), DatasetState::Browse);
    EXPECT_GE(recordOf(7), 0) << "the old value is back";
    EXPECT_EQ(recordOf(9), -1);
    EXPECT_EQ(view()->focusedRecord(), recordOf(7)) << "the refused row keeps the focus";
    EXPECT_EQ(table().recNo(), recordOf(7));
    EXPECT_EQ(stored(3), "7");
    EXPECT_EQ(footer(), "22");

    // A note posts at once: refused the same way.
    dialogs->clear();
    setCell(7, form->cxGridPrincipalDBTVOBSERVACAO, Value("urgente"));
    EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{kAlteradas});
    // The note is NULL in the table, and the coalesce turns that into a text that can be compared.
    EXPECT_EQ(stored(3, "coalesce(observacao, '-')"), "-");

    dialogs->clear();
    focusRow(7);
    // The origin is checked before the question, so no answer is queued and no confirmation may
    // appear.
    form->B_Excluir->click();
    EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{kExcluidas});
    EXPECT_TRUE(dialogs->texts(Kind::Confirm).isEmpty());
    EXPECT_EQ(table().recordCount(), 3);
    EXPECT_EQ(stored(3), "7");
    EXPECT_TRUE(errors.empty()) << "the refusals end silently";
}

// Shows the two moments of storing: a note when its editor closes, and the other cells together
// when the row is left.
TEST_F(ConsoleSubviewsTest, ChangesOfConsoleRequisitionsAreStoredRowByRow) {
    openRequisitions(1, 100);
    // The note posts as soon as its editor closes.
    setCell(10, form->cxGridPrincipalDBTVOBSERVACAO, Value(std::string("Entregar pela manhã")));
    EXPECT_EQ(table().state(), DatasetState::Browse);
    EXPECT_EQ(stored(1, "observacao"), "Entregar pela manhã");

    // Date and quantity typed in the grid go when the row is left.
    setCell(10, form->cxGridPrincipalDBTVPREVISAO_ENTREGA, Value(*DateTime::parseShort("20/03/2026")));
    // Types into a live editor and leaves it open, so the next line can confirm that the table
    // still holds 10.
    typeInCell(10, form->cxGridPrincipalDBTVQUANTIDADE, "0");
    EXPECT_EQ(stored(1), "10");
    // Moving to another row closes the editor and posts the date and the quantity together.
    focusRow(7);
    EXPECT_EQ(stored(1), "0");
    EXPECT_EQ(stored(1, "to_char(previsao_entrega, 'DD/MM/YYYY')"), "20/03/2026");
    // 5 + 7 + 0 = 12. The row with quantity 0 is still in the loaded list; the open-requisition
    // rule applies when the list is read again.
    EXPECT_EQ(footer(), "12");
    EXPECT_TRUE(dialogs->texts(Kind::Warning).isEmpty());

    // Quantity 0 leaves the list.
    form->openFor(1, 100);
    EXPECT_EQ(table().recordCount(), 2);
    EXPECT_EQ(recordOf(0), -1);
    EXPECT_TRUE(errors.empty());
}

// Product 400 has one requisition, number 9. The button is disabled when a view opens on an empty
// list, but emptying an open list leaves it enabled, so a click without a row has to be handled.
TEST_F(ConsoleSubviewsTest, DeletingTheLastRowLeavesTheButtonEnabled) {
    openRequisitions(1, 400);
    ASSERT_EQ(table().recordCount(), 1);
    dialogs->answerConfirm(true);
    form->B_Excluir->click();
    EXPECT_TRUE(table().isEmpty());
    EXPECT_EQ(stored(9, "count(*)"), "0");
    EXPECT_TRUE(form->B_Excluir->isEnabled());

    form->B_Excluir->click();
    // With no row there is no console origin to accept, so the click ends in the refusal and asks
    // nothing: the count of one question below is from the first click.
    EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{kExcluidas});
    EXPECT_EQ(dialogs->texts(Kind::Confirm).size(), 1);
    EXPECT_TRUE(errors.empty());
}

// "Sair" (or Esc, which runs it) with a change still pending posts it first, through the origin
// check: a refused change keeps the view open with the old value back.
TEST_F(ConsoleSubviewsTest, LeavingPostsThePendingChangeFirst) {
    // The quantity in antes finds the row in the list and is also the value expected back after a
    // refusal; numero finds the same row in the table.
    struct Caso {
        const char* nome;
        double antes;
        int numero;
        bool editorAberto; // typed in a cell whose editor is still open; otherwise a pending row edit
        bool esc;
        double depois;
        bool aceito;
    };
    // Each case changes a different requisition, so one that was stored does not disturb the next:
    // 10 becomes 12, 5 becomes 6, and the 7 of standard origin refuses 9.
    const Caso casos[] = {
        {"console, editor open, Sair", 10, 1, true, false, 12, true},
        {"console, row in edit, Esc", 5, 2, false, true, 6, true},
        {"standard, editor open, Sair", 7, 3, true, false, 9, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        dialogs->clear();
        openRequisitions(1, 100);
        // openRequisitions has already shown the form, and Qt applies modality when a window is
        // shown, so it is hidden before exec().
        form->hide();
        // These starting values fail the checks if the callback never runs: an accepted case
        // expects the view closed, and the refused case expects the old value back.
        bool abertaDepois = true;
        bool valorAntigo = false;
        testsupport::whenModal([&](QWidget* w) {
            ASSERT_EQ(w, form.get());
            if (c.editorAberto) {
                typeInCell(c.antes, form->cxGridPrincipalDBTVQUANTIDADE, QString::number(c.depois));
            } else {
                focusRow(c.antes);
                // Changes the dataset's field directly, so the pending change is in the row and no
                // cell editor is open.
                table().fieldByName("QUANTIDADE").setAsFloat(c.depois);
            }
            if (c.esc) {
                // The shortcut belongs to the active window.
                form->activateWindow();
                if (!QTest::qWaitForWindowActive(form.get())) ADD_FAILURE() << "the view is not active";
                // Escape is sent to the grid, where the focus would be during normal use, and has
                // to reach the form's shortcut from there.
                view()->setFocus();
                QTest::keyClick(view(), Qt::Key_Escape);
            } else {
                form->B_Sair->click();
            }
            abertaDepois = form->isVisible();
            // An accepted change removes the old quantity from the list, while a refused one
            // restores it.
            valorAntigo = recordOf(c.antes) >= 0;
            // After a refusal the edit has been cancelled, so a second Sair finds nothing pending
            // and closes. Without it exec() would not return.
            if (abertaDepois) form->B_Sair->click();
        });
        form->exec();
        EXPECT_EQ(abertaDepois, !c.aceito);
        EXPECT_EQ(valorAntigo, !c.aceito);
        EXPECT_EQ(stored(c.numero), QString::number(c.aceito ? c.depois : c.antes).toStdString());
        EXPECT_EQ(dialogs->texts(Kind::Warning), c.aceito ? QStringList{} : QStringList{kAlteradas});
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_TRUE(errors.empty());
}

// The trigger blocks updates and deletes of requisition 1 alone. Both failures must reach the
// handler and leave the view open and the table unchanged.
TEST_F(ConsoleSubviewsTest, ADatabaseErrorReachesTheErrorHandlerAndTheViewStaysOpen) {
    db.exec("CREATE FUNCTION telok.recusa_solicitacao() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN RAISE EXCEPTION 'Solicitação bloqueada pelo almoxarifado'; END $$;"
            "CREATE TRIGGER recusa BEFORE UPDATE OR DELETE ON telok_mat.solicitacao_compra FOR EACH ROW "
            "WHEN (OLD.numero_solicitacao = 1) EXECUTE FUNCTION telok.recusa_solicitacao();");
    openRequisitions(1, 100);
    setCell(10, form->cxGridPrincipalDBTVQUANTIDADE, Value(11.0));
    form->B_Sair->click(); // posts first: the apply fails and the view is not closed
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QString::fromUtf8("Solicitação bloqueada pelo almoxarifado")))
        << errors[0].toStdString();
    EXPECT_EQ(stored(1), "10");
    EXPECT_TRUE(form->isVisible());

    // The list still shows the 11 that the server refused, although the table holds 10, so the row
    // is found by 11.
    focusRow(11);
    dialogs->answerConfirm(true);
    form->B_Excluir->click();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[1].contains(QString::fromUtf8("bloqueada")));
    EXPECT_EQ(stored(1, "count(*)"), "1");
    EXPECT_TRUE(form->isVisible());
    // Warnings belong to the view's own refusals; a server error must not be reported a second
    // time as one.
    EXPECT_TRUE(dialogs->texts(Kind::Warning).isEmpty());
}

// Checks the purchase-order view's read-only columns, then its computed amounts per item, its
// footers, and the cases of all companies and of no pending items.
TEST_F(ConsoleSubviewsTest, ThePurchaseOrderViewComputesTaxesDiscountsAndAdditions) {
    orders.reset(forms::create<TF_ConsoleSolicitacaoCompraProdutosOrdensCompra>(nullptr));
    TF_ConsoleSolicitacaoCompraProdutosOrdensCompra* f = orders.get();
    EXPECT_EQ(f->windowTitle(), "Ordens de Compra");
    EXPECT_EQ(f->size(), QSize(1001, 560));
    grid::TableView* v = f->cxGridPrincipalDBTV;

    // The centrado flag covers the header alignment: the three computed columns, taxes, additions
    // and discounts, are the ones not centred.
    struct Coluna {
        const char* nome;
        const char* titulo;
        const char* campo;
        bool centrado;
    };
    const Coluna esperadas[] = {
        {"CODIGO_EMPRESA", "Empresa", "CODIGO_EMPRESA", true},
        {"DATA_EMISSAO", "Data", "DATA_EMISSAO", true},
        {"ANO_ORDEM_COMPRA", "Ano", "ANO_ORDEM_COMPRA", true},
        {"NUMERO_ORDEM_COMPRA", "Ordem Compra", "NUMERO_ORDEM_COMPRA", true},
        {"CODIGO_PRODUTO", "Código", "CODIGO_PRODUTO", true},
        {"DESCRICAO_PRODUTO", "Produto", "DESCRICAO_PRODUTO", true},
        {"UNIDADE_MEDIDA", "Unidade", "CODIGO_UNIDADE_MEDIDA", true},
        {"QUANTIDADE", "Quantidade Comprada", "QUANTIDADE", true},
        {"VALOR_UNITARIO", "Unitário", "VALOR_UNITARIO", true},
        {"FRETE", "Frete", "FRETE", true},
        {"VALOR_IMPOSTOS", "Impostos", "VALOR_IMPOSTOS", false},
        {"VALOR_ACRESCIMO", "Acréscimos", "VALOR_ACRESCIMO", false},
        {"VALOR_DESCONTO", "Descontos", "VALOR_DESCONTO", false},
        {"VALOR_TOTAL", "Valor Total", "VALOR_TOTAL", true},
    };
    const auto colunas = v->displayColumns();
    ASSERT_EQ(colunas.size(), std::size(esperadas));
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        SCOPED_TRACE(esperadas[i].nome);
        EXPECT_EQ(colunas[i]->objectName(), QString("cxGridPrincipalDBTV") + esperadas[i].nome);
        EXPECT_EQ(colunas[i]->caption, QString::fromUtf8(esperadas[i].titulo));
        EXPECT_EQ(colunas[i]->fieldName(), esperadas[i].campo);
        EXPECT_EQ(colunas[i]->headerAlignment.testFlag(Qt::AlignHCenter), esperadas[i].centrado);
        EXPECT_FALSE(v->cellEditable(colunas[i]));
    }
    // The whole view is read-only, on top of the check of each column above.
    EXPECT_FALSE(v->options.editing || v->options.deleting || v->options.inserting);

    f->openFor(1, 200);
    f->show();
    // The reference stays usable below because openFor reloads this same query instead of
    // replacing it.
    Query& q = *f->MainTable;
    // Items 1, 2 and 3. Item 5 belongs to company 2 and item 4 to another product.
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.fieldByName("NUMERO_ORDEM_COMPRA").asFloat(), 2) << "newest order first";
    // Per item, by its unit value. Quantity is the product's whole pending quantity in the company:
    // 998 + 2 + 4.
    struct Item {
        double unitario, frete, impostos, acrescimo, desconto, total;
        const char* impostosTexto;
    };
    // For the first item the base is the ordered 1000 × 5 = 5,000, not the 998 still pending: 12%
    // is 600, plus 1.5 makes 601.5; 2% gives 100 and 10% gives 500. Its stored amounts 99 and 88
    // are ignored under type 'P'. The third has type 'V', so its 50% rates are ignored and 0.5 and
    // 1.25 are used. The total is the stored one, not recalculated.
    const Item itens[] = {
        {5, 0, 601.5, 100, 500, 1500, "601,50"}, // percentages: 12% ICMS + ST 1.5; 2% and 10% of 5,000
        {1, 0, 0, 0, 0, 2, "0,00"},              // percentages missing: 0, the stored amounts ignored
        {2.5, 3, 0.7, 0.5, 1.25, 10, "0,70"},    // amounts: the stored ones; IPI only
    };
    for (const Item& it : itens) {
        SCOPED_TRACE(it.unitario);
        // The unit price is unique among the product's items, so it identifies the row whatever
        // the sort order.
        ASSERT_TRUE(q.locate("VALOR_UNITARIO", it.unitario));
        EXPECT_EQ(q.fieldByName("QUANTIDADE").asFloat(), 1004);
        EXPECT_EQ(q.fieldByName("FRETE").asFloat(), it.frete);
        // The computed amounts are compared with a tolerance for floating-point rounding; the
        // stored figures around them must match exactly.
        EXPECT_DOUBLE_EQ(q.fieldByName("VALOR_IMPOSTOS").asFloat(), it.impostos);
        EXPECT_DOUBLE_EQ(q.fieldByName("VALOR_ACRESCIMO").asFloat(), it.acrescimo);
        EXPECT_DOUBLE_EQ(q.fieldByName("VALOR_DESCONTO").asFloat(), it.desconto);
        EXPECT_EQ(q.fieldByName("VALOR_TOTAL").asFloat(), it.total);
        // Displayed text uses the Brazilian format, with a comma for decimals and a point for
        // thousands.
        EXPECT_EQ(v->displayText(q.recNo(), f->cxGridPrincipalDBTVVALOR_IMPOSTOS), it.impostosTexto);
        EXPECT_EQ(v->displayText(q.recNo(), f->cxGridPrincipalDBTVQUANTIDADE), "1.004");
    }
    // Each of the three rows repeats 1,004, so a plain sum would show 3,012.
    EXPECT_EQ(v->footerText(f->cxGridPrincipalDBTVQUANTIDADE), "1.004") << "the material's figure, once";
    // Item totals do differ per row and are summed: 1,500 + 2 + 10.
    EXPECT_EQ(v->footerText(f->cxGridPrincipalDBTVVALOR_TOTAL), "1.512,00");

    // Every company: company 2's item with its own pending quantity.
    f->openFor(0, 200);
    EXPECT_EQ(q.recordCount(), 4);
    // Company 2 has 6 pending, and 1,004 + 6 = 1,010, each company's figure being counted one
    // time.
    EXPECT_EQ(v->footerText(f->cxGridPrincipalDBTVQUANTIDADE), "1.010") << "once per company";

    // No orders, or nothing left to receive: an empty list.
    for (double produto : {100.0, 300.0}) {
        // Product 100 has no order item at all, and product 300's item has all 5 of its 5 units
        // received.
        f->openFor(1, produto);
        EXPECT_TRUE(q.isEmpty()) << produto;
    }
    EXPECT_TRUE(errors.empty());
}

} // namespace

TELOK_QT_TEST_MAIN()
