// The console driven offscreen on a small company whose products each show one rule (the
// recommendation fixture), through the module's own load and hand-off.

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "buyer_session.h"
#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "core/scoped.h"
#include "dataaccess/query.h"
#include "forms/NumEdit.h"
#include "grid/data_grid.h"
#include "grid/grid_delegate.h"
#include "grid/grid_view.h"
#include "module/datamodule_library.h"
#include "module/module_core.h"
#include "search/C_PesquisaGlobal5.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/application.h"

using namespace dataaccess;
using Kind = testsupport::ScriptedDialogs::Kind;

namespace {

// Gives every test its own database, buyer session and, after open(), console. Tests act through
// the real widgets and then read the result back from Q_Principal, the query behind the grid, or
// from the grid's own model. The helpers name rows by product code, because record numbers and
// grid positions move when the list is reloaded, filtered, sorted or regrouped.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The rows go in before the session connects, so the module's load and hand-off already
        // meet the finished company.
        db.execFile(std::string(TELOK_SOURCE_DIR) + "/tests/db/fixtures/recommendation.sql");
        session = std::make_unique<BuyerSession>(db.connInfo("COMPRADOR1"));
    }
    void TearDown() override {
        // The console goes before the session, whose destructor runs LibExit and closes the
        // connection the form works on. Deleting a null pointer does nothing, so a test that never
        // opened the console, or deleted it and cleared the pointer, also ends well here.
        delete console;
        session.reset();
    }
    // Opens the console as the export does (startup runs when it shows).
    void open() {
        // The startup search runs inside this call, so whatever it reads or asks has to be ready
        // beforehand: tests install their scripted dialogs first, and those that need other data
        // change the database first. The short wait lets the events queued by showing the form
        // run.
        console = forms::create<TF_ConsoleSolicitacaoCompraProdutos>(ui::Application::instance().owner());
        console->show();
        QTest::qWait(20);
    }
    // Collects the codes in the query's record order, not in the order the grid shows them. It
    // reads the query and not the grid, so ticked rows that the find field hides or that sit in a
    // collapsed group are listed too.
    std::vector<std::string> ticked() {
        std::vector<std::string> out;
        Query& q = *console->Q_Principal;
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.valueAt(r, q.fieldByName("SELECIONADO").index()).asFloat() == 1)
                out.push_back(q.valueAt(r, q.fieldByName("CODIGO_PRODUTO").index()).asString());
        return out;
    }
    // Returns the first record with that code, or -1 when the list has none. valueOf() and cell()
    // pass the result on as it is, so they need a code that the current list holds. The number is
    // looked up again at each use because a reload can change it.
    int record(const std::string& code) {
        Query& q = *console->Q_Principal;
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.valueAt(r, q.fieldByName("CODIGO_PRODUTO").index()).asString() == code) return r;
        return -1;
    }
    Value valueOf(const std::string& code, const char* field) {
        Query& q = *console->Q_Principal;
        return q.valueAt(record(code), q.fieldByName(field).index());
    }
    // The buyer's hands: the console active, a cell focused, keys typed where the focus is.
    void activate() {
        console->activateWindow();
        // An ASSERT that fails inside a helper leaves the helper, not the test that called it. The
        // window must be active before keys are sent, since type() and press() aim at the
        // application's focus widget and there is none without an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(console));
    }
    // Goes from code to record and from column object to model column, then asks the model where
    // that record now stands. The index is good for immediate use; grouping, sorting or filtering
    // the grid makes another one necessary.
    QModelIndex cell(const std::string& code, grid::GridColumn* column) {
        grid::GridModel* m = console->grdPrincipal->gridModel();
        return m->indexOfRecord(record(code), m->columnOf(column));
    }
    void focusCell(const std::string& code, grid::GridColumn* column) {
        console->grdPrincipal->setFocus();
        // The cell becomes current before the wait, so that once the grid has the focus the next
        // key typed already belongs to this cell.
        console->grdPrincipal->setCurrentIndex(cell(code, column));
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->grdPrincipal->hasFocus(); }));
    }
    void type(const char* keys) {
        // The focus widget is asked for again at each key: the first key goes to the grid and
        // opens the cell's editor, which takes the focus, and the rest must reach that editor.
        // Each byte is sent as one key, so the text has to be plain ASCII.
        for (const char* k = keys; *k; ++k) QTest::keyClick(QApplication::focusWidget(), *k);
    }
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    void clickTick(const std::string& code) {
        grid::BandedTableView* v = console->grdPrincipal;
        // A real mouse click in the middle of the tick cell, so it toggles: a second call takes
        // the tick back. The row must be laid out in the view, since a row inside a collapsed
        // group has no rectangle to click.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          v->visualRect(cell(code, console->grdPrincipalColumnSELECIONADO)).center());
    }
    // A row ticked, a quantity, a delivery date and a note typed in the grid; the note's editor is
    // left open, as a buyer who goes straight to another control leaves it.
    void editAsABuyer() {
        activate();
        clickTick("P01");
        clickTick("P03");
        focusCell("P01", console->grdPrincipalColumnQUANTIDADE);
        // The first digit opens the editor and Return commits it, so that focusCell() can move on
        // with 42 already in the row.
        type("42");
        press(Qt::Key_Return);
        focusCell("P01", console->grdPrincipalColumnPREVISAOENTREGA);
        type("22122026");
        press(Qt::Key_Return);
        focusCell("P03", console->grdPrincipalColumnOBS);
        // No Return follows. A test that calls expectTheBuyersWork() later therefore also proves
        // that its next action wrote this note to the row, since until then "urgente" exists in
        // the editor alone.
        type("urgente");
    }
    // Checks the four things editAsABuyer() left: the ticks, the quantity, the date and the note.
    // A reload would bring back the search's own values, so one call after an action shows both
    // that nothing was reloaded and that the open note was committed.
    void expectTheBuyersWork() {
        EXPECT_EQ(ticked(), (std::vector<std::string>{"P01", "P03"}));
        EXPECT_EQ(valueOf("P01", "QUANTIDADE_RECOMENDADA").asFloat(), 42);
        EXPECT_EQ(valueOf("P01", "PREVISAO_ENTREGA").asString(), "22/12/2026");
        EXPECT_EQ(valueOf("P03", "OBSERVACAO").asString(), "urgente");
    }

    // Declared before the session, so it is destroyed after it: members go in reverse order, and
    // the database has to outlast the connections made to it.
    testsupport::TestDatabase db;
    std::unique_ptr<BuyerSession> session;
    // Null until open() runs. TearDown deletes it, so a test that deletes the form itself must set
    // it back to null.
    TF_ConsoleSolicitacaoCompraProdutos* console = nullptr;
};

TEST_F(ConsoleTest, StartsWithTheCompanysDefaultWarehouse) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    EXPECT_EQ(console->windowTitle(), QString::fromUtf8("Console de Solicitação de Compras de Produtos"));
    // Nothing was typed: warehouse 1, its name and the ten rows all come from the startup, which
    // reads the company's default and searches with it.
    EXPECT_EQ(static_cast<double>(console->edtAlmoxarifado->Value()), 1.0);
    EXPECT_EQ(console->txtAlmoxarifado->text(), QString::fromUtf8("Almoxarifado Único"));
    EXPECT_EQ(console->Q_Principal->recordCount(), 10);
    EXPECT_TRUE(console->isMaximized());
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_EQ(console->Q_Principal->fieldByName("ESTOQUE_ATUAL").displayFormat, ",0.00");
}

TEST_F(ConsoleTest, WithoutADefaultWarehouseItAsksForOne) {
    // Done before open(), because the startup reads the default warehouse once the form shows.
    // With none set it warns and stops before the search, which is why the query is still inactive
    // below.
    db.exec("UPDATE telok_ven.parametros SET almoxarifado_padrao = NULL");
    testsupport::ScriptedDialogsScope dialogs;
    open();
    EXPECT_EQ(dialogs->texts(Kind::Warning),
              QStringList{QString::fromUtf8("É Necessário informar o Almoxarifado!")});
    EXPECT_FALSE(console->Q_Principal->active());
    EXPECT_TRUE(console->txtAlmoxarifado->text().isEmpty());
    EXPECT_TRUE(console->isMaximized()) << "shown as designed although the startup stopped";
}

TEST_F(ConsoleTest, WarehouseValidationAndTheSearchButton) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    dialogs->clear();
    // Unknown or negative: the validation's message, the focus stays, the grid keeps its rows.
    for (double almox : {99.0, -3.0}) {
        console->edtAlmoxarifado->setFocus();
        console->edtAlmoxarifado->setValue(almox);
        // Moving the focus to the months field makes the warehouse field validate, as leaving it
        // by hand would. The check that follows waits, because the focus is handed back through
        // the event loop and not within this call.
        console->edtMeses->setFocus();
        QTRY_VERIFY(console->edtAlmoxarifado->hasFocus());
        EXPECT_EQ(console->Q_Principal->recordCount(), 10);
    }
    // Two values were refused, so the same message is expected twice: once for each and not
    // repeated while the focus went back.
    EXPECT_EQ(
        dialogs->texts(Kind::Warning),
        QStringList(2, QString::fromUtf8("Almoxarifado inexistente ou não pertence a empresa selecionada!")));
    dialogs->clear();
    // The search button answers with the message for a missing warehouse, not with the
    // validation's message from the loop above.
    console->btnLocaliza->click();
    EXPECT_EQ(dialogs->texts(Kind::Warning),
              QStringList{QString::fromUtf8("É Necessário informar o Almoxarifado!")});
}

TEST_F(ConsoleTest, F3LooksTheWarehouseUpWithoutReloading) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    // Added after open(), so the list on screen knows nothing of warehouse 2. It stocks a single
    // product with a minimum of 1, which makes a reload for it easy to tell from the ten rows of
    // warehouse 1.
    db.exec("INSERT INTO telok_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, nome) VALUES (2, 1, "
            "'Depósito Dois');"
            "INSERT INTO telok_mat.estoque (codigo_material, codigo_almoxarifado, estoque_minimo, "
            "estoque_maximo) "
            "VALUES (1, 2, 1, 2)");
    // This tick is the witness: a reload would replace the rows and clear it, so finding it again
    // after the lookup proves that the list was left alone.
    console->Q_Principal->setValueAt(0, console->Q_Principal->fieldByName("SELECIONADO").index(), Value(1.0));
    bool searched = false;
    // The callback is installed before F3 is pressed, because the search dialog is modal and the
    // key click does not return until the dialog closes.
    testsupport::whenModal([&](QWidget* w) {
        searched = (w == F_PesquisaGlobal5);
        auto* box = w->findChild<QLineEdit*>("Word_Search");
        ASSERT_NE(box, nullptr);
        box->setText("Dois");
        QTest::keyClick(box, Qt::Key_Return); // one row: the dialog confirms it
    });
    console->edtAlmoxarifado->setFocus();
    QTest::keyClick(console->edtAlmoxarifado, Qt::Key_F3);
    // Without this check the test could pass though no dialog, or another one, had appeared.
    EXPECT_TRUE(searched);
    EXPECT_EQ(static_cast<double>(console->edtAlmoxarifado->Value()), 2.0);
    EXPECT_EQ(console->txtAlmoxarifado->text(), QString::fromUtf8("Depósito Dois"));
    EXPECT_EQ(ticked(), std::vector<std::string>{"P01"}) << "the grid is not reloaded";
    EXPECT_EQ(
        console->lblListaPendente->text(),
        QString::fromUtf8(
            "Não localizado: a lista abaixo é do Almoxarifado 1 – Almoxarifado Único (clique em Localiza)"))
        << "the rows are told to be the other warehouse's";
    // The check box reloads (and so drops the tick, once the buyer agrees), with the new warehouse.
    dialogs->answerConfirm(true);
    // This click turns the minimum filter on, so the single row below has passed both the new
    // warehouse and the filter. The status line then names warehouse 2 and the pending notice is
    // gone, since list and field agree again.
    console->chkEstoqueMinimo->click();
    EXPECT_TRUE(
        console->lblStatus->text().startsWith(QString::fromUtf8("Almoxarifado 2 – Depósito Dois   |")));
    EXPECT_TRUE(console->lblListaPendente->text().isEmpty());
    EXPECT_EQ(console->Q_Principal->recordCount(), 1) << "warehouse 2 stocks one product, below its minimum";
    console->edtAlmoxarifado->setValue(1);
    // The second click turns the filter off and reloads with the warehouse now in the field, which
    // gives back the ten rows of warehouse 1. The earlier tick does not return with them.
    console->chkEstoqueMinimo->click();
    EXPECT_EQ(console->Q_Principal->recordCount(), 10);
    EXPECT_TRUE(ticked().empty());
}

TEST_F(ConsoleTest, MonthsFieldAndMinimumFilterReload) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    // Four of the ten products have reached their minimum stock, so the click alone, without the
    // search button, must have run the search again.
    console->chkEstoqueMinimo->click();
    EXPECT_EQ(console->Q_Principal->recordCount(), 4);
    console->edtMeses->setFocus();
    console->edtMeses->setValue(1);
    // Leaving the months field with a changed value is what starts the reload; setValue() by
    // itself is not enough for this test. The wait lets that reload finish.
    console->edtAlmoxarifado->setFocus();
    QTest::qWait(10);
    ASSERT_GE(record("P01"), 0);
    // The parameter holds what the last search was run with, so it tells a real reload from a
    // field that merely shows the new number.
    EXPECT_DOUBLE_EQ(console->Q_Principal->paramByName("MESES").value().asFloat(), 1.0);
}

TEST_F(ConsoleTest, MonthsOutsideOneToSixtyAreRefusedBeforeTheServerSeesThem) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    const QString message =
        QString::fromUtf8("Média dos Últimos: informe um número inteiro de meses, de 1 a 60!");
    // 0 and 61 are the nearest values outside the range, -1 checks the sign, and the last text,
    // twenty nines, is larger than a 64-bit integer can hold, so a conversion that wraps round
    // would show up here. They are set as text to reach the field as typed.
    for (const char* typed : {"0", "-1", "61", "100000", "99999999999999999999"}) {
        SCOPED_TRACE(typed);
        dialogs->clear();
        console->edtMeses->setText(QString::fromLatin1(typed));
        console->btnLocaliza->click();
        EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{message});
        // 3 is the period the startup searched with. Finding it still in the parameter, with the
        // ten rows in place, shows that the refused value never reached the query.
        EXPECT_EQ(console->Q_Principal->paramByName("MESES").value().asFloat(), 3)
            << "the list stays the last one";
        EXPECT_EQ(console->Q_Principal->recordCount(), 10);
    }
    // The fraction is checked on the rule itself rather than through the field.
    EXPECT_FALSE(console::Recomendacao::mesesValidos(1.5));
    // The upper end of the range belongs to it: 60 runs the search without a message and arrives
    // in the parameter.
    console->edtMeses->setText("60");
    dialogs->clear();
    console->btnLocaliza->click();
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_EQ(console->Q_Principal->paramByName("MESES").value().asFloat(), 60);
}

TEST_F(ConsoleTest, GroupingsFootersAndExpansion) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    grid::BandedTableView* v = console->grdPrincipal;
    auto groups = v->groupingColumns();
    // The default grouping has two levels, family and then group, and shows no footers.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], console->grdPrincipalFamilia);
    EXPECT_EQ(groups[1], console->grdPrincipalGrupo);
    EXPECT_FALSE(v->footerVisible());
    for (const QModelIndex& g : v->groupRows()) EXPECT_TRUE(v->isExpanded(g));
    // When this variable names a directory, pictures of both groupings are saved there; without it
    // nothing is written and the test checks the same things.
    const QString shots = qEnvironmentVariable("TELOK_KEEP_SCREENSHOTS");
    if (!shots.isEmpty()) console->grab().save(shots + "/console-familia-grupo.png");

    console->cmbAgrupamento->setCurrentIndex(1);
    // Setting the index from code opens no list, so the handler that runs when the list closes is
    // called by hand. Without it the combo would show the new choice while the grid kept the old
    // grouping.
    console->cmbAgrupamentoPropertiesCloseUp(console->cmbAgrupamento);
    groups = v->groupingColumns();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], console->grdPrincipalLinha);
    EXPECT_TRUE(v->footerVisible());
    EXPECT_EQ(v->groupFooterMode(), grid::GroupFooterMode::Always);
    for (const QModelIndex& g : v->groupRows()) EXPECT_TRUE(v->isExpanded(g));
    EXPECT_FALSE(v->groupSummaries().empty());
    // One product line: its footer sums the stock of the ten products under "Atual"
    // (5+10+12+12+12+100+100+3+5+5 = 264) and the recommendation under "Quantidade".
    grid::GridModel* m = v->gridModel();
    // All ten products belong to one line, so the root has two children: the group itself and,
    // beside it rather than inside it, the footer of that group.
    ASSERT_EQ(m->root().children.size(), 2u);
    const grid::GridModel::Node* footer = m->root().children.at(1);
    ASSERT_EQ(footer->kind, grid::GridModel::NodeKind::GroupFooter);
    EXPECT_EQ(m->indexOf(footer, m->columnOf(v->column("grdPrincipalColumn8"))).data().toString(), "264,00");
    EXPECT_EQ(m->indexOf(footer, m->columnOf(console->grdPrincipalColumnQUANTIDADE)).data().toString(),
              "105");
    if (!shots.isEmpty()) console->grab().save(shots + "/console-linha.png");

    console->cmbAgrupamento->setCurrentIndex(0);
    // Going back must also take the footers away again, not just change the grouping columns.
    console->cmbAgrupamentoPropertiesCloseUp(console->cmbAgrupamento);
    EXPECT_FALSE(v->footerVisible());
    EXPECT_EQ(v->groupFooterMode(), grid::GroupFooterMode::Hidden);
}

TEST_F(ConsoleTest, ShowingTheConsoleAgainKeepsTheBuyersWork) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    editAsABuyer();
    press(Qt::Key_Tab);                    // the note goes into the row
    // Warehouse 2 is deliberately not searched. If showing the form ran the startup again, the
    // field would be back at 1, the company's default.
    console->edtAlmoxarifado->setValue(2); // typed, not searched yet
    // Minimised and restored, then hidden and shown again: nothing starts over.
    console->showMinimized();
    QTest::qWait(20);
    console->showMaximized();
    QTest::qWait(20);
    // Hiding and showing gives the form another show event, the same kind of event that ran the
    // startup in open(). Only the first one may start anything.
    console->hide();
    console->show();
    QTest::qWait(20);
    expectTheBuyersWork();
    EXPECT_EQ(static_cast<double>(console->edtAlmoxarifado->Value()), 2.0);
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ConsoleTest, ChangingTheGroupingKeepsTheBuyersWork) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    editAsABuyer();
    // Straight from the open note to the grouping list, by mouse and keys.
    QComboBox* combo = console->cmbAgrupamento;
    // Goes from the first grouping to the second with the Down key and back with the Up key. On
    // the first pass the mouse click also has to commit the note that editAsABuyer() left open in
    // the grid.
    for (int target : {1, 0}) {
        QTest::mouseClick(combo, Qt::LeftButton);
        // The keys below go to the list's own view, so they have to wait until the list is really
        // open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }));
        QTest::keyClick(combo->view(), target == 1 ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return combo->currentIndex() == target; }));
        // Closing the list applies the grouping, and this wait lets that happen before the grid is
        // examined.
        QTest::qWait(20);
        SCOPED_TRACE(target);
        EXPECT_EQ(console->grdPrincipal->groupingColumns().front(),
                  target == 1 ? console->grdPrincipalLinha : console->grdPrincipalFamilia);
        expectTheBuyersWork();
    }
    // Passing through the months field and the filter box without changing them reloads nothing.
    activate();
    // Both controls can start a reload, the months field when it is left and the filter box when
    // it is clicked. Here they are merely entered and left with Tab, so the ticks and the typed
    // values must survive, and no question about losing them may appear.
    console->edtMeses->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->edtMeses->hasFocus(); }));
    press(Qt::Key_Tab);
    console->chkEstoqueMinimo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->chkEstoqueMinimo->hasFocus(); }));
    press(Qt::Key_Tab);
    QTest::qWait(20);
    expectTheBuyersWork();
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ConsoleTest, TheGridsEditorsTakeWhatTheBuyerTypes) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    activate();
    // A minus sign typed into the quantity stays, so the quantity rule can refuse it.
    focusCell("P02", console->grdPrincipalColumnQUANTIDADE);
    type("-5");
    press(Qt::Key_Return);
    // The editor itself takes the negative figure and stores it as it is; refusing it is left to a
    // later rule.
    EXPECT_EQ(valueOf("P02", "QUANTIDADE_RECOMENDADA").asFloat(), -5);
    // Delivery dates: eight digits are a date; an impossible one keeps the editor open.
    struct Case {
        const char* typed;
        // The third case expects the date of the second: 31 February is refused, so the row keeps
        // 01/03/2027. It has to come last, because it leaves its editor open and the checks after
        // the loop use that editor.
        const char* stored;
    } cases[] = {{"22122026", "22/12/2026"}, {"01/03/2027", "01/03/2027"}, {"31022026", "01/03/2027"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        focusCell("P02", console->grdPrincipalColumnPREVISAOENTREGA);
        type(c.typed);
        press(Qt::Key_Return);
        EXPECT_EQ(valueOf("P02", "PREVISAO_ENTREGA").asString(), c.stored);
    }
    // The focus is still in the editor of the refused date; had Return closed it, the focus widget
    // would be something else and the cast would give null.
    auto* editor = qobject_cast<grid::DateEditor*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the impossible date is still in its editor";
    // Its calendar opens wholly on the screen, also at the right edge of the maximised window.
    editor->showCalendar();
    auto* calendar = editor->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
    // The available geometry leaves out panels and docks, and the frame geometry includes the
    // popup's own border, so the whole calendar has to fit into the usable part of the screen.
    const QRect screen = console->screen()->availableGeometry();
    const QRect at = calendar->frameGeometry();
    EXPECT_TRUE(screen.contains(at)) << "calendar " << at.x() << "," << at.y() << " " << at.width() << "x"
                                     << at.height() << " on " << screen.width() << "x" << screen.height();
    calendar->hide();
}

TEST_F(ConsoleTest, TickCodeAndStatusKeepTheirWidthInBothGroupings) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    grid::BandedTableView* v = console->grdPrincipal;
    for (int grouping : {0, 1}) {
        // The index is set and the close handler is called in both passes, so the first pass also
        // applies grouping 0 afresh and its widths are measured after the same steps as those of
        // grouping 1.
        console->cmbAgrupamento->setCurrentIndex(grouping);
        console->cmbAgrupamentoPropertiesCloseUp(console->cmbAgrupamento);
        QTest::qWait(20);
        SCOPED_TRACE(grouping);
        grid::GridModel* m = v->gridModel();
        auto width = [&](grid::GridColumn* c) { return v->header()->sectionSize(m->columnOf(c)); };
        // The tick is the first column, so the tree's indentation is taken out of its width: two
        // steps for family and group, one for the product line. What remains for the tick itself
        // must be at least 39 pixels in both cases.
        const int indent = v->indentation() * static_cast<int>(v->groupingColumns().size());
        EXPECT_GE(width(console->grdPrincipalColumnSELECIONADO) - indent, 39)
            << "the tick sits beside the indentation";
        EXPECT_GE(width(v->column("grdPrincipalColumn2")), 61);
        EXPECT_GE(width(console->grdPrincipalColumn22), 30);
        int total = 0;
        // Hidden sections are left out of the sum. The visible ones must cover the viewport, so no
        // empty strip stays at the right; a larger total is allowed and makes the view scroll.
        for (int c = 0; c < m->columnCount(); ++c)
            if (!v->header()->isSectionHidden(c)) total += v->header()->sectionSize(c);
        // The others share the rest; where their least widths (whole figures and dates) take more
        // than the view, each keeps its least width and the view scrolls.
        EXPECT_GE(total, v->viewport()->width());
        for (grid::GridColumn* c : v->visibleColumns())
            EXPECT_GE(width(c), c->minWidth) << c->objectName().toStdString();
    }
}

TEST_F(ConsoleTest, TheBuyersLayoutComesBackAndTheDefaultOnRequest) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    grid::BandedTableView* v = console->grdPrincipal;
    // Lists the visible columns in their display order, so one comparison covers both a moved
    // column and a hidden one. The lambda holds v by reference: once v points to the second
    // console's grid, it reads that one.
    auto shown = [&] {
        QStringList names;
        for (grid::GridColumn* c : v->visibleColumns()) names << c->objectName();
        return names;
    };
    const QStringList designed = shown();
    // Taken before the drag, as the width the default layout must bring back at the end.
    const int designedWidth = v->column("grdPrincipalColumn3")->width();
    // Widened by dragging the header's edge, one column moved, one hidden.
    activate();
    grid::GridModel* m = v->gridModel();
    const int section = m->columnOf(v->column("grdPrincipalColumn3"));
    const int shownWidth = v->header()->sectionSize(section);
    // The last pixel inside the section, where the header lets its right edge be grabbed. The
    // height is taken near the bottom, in the row of column headings, because the band row lies
    // above it.
    const int edge = v->header()->sectionViewportPosition(section) + v->header()->sectionSize(section) - 1;
    const int y = v->header()->height() - 5;
    QTest::mousePress(v->header()->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(v->header()->viewport(), QPoint(edge + 150, y));
    QTest::mouseRelease(v->header()->viewport(), Qt::LeftButton, {}, QPoint(edge + 150, y));
    // Dragging changes the header's section. This checks that the column object took over the new
    // width, since the column is what is compared after the console is opened again.
    EXPECT_GT(v->column("grdPrincipalColumn3")->width(), shownWidth) << "the drag became the column's width";
    const int widened = v->column("grdPrincipalColumn3")->width();
    // One place to the left, so column 4 now stands before column 3, as the index comparison below
    // confirms.
    v->moveColumn(v->column("grdPrincipalColumn4"), -1);
    v->column("grdPrincipalColumn9")->setVisible(false);
    const QStringList changed = shown();
    EXPECT_NE(changed, designed);
    EXPECT_LT(changed.indexOf("grdPrincipalColumn4"), changed.indexOf("grdPrincipalColumn3"));
    EXPECT_FALSE(changed.contains("grdPrincipalColumn9"));

    delete console; // closing keeps the layout
    // The form is gone, so the pointer is cleared before anything else can fail; otherwise
    // TearDown would delete it a second time.
    console = nullptr;
    open();
    // The grid belongs to the new form. Reading through the old pointer would touch a destroyed
    // object, and shown() follows v to the new grid.
    v = console->grdPrincipal;
    EXPECT_EQ(shown(), changed);
    EXPECT_EQ(v->column("grdPrincipalColumn3")->width(), widened);
    v->restoreDefaultLayout();
    EXPECT_EQ(shown(), designed);
    // The width must be the one measured before the drag, not the dragged one that the saved
    // layout has just restored.
    EXPECT_EQ(v->column("grdPrincipalColumn3")->width(), designedWidth);
}

TEST_F(ConsoleTest, SelectionButtonsWalkEveryRow) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    console->grdPrincipal->fullCollapse(); // rows in collapsed groups count too
    const int sel = console->Q_Principal->fieldByName("SELECIONADO").index();
    // Two of ten rows are ticked, so inverting must leave exactly the other eight. An inversion
    // that skipped the rows of collapsed groups would change none of them here.
    console->Q_Principal->setValueAt(record("P02"), sel, Value(1.0));
    console->Q_Principal->setValueAt(record("P05"), sel, Value(1.0));
    console->b_InverterSelecao->click();
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P01", "P03", "P04", "P06", "P07", "P08", "P09", "P10"}));
    console->b_DesmarcarTodos->click();
    EXPECT_TRUE(ticked().empty());
    console->b_SelecionarTodos->click();
    EXPECT_EQ(ticked().size(), 10u);
    // Record numbers count from zero: 9 is the tenth and last row, where the walk over the rows
    // ends.
    EXPECT_EQ(console->Q_Principal->recNo(), 9) << "the current row is then the last one";
}

TEST_F(ConsoleTest, HintsColoursAndTheNoteMark) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    grid::BandedTableView* v = console->grdPrincipal;
    Query& q = *console->Q_Principal;
    // These numbers may be kept for the whole test because nothing here reloads the query.
    const int p01 = record("P01"), p05 = record("P05"), p04 = record("P04"), p03 = record("P03");
    EXPECT_EQ(v->cellHint(p01, console->grdPrincipalColumn11).text,
              QString::fromUtf8("Clique na coluna para visualizar as Solicitações"));
    EXPECT_EQ(v->cellHint(p05, console->grdPrincipalColumn11).text, "") << "0 requested: no hint";
    // Half a unit is already enough for the hint, so the limit is anything above zero and not a
    // whole unit.
    q.setValueAt(p05, q.fieldByName("QUANTIDADE_SOLICITADA").index(), Value(0.5));
    EXPECT_FALSE(v->cellHint(p05, console->grdPrincipalColumn11).text.isEmpty());
    EXPECT_EQ(v->cellHint(p01, console->grdPrincipalColumn12).text,
              QString::fromUtf8("Clique na coluna para visualizar as Compras"));
    // Column 22 shows an image for the status, and its hint puts that status into words. P01, P03
    // and P04 each stand for one of the three states, and P05 for a product with none.
    EXPECT_EQ(v->cellHint(p01, console->grdPrincipalColumn22).text,
              QString::fromUtf8("Estoque menor ou igual ao mínimo"));
    EXPECT_EQ(v->cellHint(p03, console->grdPrincipalColumn22).text,
              QString::fromUtf8("Cobertura Estoque menor que o Lead Time"));
    EXPECT_EQ(v->cellHint(p04, console->grdPrincipalColumn22).text,
              QString::fromUtf8("Cobertura Estoque igual ao Lead Time"));
    EXPECT_EQ(v->cellHint(p05, console->grdPrincipalColumn22).text, "");

    const int obs = q.fieldByName("OBSERVACAO").index();
    EXPECT_EQ(v->displayText(p01, console->grdPrincipalColumnOBS).trimmed(), "");
    // A note of nothing but blanks counts as no note and gets no mark, while a single letter shows
    // "*" in the cell instead of the text.
    q.setValueAt(p01, obs, Value(std::string(5, ' ')));
    EXPECT_EQ(v->displayText(p01, console->grdPrincipalColumnOBS).trimmed(), "");
    q.setValueAt(p01, obs, Value("a"));
    EXPECT_EQ(v->displayText(p01, console->grdPrincipalColumnOBS), "*");

    struct Case {
        const char* column;
        bool odd;
        const char* colour;
    } cases[] = {
        {"grdPrincipalColumnQUANTIDADE", false, "#fff4cc"}, {"grdPrincipalColumnQUANTIDADE", true, "#fee789"},
        {"grdPrincipalColumn11", false, "#ffd9b3"},         {"grdPrincipalColumn10", true, "#9fcfff"},
        {"grdPrincipalColumn17", false, "#e1ffe1"},         {"grdPrincipalColumn2", false, "#ffffff"}};
    for (const Case& c : cases) {
        grid::CustomDrawCell cell;
        cell.column = v->column(c.column);
        // The cell is built by hand with the background an even or an odd row would have, since
        // the handler gets no row number and picks the colour from what it finds. For column 2 it
        // must leave the white as it is.
        cell.background = c.odd ? QColor("#F4F4F4") : QColor(Qt::white);
        console->grdPrincipalCustomDrawCell(cell);
        // QColor::name() gives lower-case hexadecimal digits, so the expected colours are written
        // in lower case too.
        EXPECT_EQ(cell.background.name(), c.colour) << c.column << (c.odd ? " odd" : " even");
    }
}

// Reads a spreadsheet back with an independent reader; one line per row, cells separated by '|',
// numbers as Python prints them.
QStringList readBack(const QString& path) {
    // The two formats need two Python modules: xlrd for .xls and openpyxl for .xlsx. The
    // comparison ignores case, because one test saves as "console.XLS". Numbers go through repr()
    // and text through str(), so a number prints as a plain figure in the output.
    const QString script =
        path.endsWith(".xls", Qt::CaseInsensitive)
            ? "import sys,xlrd\nb=xlrd.open_workbook(sys.argv[1]);s=b.sheet_by_index(0)\n"
              "for r in range(s.nrows): print('|'.join(repr(c.value) if c.ctype==2 else str(c.value) for c "
              "in s.row(r)))"
            : "import sys,openpyxl\ns=openpyxl.load_workbook(sys.argv[1]).active\n"
              "for row in s.iter_rows(values_only=True): print('|'.join(repr(v) if isinstance(v,(int,float)) "
              "else ('' if v is None else str(v)) for v in row))";
    QProcess py;
    // The path is passed as an argument of its own and read from sys.argv[1], so blanks or quotes
    // in a directory name cannot break the script.
    py.start("/usr/bin/python3", {"-c", script, path});
    py.waitForFinished(60000);
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(ConsoleTest, ExportWritesEveryRowWithGroupsExpanded) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    // With every group closed, an export that wrote merely what the screen shows would hold no
    // product at all. The codes looked for below prove that the groups are opened for the file.
    console->grdPrincipal->fullCollapse();
    QTemporaryDir dir;
    for (const QString name : {"console.xlsx", "console.XLS"}) {
        dialogs->answerSaveFileName(dir.filePath(name));
        console->btnExportaExcel->click();
        // The loop exports twice within one dialog record, so the latest message is the one that
        // belongs to this file.
        EXPECT_EQ(dialogs->texts(Kind::Information).last(),
                  QString::fromUtf8("Exportação do grid concluída."));
        const QStringList lines = readBack(dir.filePath(name));
        for (const char* code : {"P01", "P05", "P10"})
            EXPECT_TRUE(lines.filter(QString(code) + "|").size() == 1) << name.toStdString() << " " << code;
        EXPECT_TRUE(lines.filter(QString::fromUtf8("Laticínios")).size() >= 1) << "group rows come along";
        const QStringList p06 = lines.filter("P06|");
        ASSERT_EQ(p06.size(), 1);
        // The .xls reader gives 100.0 while the .xlsx reader may give 100, so both forms are
        // accepted. A number stored as formatted text, such as 100,00, would not match.
        EXPECT_TRUE(p06.front().contains(QRegularExpression("\\|100(\\.0)?\\|")))
            << "numbers stay numbers: " << p06.front().toStdString();
    }
    // Other extensions, a cancel and a "No" write nothing.
    dialogs->clear();
    for (const QString name : {"console.csv", "console.Null"}) {
        dialogs->answerSaveFileName(dir.filePath(name));
        try {
            // The handler is called directly, not through click(), so that its exception comes
            // straight to this try block instead of having to pass through Qt's signal delivery.
            console->btnExportaExcelClick(nullptr);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Extensão de arquivo não suportada!");
        }
        EXPECT_FALSE(QFile::exists(dir.filePath(name)));
    }
    // An empty name is what a cancelled save dialog returns, and the handler must then simply
    // stop.
    dialogs->answerSaveFileName("");
    console->btnExportaExcelClick(nullptr);
    const QString existing = dir.filePath("console.xlsx");
    const qint64 size = QFileInfo(existing).size();
    QFile marker(existing);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The existing workbook is replaced by five bytes of known text. After the "No" the size must
    // still be 5; a new export would be far larger, and a file opened for writing and then
    // abandoned would be empty.
    marker.write("antes");
    marker.close();
    dialogs->answerSaveFileName(existing);
    dialogs->answerConfirm(false);
    console->btnExportaExcelClick(nullptr);
    EXPECT_EQ(QFileInfo(existing).size(), 5) << "answered No: untouched (was " << size << ")";
    EXPECT_EQ(dialogs->texts(Kind::Confirm),
              QStringList{QString::fromUtf8("Arquivo já existe. Deseja substituí-lo?")});
    // The record was cleared after the two good exports, so a single message of completion would
    // show that one of the refused attempts had claimed success.
    EXPECT_TRUE(dialogs->texts(Kind::Information).isEmpty());
}

// Everything a reader of the file needs, one fact per line: the sheets, the merged ranges, the
// frozen rows and the filter of the first sheet, then each row of each sheet as
// "sheet|cell|cell...", a number followed by "@" and its format when it has one.
QStringList readWorkbook(const QString& path) {
    // Both scripts print the same facts in the same form, so one set of expectations serves both
    // formats. Ranges are zero-based with both ends included: a merge over A1:D1 prints 0-0:0-3.
    // Numbers print as floats, so 3 and 3.0 agree, and a date prints just the word "date" with its
    // format. Empty cells at the end of a row are dropped. The filter line exists for .xlsx alone,
    // which the caller has to allow for.
    const QString script = path.endsWith(".xls", Qt::CaseInsensitive) ? R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print('sheets:' + ','.join(b.sheet_names()))
s = b.sheet_by_index(0)
print('merged:' + ','.join('%d-%d:%d-%d' % (r0, c0, r1 - 1, c1 - 1) for r0, r1, c0, c1 in sorted(s.merged_cells)))
print('frozen:%d' % (s.horz_split_pos if s.panes_are_frozen else 0))
for sh in b.sheets():
    for r in range(sh.nrows):
        out = []
        for c in sh.row(r):
            if c.ctype in (2, 3):
                f = b.format_map[b.xf_list[c.xf_index].format_key].format_str
                out.append(('date' if c.ctype == 3 else repr(c.value)) + ('' if f == 'General' else '@' + f))
            else:
                out.append(str(c.value))
        while out and out[-1] == '': out.pop()
        print(sh.name + '|' + '|'.join(out))
)PY"
                                                                      : R"PY(
import sys, openpyxl
b = openpyxl.load_workbook(sys.argv[1])
print('sheets:' + ','.join(b.sheetnames))
s = b.worksheets[0]
print('merged:' + ','.join('%d-%d:%d-%d' % (m.min_row - 1, m.min_col - 1, m.max_row - 1, m.max_col - 1) for m in sorted(s.merged_cells.ranges, key=lambda m: (m.min_row, m.min_col))))
print('frozen:%d' % (s.freeze_panes and int(''.join(ch for ch in s.freeze_panes if ch.isdigit())) - 1 or 0))
print('filter:' + str(s.auto_filter.ref))
for sh in b.worksheets:
    for row in sh.iter_rows():
        out = []
        for c in row:
            v = c.value
            if isinstance(v, (int, float)) and not isinstance(v, bool):
                out.append(repr(float(v)) + ('' if c.number_format == 'General' else '@' + c.number_format))
            elif hasattr(v, 'year'): out.append('date@' + c.number_format)
            elif v is None: out.append('')
            else: out.append(str(v))
        while out and out[-1] == '': out.pop()
        print(sh.title + '|' + '|'.join(out))
)PY";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, path});
    py.waitForFinished(60000);
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST_F(ConsoleTest, TheExportCarriesHeadingsFormatsWordsAndWhatTheFiguresAreFor) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    Query& q = *console->Q_Principal;
    q.setValueAt(record("P01"), q.fieldByName("SELECIONADO").index(), Value(1.0));
    // Half a unit, set in the row before the export, follows one figure through the grid's text
    // and into the file with its format.
    q.setValueAt(record("P01"), q.fieldByName("QUANTIDADE_RECOMENDADA").index(), Value(472.5));
    q.setValueAt(record("P02"), q.fieldByName("OBSERVACAO").index(), Value("entregar cedo"));
    // Half a unit shows as such, in the row, in the footer of its line and in the file.
    EXPECT_EQ(console->grdPrincipal->displayText(record("P01"), console->grdPrincipalColumnQUANTIDADE),
              "472,5");
    // The grouping by product line is the one with footers, and the file has to carry a footer row
    // as well.
    console->cmbAgrupamento->setCurrentIndex(1);
    console->cmbAgrupamentoPropertiesCloseUp(console->cmbAgrupamento);
    QTemporaryDir dir;
    for (const QString name : {"console.xlsx", "console.xls"}) {
        SCOPED_TRACE(name.toStdString());
        dialogs->answerSaveFileName(dir.filePath(name));
        console->btnExportaExcel->click();
        const QStringList lines = readWorkbook(dir.filePath(name));
        ASSERT_GT(lines.size(), 5);
        EXPECT_EQ(lines[0], QString::fromUtf8("sheets:Plan1,Parâmetros"));
        // Bands over the columns: "Produto" over the tick, code, description and unit, and so on.
        EXPECT_EQ(lines[1], "merged:0-0:0-3,0-4:0-6,0-7:0-9,0-10:0-11,0-12:0-16,0-17:0-22");
        // Two rows are frozen: the bands and the column headings under them.
        EXPECT_EQ(lines[2], "frozen:2");
        // From here the position is counted, because the .xls output has no filter line and its
        // later lines stand one place earlier.
        int at = 3;
        if (name.endsWith("xlsx")) {
            // The filter starts at the headings in row 2. Below them come one group row, ten
            // products and one footer, so it ends at row 14; W is the last of the 23 columns.
            EXPECT_EQ(lines[at++], "filter:A2:W14");
        }
        EXPECT_EQ(lines[at++],
                  QString::fromUtf8("Plan1|Produto||||Info|||Estoque|||Compras||Vendas|||||Solicitação"));
        EXPECT_TRUE(lines[at++].startsWith(QString::fromUtf8("Plan1|...|Código|Descrição|Unid|Mínimo")));
        EXPECT_EQ(lines[at++], "Plan1|Linha : Linha Tradicional");
        const QStringList p01 = lines.filter("|P01|");
        ASSERT_EQ(p01.size(), 1);
        const QStringList c = p01.front().split('|'); // c[0] is the sheet
        // 23 columns and the sheet name in front make 24. The reader drops empty cells at the end,
        // so the count holds because P01 has a status in its last column.
        ASSERT_EQ(c.size(), 24) << p01.front().toStdString();
        EXPECT_EQ(c[1], "Sim");
        EXPECT_EQ(c[19], "3.0@#,##0") << "the net suggestion: 25 - 7 requested - 15 bought";
        EXPECT_EQ(c[20], "472.5@#,##0.0") << "shown as 472,5";
        // An empty date has to come out as an empty cell, and the same holds for the blank note
        // after it; a cell filled with spaces would not compare equal.
        EXPECT_EQ(c[21], "") << "no date: an empty cell";
        EXPECT_EQ(c[22], "") << "a blank note: an empty cell";
        EXPECT_EQ(c[23], QString::fromUtf8("Estoque menor ou igual ao mínimo")) << "the status as its hint";
        const QStringList p02 = lines.filter("|P02|");
        ASSERT_EQ(p02.size(), 1);
        EXPECT_EQ(p02.front().split('|')[1], QString::fromUtf8("Não"));
        // On screen the note shows as "*", so the file must take its text from the data and not
        // from what the grid displays.
        EXPECT_EQ(p02.front().split('|')[22], "entregar cedo") << "the note whole";
        const QStringList footer =
            lines.filter(QString::fromUtf8("Plan1|Total - Linha : Linha Tradicional|"));
        ASSERT_EQ(footer.size(), 1);
        EXPECT_TRUE(footer.front().contains("@#,##0.00")) << footer.front().toStdString();
        const QStringList parametros = lines.filter(QString::fromUtf8("Parâmetros|"));
        // One heading row and seven parameters. They say which company, warehouse, period, filter,
        // grouping, user and moment the figures belong to.
        ASSERT_EQ(parametros.size(), 8) << parametros.join('\n').toStdString();
        // Just the beginning is compared, up to the company's number; what follows on that row is
        // left open.
        EXPECT_TRUE(parametros[1].startsWith(QString::fromUtf8("Parâmetros|Empresa|1.0|")))
            << parametros[1].toStdString();
        EXPECT_EQ(parametros[2], QString::fromUtf8("Parâmetros|Almoxarifado|1.0|Almoxarifado Único"));
        EXPECT_EQ(parametros[3], QString::fromUtf8("Parâmetros|Média dos Últimos (Meses)|3.0"));
        EXPECT_EQ(parametros[4], QString::fromUtf8("Parâmetros|Produtos que Atingiram Estoque Mínimo|Não"));
        EXPECT_EQ(parametros[5], QString::fromUtf8("Parâmetros|Agrupamento|Linha de Produto"));
        EXPECT_EQ(parametros[6], QString::fromUtf8("Parâmetros|Usuário|COMPRADOR1"));
        EXPECT_EQ(parametros[7],
                  QString::fromUtf8("Parâmetros|Data e hora da exportação|date@dd/mm/yyyy hh:mm:ss"));
    }
}

// The host's export without a screen writes what the screen's export writes, for a scheduled
// job; each failure exits non-zero with its reason and leaves no file.
TEST_F(ConsoleTest, TheExportWithoutAScreenWritesWhatTheScreenWrites) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    QTemporaryDir dir;
    // The file written from the screen is the reference. It is made first, in the same directory,
    // and is one of the two files that may remain at the end.
    dialogs->answerSaveFileName(dir.filePath("tela.xlsx"));
    console->btnExportaExcel->click();
    // A login that is no buyer (roles belong to the whole cluster: made once).
    db.exec(
        "DO $$ BEGIN CREATE ROLE \"SEM_ACESSO\" LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    // Runs the host program as a scheduled job would and gives back its exit code together with
    // everything it wrote to the standard error. The connection and the company are fixed here, so
    // each case names only a user and its own arguments.
    auto run = [&](const std::string& user, QStringList args) {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        // The test's own platform setting would be inherited by the child, so it is removed along
        // with the display. The export then has to manage without any help from this environment.
        env.remove("QT_QPA_PLATFORM");
        host.setProcessEnvironment(env);
        // The login without rights connects as itself, without the application role.
        const std::string conn = user == "SEM_ACESSO" ? db.loginConnInfo(user) : db.connInfo(user);
        host.start(TELOK_HOST_PATH,
                   QStringList{"--conn", QString::fromStdString(conn), "--company", "1"} + args);
        EXPECT_TRUE(host.waitForFinished(60000));
        return std::make_pair(host.exitCode(), QString::fromUtf8(host.readAllStandardError()));
    };
    const auto [status, said] =
        run("COMPRADOR1", {"--export", dir.filePath("agendado.xlsx"), "--warehouse", "1"});
    ASSERT_EQ(status, 0) << said.toStdString();
    // Compared as lines of content, not as bytes. The time of the export differs between the two
    // files, but readWorkbook() prints it just as "date" with its format, so the lists can still
    // be equal.
    EXPECT_EQ(readWorkbook(dir.filePath("agendado.xlsx")), readWorkbook(dir.filePath("tela.xlsx")));

    struct Case {
        const char* user;
        QStringList args;
        const char* reason;
    } cases[] = {
        {"COMPRADOR1", {"--export", dir.filePath("a.xlsx"), "--warehouse", "99"}, "Almoxarifado inexistente"},
        {"COMPRADOR1",
         {"--export", dir.filePath("a.csv"), "--warehouse", "1"},
         "Extensão de arquivo não suportada!"},
        {"COMPRADOR1",
         {"--export", dir.filePath("nao-existe/a.xls"), "--warehouse", "1"},
         "Não foi possível gravar"},
        {"SEM_ACESSO",
         {"--export", dir.filePath("a.xlsx"), "--warehouse", "1"},
         "TELOK_USER_PASSWORD is not set"},
        {"COMPRADOR_SEM_DIREITO",
         {"--export", dir.filePath("a.xlsx"), "--warehouse", "1"},
         "não tem permissão para solicitar compras"},
        {"COMPRADOR1",
         {"--export", dir.filePath("a.xlsx"), "--warehouse", "um"},
         "--warehouse needs a number"},
    };
    // Copied into a vector so that the refused periods can be added and run through the same
    // checks as the cases above.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The period as the screen refuses it, in the screen's words.
    for (const char* months : {"0", "-1", "1.5", "61", "100000", "99999999999999999999"})
        all.push_back({"COMPRADOR1",
                       {"--export", dir.filePath("a.xlsx"), "--warehouse", "1", "--months", months},
                       "Média dos Últimos: informe um número inteiro de meses, de 1 a 60!"});
    for (const Case& c : all) {
        const auto [code, reason] = run(c.user, c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A scheduler sees the exit code and the error text, so each failure needs both: code 1
        // and a reason that names its own cause.
        EXPECT_EQ(code, 1) << c.reason;
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
        // Only our own lines: no library's log, no server's raw text.
        for (const QString& line : reason.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith("telok-host: ")) << line.toStdString();
        EXPECT_FALSE(reason.contains("ERROR")) << reason.toStdString();
    }
    // Hidden files are listed too, so a temporary file left under a name with a leading dot would
    // also be found. Sorting makes the comparison independent of the order in which the directory
    // returns its entries.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"agendado.xlsx", "tela.xlsx"})) << "nothing left by the failures";
}

// A search past the site's time limit ends with the console's message; the console stays usable.
TEST_F(ConsoleTest, ASearchPastTheTimeLimitIsToldAndTheConsoleStaysUsable) {
    QTemporaryDir dir;
    QFile ini(dir.filePath("telok-compras.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[console]\nsearch_timeout=1\n");
    ini.close();
    // Set before open(), so that the console finds the one-second limit from its first search on.
    qputenv("TELOK_COMPRAS_SETTINGS", dir.filePath("telok-compras.ini").toLocal8Bit());
    // Undone by a scope guard, since a failed ASSERT returns from the test at once. The variable
    // belongs to the whole process and would otherwise shorten the searches of the tests that
    // follow.
    const scoped::OnExit semLimite([] { qunsetenv("TELOK_COMPRAS_SETTINGS"); });
    testsupport::ScriptedDialogsScope dialogs;
    open();
    ASSERT_EQ(console->Q_Principal->recordCount(), 10);
    PGconn* other = PQconnectdb(db.connInfo().c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    // An ACCESS EXCLUSIVE lock conflicts even with plain reads, so any search that touches this
    // table waits. BEGIN keeps the transaction, and with it the lock, open after PQexec returns.
    PQclear(PQexec(other, "BEGIN; LOCK TABLE telok_mat.material IN ACCESS EXCLUSIVE MODE"));
    // click() comes back once its handler is done, so the search has already hit its limit here,
    // and the lock is released only afterwards. Releasing it earlier would let the search succeed.
    console->btnLocaliza->click();
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);
    EXPECT_EQ(dialogs->texts(Kind::Warning),
              QStringList{
                  QString::fromUtf8("A pesquisa do almoxarifado 1 passou do tempo limite de 1 segundo e foi "
                                    "interrompida. Tente novamente mais tarde.")});
    EXPECT_TRUE(dialogs->texts(Kind::Error).isEmpty()) << "no error form";
    // The same connection must work again after the interrupted statement. Nothing is ticked, so
    // the search starts without a question.
    console->btnLocaliza->click();
    EXPECT_EQ(console->Q_Principal->recordCount(), 10);
}

// A scheduled export stopped by its job (SIGTERM) while the server is still searching: the search
// is cancelled on the server, the export says so and exits 1, and no file is left. A search that
// takes more than a second is told on the standard error as it goes.
TEST_F(ConsoleTest, AStoppedExportCancelsItsSearchAndLeavesNoFile) {
    // Another session holds the products: the search waits for it.
    PGconn* other = PQconnectdb(db.connInfo().c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    // Taken before the host starts, so that its search is sure to meet the lock whatever the
    // timing of the start.
    PQclear(PQexec(other, "BEGIN; LOCK TABLE telok_mat.material IN ACCESS EXCLUSIVE MODE"));
    QTemporaryDir dir;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    host.setProcessEnvironment(env);
    host.start(TELOK_HOST_PATH, {"--conn", QString::fromStdString(db.connInfo("COMPRADOR1")), "--company",
                                 "1", "--export", dir.filePath("parado.xlsx"), "--warehouse", "1"});
    ASSERT_TRUE(host.waitForStarted());
    // The search waits on the lock and the export says what it is doing; then the job stops.
    QString said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each read returns just the output that came since the last one. It is added up,
            // because the awaited sentence may arrive in pieces and the final message is looked
            // for in the same text.
            said += QString::fromUtf8(host.readAllStandardError());
            return said.contains(QString::fromUtf8("localizando os produtos do almoxarifado 1 ("));
        },
        20000))
        << said.toStdString();
    // Sessions of this database only: other tests run beside this one.
    const std::string waiting = "select count(*) from pg_stat_activity where usename = 'COMPRADOR1' "
                                "and datname = current_database() and wait_event_type = 'Lock'";
    // Exactly one session of this user waits on a lock in this database, so the stop below really
    // comes in the middle of a search and not before or after it.
    EXPECT_EQ(db.scalar(waiting), "1");
    // On Unix this sends SIGTERM, the signal a job scheduler uses to ask a program to stop; unlike
    // kill(), it leaves the program the chance to clean up.
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(10000)) << "the stop is taken while the server still waits";
    said += QString::fromUtf8(host.readAllStandardError());
    // The lock still held: the search no longer waits on it, it was cancelled on the server.
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.scalar(waiting) == "0"; }, 5000));
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);
    // A normal exit means that the program took the signal and ended by itself. Had the signal
    // killed it, the status would be a crash and the exit code would mean nothing.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(said.contains(QString::fromUtf8("exportação interrompida; nenhum arquivo gravado.")))
        << said.toStdString();
    // Hidden files count here as well, so no partly written temporary file may remain either.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// What is typed, pasted, shown, totalled and kept in "Quantidade" is one figure: the decimal
// comma is taken, '.' only groups thousands, and a separator that cannot apply is refused in
// sight (the editor stays open, marked) instead of being dropped.
TEST_F(ConsoleTest, AQuantityIsTypedOrPastedWithItsDecimalsOrRefusedInSight) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    activate();
    Query& q = *console->Q_Principal;
    const int quantidade = q.fieldByName("QUANTIDADE_RECOMENDADA").index();
    struct Case {
        const char* text;
        // Without a value the text must be refused. "7.5" fails because a dot groups thousands and
        // needs three digits after it, as in "1.234", which is 1234. Four decimals, as in
        // "12,3456", are kept in full, while a fifth is refused rather than rounded.
        std::optional<double> kept;
        const char* shown;
    } cases[] = {{"12,5", 12.5, "12,5"},   {"12,3456", 12.3456, "12,3456"}, {"7.5", std::nullopt, ""},
                 {"1.234", 1234, "1.234"}, {"1.234,5", 1234.5, "1.234,5"},  {"12,34567", std::nullopt, ""},
                 {"12a", std::nullopt, ""}};
    for (bool paste : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(paste ? "pasted " : "typed ") + c.text);
            // Every case starts again from 25. When a text is refused, finding 25 in the row
            // proves that nothing of it was stored, not even the digits before the wrong
            // separator.
            q.setValueAt(record("P01"), quantidade, Value(25.0));
            focusCell("P01", console->grdPrincipalColumnQUANTIDADE);
            if (paste) {
                QApplication::clipboard()->setText(QString::fromLatin1(c.text));
                // The digit is a mere means of opening the editor. Selecting everything before the
                // paste makes the clipboard's text replace it; otherwise "12,5" would become
                // "912,5".
                type("9"); // opens the editor
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
            } else {
                type(c.text);
            }
            press(Qt::Key_Return);
            // After Return the focus is in a number editor only if that editor refused to close.
            // The cast gives null in the other case, so this pointer tells acceptance from
            // refusal.
            auto* editor = qobject_cast<grid::NumberEditor*>(QApplication::focusWidget());
            if (c.kept) {
                EXPECT_EQ(editor, nullptr);
                EXPECT_DOUBLE_EQ(valueOf("P01", "QUANTIDADE_RECOMENDADA").asFloat(), *c.kept);
                EXPECT_EQ(
                    console->grdPrincipal->displayText(record("P01"), console->grdPrincipalColumnQUANTIDADE),
                    QString::fromUtf8(c.shown));
            } else {
                ASSERT_NE(editor, nullptr) << "refused: the editor stays open";
                EXPECT_EQ(editor->text(), QString::fromLatin1(c.text)) << "nothing dropped";
                EXPECT_FALSE(editor->problem().isEmpty());
                EXPECT_FALSE(editor->styleSheet().isEmpty()) << "marked";
                EXPECT_EQ(valueOf("P01", "QUANTIDADE_RECOMENDADA").asFloat(), 25);
                // A valid figure lets the editor close, so that the next case can move to the cell
                // and open an editor of its own.
                editor->setText("25");
                press(Qt::Key_Return);
            }
        }
    // The editor starts from the figure as shown, so that keys typed after it read the same way.
    q.setValueAt(record("P01"), quantidade, Value(282.5));
    focusCell("P01", console->grdPrincipalColumnQUANTIDADE);
    // Opens the editor without typing. A first key would replace the figure, and here the text the
    // editor begins with is the thing to check: with a dot instead of the comma, 282.5 would be
    // refused when it is committed unchanged.
    console->grdPrincipal->edit(cell("P01", console->grdPrincipalColumnQUANTIDADE));
    auto* editor = qobject_cast<grid::NumberEditor*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "282,5");
    press(Qt::Key_Return);
    EXPECT_EQ(console->grdPrincipal->displayText(record("P01"), console->grdPrincipalColumnQUANTIDADE),
              "282,5");
}

// Select all, invert and the bulk fill touch the rows the find field shows, not those it hides.
TEST_F(ConsoleTest, SelectionAndBulkFillActOnTheRowsShown) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    // The word occurs in the descriptions of P09 and P10, so "select all" must tick these two of
    // the ten rows.
    console->edtLocalizar->setText(QString::fromUtf8("muçarela"));
    console->b_SelecionarTodos->click();
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P09", "P10"}));
    console->edtLocalizar->setText("P0");
    // "P0" shows P01 to P09. Inverting ticks P01 to P08 and takes the tick off P09, while P10, now
    // hidden, keeps the tick from the step before.
    console->b_InverterSelecao->click();
    EXPECT_EQ(ticked(),
              (std::vector<std::string>{"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P10"}));
    console->b_DesmarcarTodos->click();
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P10"})) << "P10 is hidden: left as it is";
    console->edtLocalizar->setText("P09");
    console->b_SelecionarTodos->click();
    // Called directly, without the modal form that normally supplies the two values. P09 and P10
    // are both ticked at this point and only P09 is shown, so a fill that went by the ticks alone
    // would reach P10 as well.
    console->preencheMarcados(dataaccess::DateTime::fromYmdHms(2027, 1, 20), QString("urgente"));
    EXPECT_EQ(valueOf("P09", "PREVISAO_ENTREGA").asString(), "20/01/2027");
    EXPECT_EQ(valueOf("P09", "OBSERVACAO").asString(), "urgente");
    EXPECT_NE(valueOf("P10", "PREVISAO_ENTREGA").asString(), "20/01/2027") << "ticked but hidden";
}

// A new search asks before it drops the buyer's work, and always lands at the top of the list.
TEST_F(ConsoleTest, SearchingAgainAsksFirstAndLandsAtTheTop) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    grid::BandedTableView* v = console->grdPrincipal;
    EXPECT_EQ(v->focusedRecord(), record("P01"));
    editAsABuyer(); // the note's editor is left open
    const QString question = QString::fromUtf8(
        "Existem produtos marcados ou alterados que não geraram solicitação. Deseja descartá-los e localizar "
        "novamente?");
    // The answer is set before the click, because the question is asked and answered while the
    // click is still being handled.
    dialogs->answerConfirm(false);
    // click() does not move the focus, so the note's editor is still open when the search asks.
    // The note counts as work all the same and must be in the row after the "No".
    console->btnLocaliza->click();
    EXPECT_EQ(dialogs->texts(Kind::Confirm), QStringList{question});
    expectTheBuyersWork();
    // The filter box, refused the same way, goes back to the list's state.
    dialogs->answerConfirm(false);
    console->chkEstoqueMinimo->click();
    // The click has already ticked the box when the question comes. After a "No" it must be
    // unticked again, or the box would claim a filter that the list on screen does not have.
    EXPECT_FALSE(console->chkEstoqueMinimo->isChecked());
    expectTheBuyersWork();

    dialogs->answerConfirm(true);
    // The cursor and the scroll position are first moved to the far end, so that finding both at
    // the top afterwards is the work of the search and not the state they were in before.
    v->setFocusedRecord(record("P10"));
    v->scrollToBottom();
    console->btnLocaliza->click();
    EXPECT_TRUE(ticked().empty());
    EXPECT_EQ(v->focusedRecord(), record("P01")) << "the first row of the first group";
    EXPECT_EQ(v->verticalScrollBar()->value(), 0);
    for (const QModelIndex& g : v->groupRows()) EXPECT_TRUE(v->isExpanded(g));
}

// Closing the grouping list applies the grouping as it stands, chosen or not: the groups the buyer
// closed open again, as they do after a choice.
TEST_F(ConsoleTest, ClosingTheGroupingListWithoutAChoiceAppliesTheGrouping) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    activate();
    grid::BandedTableView* v = console->grdPrincipal;
    // The groups are closed first. Since the grouping itself does not change, their opening again
    // is the one visible sign that it was applied.
    console->b_RetrairClick(nullptr);
    ASSERT_FALSE(v->isExpanded(v->groupRows().front()));
    QComboBox* combo = console->cmbAgrupamento;
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }));
    // Closes the list without choosing. The index stays 0, so a handler that reacted to a changed
    // index alone would do nothing here, and the wait below would run out.
    combo->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->isExpanded(v->groupRows().front()); }));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(v->groupingColumns().front(), console->grdPrincipalFamilia);
}

// At 1366 pixels every figure and date shows whole (or "###" when it cannot), every heading
// whole, and no button's label is clipped.
TEST_F(ConsoleTest, At1366PixelsNothingShowsCut) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    // The console opens maximised; it has to leave that state for the new size to take effect.
    console->setWindowState(Qt::WindowNoState);
    console->resize(1366, 738);
    QTest::qWait(50);
    grid::BandedTableView* v = console->grdPrincipal;
    grid::GridModel* m = v->gridModel();
    Query& q = *console->Q_Principal;
    // A full date and a figure with thousands and a decimal, so that these columns are tested with
    // long contents and not with the empty or short values of the fixture.
    q.setValueAt(record("P02"), q.fieldByName("PREVISAO_ENTREGA").index(), Value("20/04/2029"));
    q.setValueAt(record("P03"), q.fieldByName("QUANTIDADE_RECOMENDADA").index(), Value(12345.5));
    const QFontMetrics fm(v->styles.content);
    for (int r = 0; r < q.recordCount(); ++r)
        for (grid::GridColumn* c : v->visibleColumns()) {
            // These columns show a box or a picture, so there is no text to measure.
            if (c->editor == grid::EditorKind::CheckBox || c->editor == grid::EditorKind::ImageList) continue;
            const QModelIndex i = m->indexOfRecord(r, m->columnOf(c));
            const QString text = v->displayText(r, c);
            const QRect area = grid::GridDelegate::textArea(v->visualRect(i), *c, false);
            // Asks the delegate what it would paint in the width the cell really has, with the
            // same font. If this equals the full text, nothing was cut and nothing was replaced by
            // "###".
            const QString painted = grid::GridDelegate::fittedText(
                text, *c, i.data(grid::GridModel::ValueRole).value<Value>(), fm, area.width());
            QString trimmed = text;
            while (trimmed.endsWith(' ')) trimmed.chop(1);
            if (c->objectName() == "grdPrincipalColumn3") continue; // descriptions are text: elided
            EXPECT_EQ(painted, trimmed) << c->objectName().toStdString() << " row " << r;
        }
    // A figure too large for its column shows the sign, never some of its digits.
    const QModelIndex cmp = m->indexOfRecord(record("P01"), m->columnOf(v->column("grdPrincipalColumn10")));
    // The text is far wider than the column. A figure with its end cut off would still look like a
    // valid, smaller number, so the whole figure has to give way to the sign.
    EXPECT_EQ(grid::GridDelegate::fittedText(
                  "123.456.789.012,00", *v->column("grdPrincipalColumn10"), Value(123456789012.0), fm,
                  grid::GridDelegate::textArea(v->visualRect(cmp), *v->column("grdPrincipalColumn10"), false)
                      .width()),
              "###");
    grid::GridHeader* header = v->gridHeader();
    for (grid::GridColumn* c : v->visibleColumns()) {
        const int section = m->columnOf(c);
        // The space for the heading is the section less 3 pixels on either side and less the band
        // row above. headingText() has to return the caption unchanged for it, which means that
        // nothing was shortened.
        const QRect area(3, 0, header->sectionSize(section) - 6, header->height() - header->bandRowHeight());
        EXPECT_EQ(grid::GridHeader::headingText(c->caption, header->fontMetrics(), area), c->caption)
            << c->caption.toStdString();
    }
    for (QToolButton* b : console->findChildren<QToolButton*>()) {
        if (b->toolButtonStyle() != Qt::ToolButtonTextUnderIcon) continue;
        QString label = b->text();
        // The ampersand marks the shortcut letter and is not drawn, so it is removed before the
        // width is measured.
        label.remove('&');
        // Eight pixels more than the bare text are required, so the label does not touch the
        // button's edges.
        EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(label) + 8) << label.toStdString();
    }
}

TEST_F(ConsoleTest, NetSuggestionColumnSugerirAndItsUndo) {
    // Changed before open(), as the net suggestion comes with the search. A missing pack size must
    // give the plain 30 and not an empty or zero suggestion.
    db.exec("UPDATE telok_ven.produto SET quantidade_embalagem = NULL WHERE codigo_produto = 'P02'");
    testsupport::ScriptedDialogsScope dialogs;
    open();
    auto shownNet = [&](const char* code) {
        return console->grdPrincipal->displayText(record(code), console->grdPrincipalColumnSUGESTAOLIQUIDA);
    };
    // P01: 25 - 7 requested - 15 bought; P02 without pack size; P10 in packs of 12.
    EXPECT_EQ(shownNet("P01"), "3");
    EXPECT_EQ(shownNet("P02"), "30");
    EXPECT_EQ(shownNet("P03"), "0");
    EXPECT_EQ(shownNet("P10"), "36");
    // The hint spells out the sum, 25 - 7 - 15 = 3, and then the rounding to packs, which changes
    // nothing when a pack holds 1. P10, with packs of 12, gets 36, which is three whole packs.
    EXPECT_EQ(console->grdPrincipal->cellHint(record("P01"), console->grdPrincipalColumnSUGESTAOLIQUIDA).text,
              QString::fromUtf8("Recomendado 25 − Solicitado 7 − Comprado 15 = 3\nEmbalagem de 1: 3"));
    EXPECT_FALSE(console->grdPrincipal->cellEditable(console->grdPrincipalColumnSUGESTAOLIQUIDA));

    // The buyer's own tick and quantity on P09 stay as they are.
    Query& q = *console->Q_Principal;
    q.moveTo(record("P09"));
    q.edit();
    q.fieldByName("SELECIONADO").setAsFloat(1);
    q.fieldByName("QUANTIDADE_RECOMENDADA").setAsFloat(5);
    q.post();
    // Ticks the unticked rows whose net suggestion is above zero and writes that suggestion as
    // their quantity: P01 gets 3, P02 gets 30 and P10 gets 36. P03 has a net suggestion of 0 and
    // stays unticked. P09 was ticked before, so its 5 is not touched.
    console->btnSugerir->click();
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P01", "P02", "P09", "P10"}));
    std::vector<double> quantities;
    for (const char* code : {"P01", "P02", "P09", "P10"})
        quantities.push_back(valueOf(code, "QUANTIDADE_RECOMENDADA").asFloat());
    EXPECT_EQ(quantities, (std::vector<double>{3, 30, 5, 36}));
    EXPECT_EQ(shownNet("P01"), "3") << "the net suggestion stays the search's, whatever the quantity";
    // The same button now offers the way back, so the next click undoes and does not suggest
    // again. Its shortcut mark is removed before the text is compared.
    EXPECT_EQ(console->btnSugerir->text().remove('&'), "Desfazer");

    // Undone: ticks and quantities as they were, except a quantity the buyer typed since.
    q.moveTo(record("P10"));
    q.edit();
    // 50 is no longer the 36 that the suggestion wrote. The undo must notice the difference, leave
    // the quantity alone and still take back the tick.
    q.fieldByName("QUANTIDADE_RECOMENDADA").setAsFloat(50);
    q.post();
    console->btnSugerir->click();
    // P09 remains because its tick was the buyer's own, and P01 is back at the 25 that the search
    // had recommended.
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P09"}));
    EXPECT_EQ(valueOf("P01", "QUANTIDADE_RECOMENDADA").asFloat(), 25);
    EXPECT_EQ(valueOf("P09", "QUANTIDADE_RECOMENDADA").asFloat(), 5);
    EXPECT_EQ(valueOf("P10", "QUANTIDADE_RECOMENDADA").asFloat(), 50);
    EXPECT_EQ(console->btnSugerir->text().remove('&'), "Sugerir");

    // With a search typed, only the rows shown are suggested; a new search forgets the undo.
    QTest::keyClicks(console->edtLocalizar, "queijo");
    console->btnSugerir->click();
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P01", "P02", "P09"}));
    dialogs->answerConfirm(true); // the ticks are dropped: asked first
    console->btnLocaliza->click();
    // The rows that could be put back no longer exist after the search, so the button must not go
    // on offering an undo for them.
    EXPECT_EQ(console->btnSugerir->text().remove('&'), "Sugerir");
    // Nothing to suggest: told so, and nothing to undo.
    console->edtLocalizar->setText("P05");
    // P05 is the sole row shown and has nothing to suggest. The click must say so and change
    // neither the ticks nor the button.
    console->btnSugerir->click();
    EXPECT_EQ(dialogs->texts(Kind::Information),
              QStringList{QString::fromUtf8("Nenhum produto sem marca com Sugestão Líquida acima de zero.")});
    EXPECT_EQ(console->btnSugerir->text().remove('&'), "Sugerir");
}

TEST_F(ConsoleTest, FindKeepsTicksGroupsAndTheSortAndEscOnlyClearsIt) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    activate();
    grid::BandedTableView* v = console->grdPrincipal;
    clickTick("P01");
    clickTick("P09");
    const int code = console->Q_Principal->fieldByName("CODIGO_PRODUTO").index();
    // Walks the model's tree from the root, parents before children, and keeps the product rows.
    // The result is the order on screen within the groups, unlike ticked(), which follows the
    // query. The inner lambda receives itself as an argument, since a lambda cannot call itself by
    // name.
    auto shownCodes = [&] {
        std::vector<std::string> out;
        auto walk = [&](const grid::GridModel::Node& n, auto& self) -> void {
            for (const grid::GridModel::Node* c : n.children) {
                if (c->kind == grid::GridModel::NodeKind::Data)
                    out.push_back(console->Q_Principal->valueAt(c->record, code).asString());
                self(*c, self);
            }
        };
        walk(v->gridModel()->root(), walk);
        return out;
    };

    // Ctrl+F reaches the field; an accented description is found without its accents, in any case.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->edtLocalizar->hasFocus(); }));
    // Plain capitals are typed, while the description has "muçarela" with a cedilla. P09 and P10
    // must be found all the same.
    type("MUCARELA");
    EXPECT_EQ(shownCodes(), (std::vector<std::string>{"P09", "P10"}));
    EXPECT_FALSE(v->groupRows().empty()) << "groups stay grouped";
    EXPECT_TRUE(console->lblStatus->text().contains("Exibindo 2 de 10 produtos"))
        << console->lblStatus->text().toStdString();
    console->edtLocalizar->setText("p0");
    EXPECT_EQ(shownCodes().size(), 9u) << "by code";
    // Percent sign, underscore, brackets and backslash have a meaning in search patterns. Here
    // they must match nothing, which also shows that none of them acts as a wildcard; the tab and
    // the emoji must not upset the search either.
    console->edtLocalizar->setText(QString::fromUtf8("%_'[]\\ çÃ\t😀"));
    EXPECT_TRUE(shownCodes().empty()) << "any character is only text";

    // Esc clears the field and leaves the form open (ticks there: a close would ask).
    console->edtLocalizar->setFocus();
    // With a text in the field, Esc is used up by clearing it. Two rows are ticked, so if the key
    // had gone on to the form, the question about leaving would have come up.
    press(Qt::Key_Escape);
    EXPECT_TRUE(console->edtLocalizar->text().isEmpty());
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(shownCodes().size(), 10u);
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P01", "P09"}));

    // A click on the heading sorts within the groups, a second one reverses; the sort survives a
    // search and a regrouping.
    grid::GridHeader* header = v->gridHeader();
    const int section = v->gridModel()->columnOf(v->column("grdPrincipalColumn3"));
    // The middle of the section, well away from its edges, where a press would start to change the
    // width, and low enough to hit the column heading instead of the band above it.
    const QPoint heading(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                         header->height() - 6);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
    // Sorted by description inside each group, with the groups in their own order. The descending
    // order checked next therefore begins with P07, the last row here.
    EXPECT_EQ(shownCodes(), (std::vector<std::string>{"P10", "P09", "P08", "P03", "P05", "P01", "P04", "P02",
                                                      "P06", "P07"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
    EXPECT_EQ(shownCodes().front(), "P07");
    console->edtLocalizar->setText("queijo");
    // The five cheeses read P03, P05, P01, P04, P02 in the ascending list above. Here they come
    // exactly reversed, so the descending sort is still in force after the search.
    EXPECT_EQ(shownCodes(), (std::vector<std::string>{"P02", "P04", "P01", "P05", "P03"}));
    console->cmbAgrupamento->setCurrentIndex(1);
    console->cmbAgrupamentoPropertiesCloseUp(console->cmbAgrupamento);
    EXPECT_EQ(shownCodes(), (std::vector<std::string>{"P02", "P04", "P01", "P05", "P03"}));
    EXPECT_EQ(v->sortOrder(), Qt::DescendingOrder);
}

TEST_F(ConsoleTest, TheStatusLineFollowsTicksAndTypedQuantities) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    activate();
    clickTick("P01");
    clickTick("P02");
    auto value = [&](const char* code, double quantity) {
        // The cost comes from the loaded row, so the expected total follows the fixture and does
        // not repeat its prices here.
        return quantity * valueOf(code, "CUSTO_MEDIO").asFloat();
    };
    auto expected = [&](int ticks, double quantity, double money) {
        return QString::fromUtf8("Almoxarifado 1 – Almoxarifado Único   |   Exibindo 10 de 10 produtos   |   "
                                 "Marcados: %1   |   Quantidade: %2   |   Valor: %3")
            .arg(ticks)
            .arg(QString::fromStdString(formatValue(Value(quantity), ",0")),
                 QString::fromStdString(formatValue(Value(money), ",0.00")));
    };
    // P01 with 25 and P02 with 30 make 55. The amount is each quantity times its own cost, added
    // up.
    EXPECT_EQ(console->lblStatus->text(), expected(2, 55, value("P01", 25) + value("P02", 30)));
    focusCell("P01", console->grdPrincipalColumnQUANTIDADE);
    type("1250");
    press(Qt::Key_Return);
    // Return commits the new figure, and the line must follow without a search: 1250 + 30 = 1280.
    EXPECT_EQ(console->lblStatus->text(), expected(2, 1280, value("P01", 1250) + value("P02", 30)));
    EXPECT_TRUE(console->lblStatus->text().contains("Quantidade: 1.280")) << "formatted like the grid";
    focusCell("P01", console->grdPrincipalColumnQUANTIDADE);
    type("1249,5");
    press(Qt::Key_Return);
    // 1249.5 + 30 = 1279.5. The format has no fixed decimals, so the half appears here, although
    // the whole 1.280 above showed none.
    EXPECT_TRUE(console->lblStatus->text().contains("Quantidade: 1.279,5")) << "with the decimals typed";
}

TEST_F(ConsoleTest, BulkEntryFillsTheTickedRowsAndRefusesBadDates) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    // Without a tick there is nothing to fill, so the warning comes and the form does not open. If
    // it did open, this click would wait for it.
    console->b_PreencherMarcados->click();
    EXPECT_EQ(dialogs->texts(Kind::Warning), QStringList{"Marque os produtos que deseja preencher!"});
    dialogs->clear();
    Query& q = *console->Q_Principal;
    for (const char* code : {"P01", "P03"})
        q.setValueAt(record(code), q.fieldByName("SELECIONADO").index(), Value(1.0));
    q.post();

    // Both dates are counted from today, so the rule about the past is tested correctly on
    // whatever day the test runs.
    const QString yesterday = QDate::currentDate().addDays(-1).toString("ddMMyyyy");
    const QString later = QDate::currentDate().addDays(10).toString("ddMMyyyy");
    QStringList afterEachTry;
    // The form is modal: it is filled in from a timer once it is the active modal window.
    QTimer poll;
    poll.setInterval(10);
    // The click that opens the form does not return until the form closes, so the form has to be
    // filled in from inside its own event loop. The timer is started before that click, and it
    // looks every 10 milliseconds until the right window is active and visible.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!form || form->objectName() != "F_PreencheMarcados" || !form->isVisible()) return;
        // Stopped first, because the key clicks and warnings below can process events, and another
        // tick of the timer would then start the three tries a second time.
        poll.stop();
        auto* date = form->findChild<QLineEdit*>("edtPrevisao");
        auto* note = form->findChild<QLineEdit*>("edtObservacao");
        auto* confirm = form->findChild<QToolButton*>("btnConfirmar");
        // An impossible date, yesterday and a date ten days ahead, in this order: the first two
        // must leave the form open with a warning, and the third closes it. The note is typed with
        // the last one, just before it is accepted.
        for (const QString& typed : {QStringLiteral("31022030"), yesterday, later}) {
            date->clear();
            QTest::keyClicks(date, typed);
            if (typed == later) QTest::keyClicks(note, "entregar cedo");
            confirm->click();
            afterEachTry << (form->isVisible() ? "open" : "closed");
        }
        // If no try was accepted, the form is closed here. The click below would otherwise never
        // return, and the test would hang instead of failing.
        if (form->isVisible()) form->reject();
    });
    poll.start();
    console->b_PreencherMarcados->click();
    EXPECT_EQ(afterEachTry, (QStringList{"open", "open", "closed"}));
    EXPECT_EQ(dialogs->texts(Kind::Warning),
              (QStringList{QString::fromUtf8("Previsão de Entrega inválida!"),
                           QString::fromUtf8("A Previsão de Entrega não pode ser anterior a hoje!")}));
    const std::string delivery = QDate::currentDate().addDays(10).toString("dd/MM/yyyy").toStdString();
    for (const char* code : {"P01", "P03"}) {
        EXPECT_EQ(valueOf(code, "PREVISAO_ENTREGA").asString(), delivery) << code;
        EXPECT_EQ(valueOf(code, "OBSERVACAO").asString(), "entregar cedo") << code;
    }
    // True for an empty note and for one made of blanks alone, since neither has a character other
    // than a space.
    EXPECT_EQ(valueOf("P02", "OBSERVACAO").asString().find_first_not_of(' '), std::string::npos)
        << "an unticked row is left alone";
}

TEST_F(ConsoleTest, KeyboardAltSLeftRightAndLeavingWithUnsavedWork) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    activate();
    grid::BandedTableView* v = console->grdPrincipal;
    // Left and Right go between the cells of a row, not past its ends, and never close a group.
    focusCell("P01", v->column("grdPrincipalColumn2"));
    press(Qt::Key_Right);
    EXPECT_EQ(v->currentIndex().column(), v->gridModel()->columnOf(v->column("grdPrincipalColumn3")));
    // From the description, the three presses go to the code, to the tick and then nowhere: the
    // tick is the first column, so the cursor stays there, in the same row.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(v->focusedColumn(), console->grdPrincipalColumnSELECIONADO);
    EXPECT_EQ(v->focusedRecord(), record("P01"));
    const QModelIndex group = v->groupRows().front();
    v->setCurrentIndex(group);
    // In a plain tree view this key would collapse the group; the grid has to prevent that.
    press(Qt::Key_Left);
    EXPECT_TRUE(v->isExpanded(group));

    // Alt+S runs "Gerar Solicitações" (its question answered No).
    clickTick("P02");
    focusCell("P01", console->grdPrincipalColumnQUANTIDADE);
    dialogs->answerConfirm(false);
    // Sent to the focused grid and not to the button, so it also shows that the shortcut works
    // from wherever the buyer is. The question then arrives through the event loop, which is why
    // the next line waits for it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->texts(Kind::Confirm).isEmpty(); }));
    EXPECT_EQ(
        dialogs->texts(Kind::Confirm),
        QStringList{QString::fromUtf8(
            "Deseja gerar a Solicitação de Compra para os Produtos Selecionados?\n\n1 produto marcado.")});
    dialogs->clear();

    // With a tick, Esc asks; "Não" keeps the form and the tick, "Sim" leaves.
    const QString question =
        QString::fromUtf8("Existem produtos marcados ou alterados que não geraram solicitação. Deseja sair?");
    dialogs->answerConfirm(false);
    // The grid has the focus and no editor is open, so Esc goes to the form as a request to leave.
    press(Qt::Key_Escape);
    EXPECT_EQ(dialogs->texts(Kind::Confirm), QStringList{question});
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(ticked(), (std::vector<std::string>{"P02"}));
    dialogs->answerConfirm(false);
    console->close();
    EXPECT_TRUE(console->isVisible()) << "the window's close asks the same";
    dialogs->answerConfirm(true);
    console->B_Sair->click();
    EXPECT_FALSE(console->isVisible());
    // One question for Esc, one for the window's close and one for the button: none of the three
    // ways out skips it, and none asks twice.
    EXPECT_EQ(dialogs->texts(Kind::Confirm).size(), 3);
}

TEST_F(ConsoleTest, LeavingWithoutWorkAsksNothing) {
    testsupport::ScriptedDialogsScope dialogs;
    open();
    activate();
    // A tick taken back leaves nothing to lose.
    clickTick("P02");
    clickTick("P02");
    focusCell("P01", console->grdPrincipalColumnQUANTIDADE);
    press(Qt::Key_Escape);
    EXPECT_FALSE(console->isVisible());
    EXPECT_TRUE(dialogs->texts(Kind::Confirm).isEmpty());
}

} // namespace

TELOK_QT_TEST_MAIN()
