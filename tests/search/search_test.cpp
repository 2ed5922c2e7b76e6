// The lookup dialogs on real widgets and a real server: each test opens a dialog modally and
// drives it from inside its loop, as a user would (typing, keys, title clicks, check boxes).

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

#include "dataaccess/database.h"
#include "dataaccess/query.h"
#include "grid/data_grid.h"
#include "grid/grid_delegate.h"
#include "grid/grid_library.h"
#include "grid/grid_view.h"
#include "search/C_PesquisaGlobal.h"
#include "search/C_PesquisaGlobal2.h"
#include "search/C_PesquisaGlobal5.h"
#include "search/C_PesquisaGlobal5Report.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/application.h"

using dataaccess::Value;

// Runs callback inside the next modal loop, once its window is active (so that focus is real).
void whenModal(std::function<void(QWidget*)> callback) {
    // Call this before Open: Open blocks in its own event loop, and the callback is what drives
    // the dialog and closes it. A callback that leaves the dialog showing would keep Open from
    // returning.
    testsupport::whenModal([callback](QWidget* modal) {
        modal->activateWindow();
        // A timeout is recorded but does not return early, because the callback must still run to
        // close the dialog.
        if (!QTest::qWaitForWindowActive(modal)) ADD_FAILURE() << "the dialog never became active";
        callback(modal);
    });
}

namespace {

// Has no ORDER BY, so tests that rely on row order pass one to Open or click a title. In the
// arguments of Open the columns count from 1 (2 is NOME), while the grid, the column list and
// column() count from 0.
const char* const Tabela = "SELECT CODIGO, NOME, DATA FROM TELOK_MAT.PESQUISA_TESTE";

// Brackets the whole run: gtest calls SetUp once before the first test and TearDown once after the
// last.
class GridPack : public ::testing::Environment {
  public:
    void SetUp() override { grid::libraryInitialize(); }
    void TearDown() override {
        // The application object goes first, while the grid library it may still use is
        // initialized.
        ui::Application::destroyInstance();
        grid::libraryFinalize();
    }
};
// The variable exists for the sake of the call, which registers the environment during static
// initialization, before main. gtest takes ownership and deletes the object.
const auto* const gridPack = ::testing::AddGlobalTestEnvironment(new GridPack);

// Gives a test a live connection, a company, a place where handler errors collect and scripted
// message boxes. A test creates the dialog it needs with make(), queues its user actions with
// whenModal and then calls Open, which runs them.
class PesquisaTest : public ::testing::Test {
  protected:
    // One database for the suite: no test changes its rows.
    static void SetUpTestSuite() {
        db = new testsupport::TestDatabase("telok_demo_template");
        // The rows are chosen for the searches. Row 5 has a NULL name, so a LIKE on NOME finds 7
        // of the 8 at most; rows 3, 6 and 8 are inactive; names carry accents, an apostrophe and a
        // percent sign. The GRANT is needed because the dialogs do not connect as the owner of the
        // table.
        db->exec(R"(
            CREATE TABLE telok_mat.pesquisa_teste (codigo numeric, nome varchar(60), ativo numeric, data date);
            INSERT INTO telok_mat.pesquisa_teste VALUES
              (1, 'AÇÃO', 1, '2024-01-10'), (2, 'Feijão', 1, '2024-02-10'), (3, 'Arroz', 0, '2024-03-10'),
              (4, 'O''Brien', 1, '2024-04-10'), (5, NULL, 1, '2024-05-10'), (6, '100% puro', 0, '2024-06-10'),
              (7, 'Farinha', 1, '2024-07-10'), (8, 'Fubá', 0, '2024-08-10');
            GRANT SELECT ON telok_mat.pesquisa_teste TO telok_user;)");
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    void SetUp() override {
        // Comes first, since the query below is given no connection of its own.
        adopted.emplace(db->connInfo("COMPRADOR1"));
        dataaccess::Query empresa;
        // Sets company 1 for the session. The warehouse lookup depends on it: its three rows are
        // those of the company.
        empresa.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
        empresa.paramByName("empresa").setAsFloat(1);
        empresa.execSQL();
        // Exceptions that escape an event handler inside the dialog's loop end up here as
        // messages, so a test can assert on them after Open returns. The lambda holds this, which
        // is why TearDown clears it.
        ui::Application::instance().setExceptionHandler(
            [this](QObject*, const std::exception& e) { errors.push_back(e.what()); });
    }
    void TearDown() override {
        ui::Application::instance().clearExceptionHandler();
        // Dialogs are deleted before the connection is reset, because their queries use it. The
        // pointers a test did not fill are null, and deleting null does nothing.
        delete f5;
        delete f1;
        delete f2;
        delete fr;
        adopted.reset();
    }

    // The application's owner object becomes the owner, yet the test stores the pointer in f5, f1,
    // f2 or fr so that TearDown can delete the dialog while the connection is still open.
    template <typename F> F* make() { return new F(ui::Application::instance().owner()); }
    static void enter(QWidget* w) {
        // keyClick sends the key straight to the widget without moving the focus, so the focus is
        // set by hand as a user's click would.
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
    // Key by key, accented letters included (QTest's own typing knows only ASCII).
    static void type(QLineEdit* e, const QString& text) {
        e->setFocus();
        // The selection makes the first character replace the old text. With an empty string the
        // loop does not run, and the old text stays in the box.
        e->selectAll();
        for (QChar c : text) {
            // The line edit inserts the event's text, so the key code may be unknown. sendEvent
            // delivers at once, which lets the event live on the stack and has the dialog react to
            // a letter before the next one arrives.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &release);
        }
    }
    // Collects one column, counted from 0, by row index. Tests copy it inside the callback, since
    // the dialog closes its query once it is no longer showing.
    static QStringList column(dataaccess::Query& q, int c) {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) out << QString::fromStdString(q.valueAt(r, c).asString());
        return out;
    }
    static void clickTitle(QTableView* g, int c) {
        QHeaderView* h = g->horizontalHeader();
        // Five pixels inside the section's left edge, in viewport coordinates. c is the logical
        // column, so hidden columns still count.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + 5, 5));
    }

    static testsupport::TestDatabase* db;
    // Optional, so that SetUp and TearDown decide when the connection begins and ends, not the
    // fixture's constructor and destructor.
    std::optional<testsupport::AdoptedConnection> adopted;
    testsupport::ScriptedDialogsScope dialogs;
    std::vector<std::string> errors;
    TF_PesquisaGlobal5* f5 = nullptr;
    TF_PesquisaGlobal* f1 = nullptr;
    TF_PesquisaGlobal2* f2 = nullptr;
    TF_PesquisaGlobal5Report* fr = nullptr;
};
testsupport::TestDatabase* PesquisaTest::db = nullptr;

// ---- TF_PesquisaGlobal5 ------------------------------------------------------------------------

TEST_F(PesquisaTest, WarehouseLookupOfTheConsoleReturnsTheOneRowFound) {
    // Runs the very statement the console uses, read from the source tree, so a change to that
    // file is tested here too.
    QFile file(TELOK_SOURCE_DIR "/console/sql/pesquisa_almoxarifado.sql");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString sql = QString::fromUtf8(file.readAll()).trimmed();
    f5 = make<TF_PesquisaGlobal5>();
    EXPECT_EQ(f5->windowTitle(), "Pesquisa ");
    EXPECT_EQ(f5->size(), QSize(540, 438));
    whenModal([&](QWidget*) {
        EXPECT_TRUE(f5->Word_Search->hasFocus());
        EXPECT_EQ(f5->ComboBox1->currentText(), "Descrição");
        EXPECT_EQ(f5->ComboBox2->currentText(), "Contendo");
        EXPECT_EQ(f5->Query.recordCount(), 3) << "the company's warehouses";
        EXPECT_FALSE(f5->B_Localiza->isEnabled());
        // Typed in lower case yet it finds "Câmara Fria": the default case mode puts both sides
        // through UPPER.
        type(f5->Word_Search, QString::fromUtf8("câmara"));
        EXPECT_TRUE(f5->B_Localiza->isEnabled());
        // A single match confirms by itself, so the callback ends here without pressing OK.
        enter(f5->Word_Search);
    });
    // Returns column 1 of the row found, offers column 2 as the search field and starts with
    // operator 3, "Contendo".
    const Value v = f5->Open(sql, 1, 2, 3, pgWordSearch, "");
    EXPECT_EQ(v.asInteger(), 2) << "Câmara Fria";
    EXPECT_FALSE(f5->Query.active()) << "closed when the dialog is not showing";
    EXPECT_TRUE(errors.empty());
}

// One search per row of the table: case mode, operator, typed text; then what it leaves.
struct Busca {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* nome;
    // Object name of the radio button, looked up with findChild.
    const char* caixa; // RadioMaiuscula, RadioMinuscula, RadioIdentico
    int coluna;        // 0 CODIGO, 1 NOME, 2 DATA
    const char* operador;
    const char* texto;
    QStringList codigos; // rows listed (one row: confirmed and returned)
    // True when the server refuses the typed text: the query is then left closed and one error
    // reaches the handler. The default lets the other cases leave it out.
    bool erro = false;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Busca.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Busca& b, std::ostream* os) {
    *os << b.nome;
}

class BuscaTest : public PesquisaTest, public ::testing::WithParamInterface<Busca> {};

TEST_P(BuscaTest, FindsWhatWasTyped) {
    const Busca& b = GetParam();
    f5 = make<TF_PesquisaGlobal5>();
    QStringList listed;
    bool open = false;
    whenModal([&](QWidget*) {
        f5->findChild<QRadioButton*>(b.caixa)->setChecked(true);
        f5->ComboBox1->setCurrentIndex(b.coluna);
        f5->ComboBox2->setCurrentText(b.operador);
        type(f5->Word_Search, QString::fromUtf8(b.texto));
        // Sent to the form itself, not to the search box: F3 searches wherever the focus is.
        QTest::keyClick(f5, Qt::Key_F3);
        open = f5->isVisible();
        // One match has already confirmed and hidden the dialog; there is no list left to read and
        // nothing to cancel.
        if (!open) return;
        // The marker "closed" keeps a failed search apart from one that ran and found nothing,
        // which gives an empty list.
        listed = f5->Query.active() ? column(f5->Query, 0) : QStringList{"closed"};
        EXPECT_EQ(f5->Query.recNo(), f5->Query.isEmpty() ? -1 : 0) << "on the first row";
        f5->B_Cancela->click();
    });
    // Ordering by CODIGO makes the listed codes comparable with the expected ones, position by
    // position.
    const Value v = f5->Open(Tabela, 1, 1, 3, pgWordSearch, "CODIGO");
    if (b.codigos.size() == 1) {
        EXPECT_FALSE(open) << "exactly one row confirms at once";
        EXPECT_EQ(QString::fromStdString(v.asString()), b.codigos.front());
    } else {
        EXPECT_TRUE(open);
        EXPECT_TRUE(v.isNull()) << "cancelled";
        EXPECT_EQ(listed, b.erro ? QStringList{"closed"} : b.codigos);
    }
    EXPECT_EQ(errors.size(), b.erro ? 1u : 0u);
    // Counted through the fixture's own database object after the search, which matters most for
    // the case that types a DELETE statement.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM telok_mat.pesquisa_teste"), "8") << "the table is untouched";
}

// Some cases worked out: "JÃO" in lower case with "Finalizado" matches the end of "feijão", row 2.
// "fub_" in upper case matches "FUBÁ", since the underscore stands for one character. An empty
// "Contendo" lists seven rows, because NULL matches no LIKE. "O'Brien" needs no escaping, as the
// text travels as the parameter :VALOR. "nada" cannot become a date nor "abc" a number, so both
// end in an error.
INSTANTIATE_TEST_SUITE_P(
    Casos, BuscaTest,
    ::testing::Values(Busca{"AcentosEmMaiusculas", "RadioMaiuscula", 1, "Contendo", "ação", {"1"}},
                      Busca{"AcentosEmMinusculas", "RadioMinuscula", 1, "Finalizado", "JÃO", {"2"}},
                      Busca{"ContendoVazioListaOsNaoNulos",
                            "RadioMaiuscula",
                            1,
                            "Contendo",
                            "",
                            {"1", "2", "3", "4", "6", "7", "8"}},
                      Busca{"VariasLinhasFicamAbertas", "RadioIdentico", 1, "Iniciado", "F", {"2", "7", "8"}},
                      Busca{"AspasLiterais", "RadioIdentico", 1, "=", "O'Brien", {"4"}},
                      Busca{"CoringaDigitadoValeComoCoringa", "RadioMaiuscula", 1, "Iniciado", "fub_", {"8"}},
                      Busca{"PercentualProcuradoComoTexto", "RadioIdentico", 1, "Contendo", "0%", {"6"}},
                      Busca{"ComandoDigitadoEhSoTexto",
                            "RadioMaiuscula",
                            1,
                            "Contendo",
                            "'; DELETE FROM TELOK_MAT.PESQUISA_TESTE; --",
                            {}},
                      Busca{"NenhumaLinhaDeixaVazio", "RadioMaiuscula", 1, "=", "X", {}},
                      Busca{"NumeroComparadoAoTexto", "RadioIdentico", 0, ">=", "7", {"7", "8"}},
                      Busca{"DataNaoAceitaOTexto", "RadioIdentico", 2, "=", "nada", {}, true},
                      Busca{"NumeroNaoAceitaOTexto", "RadioIdentico", 0, "<", "abc", {}, true}),
    [](const auto& caso) { return std::string(caso.param.nome); });

TEST_F(PesquisaTest, SearchesReplaceTheFilterAndTitleClicksTheOrdering) {
    f5 = make<TF_PesquisaGlobal5>();
    // Snapshots taken inside the callback and compared after Open, when the dialog's query is no
    // longer open.
    std::vector<std::string> afterOrdering, afterSecondSearch;
    QStringList names;
    whenModal([&](QWidget*) {
        f5->ComboBox2->setCurrentText("Contendo");
        // Matches "AÇÃO", "Arroz" and "Farinha". "Feijão" and "Fubá" stay out because an accented
        // A is a different letter to LIKE.
        type(f5->Word_Search, "a");
        enter(f5->Word_Search);
        EXPECT_TRUE(f5->Word_Search->hasFocus()) << "several rows: the focus stays in the box";
        clickTitle(f5->DBGrid1, 1);
        afterOrdering = f5->Query.sql();
        names = column(f5->Query, 1);
        f5->RadioIdentico->setChecked(true);
        // Case now counts: "o" is in "Feijão", "Arroz" and "100% puro" but not in "AÇÃO" or
        // "O'Brien". Three rows keep the dialog open for the title click that follows.
        type(f5->Word_Search, "o");
        f5->B_Localiza->click();
        clickTitle(f5->DBGrid1, 0);
        afterSecondSearch = f5->Query.sql();
        f5->Cancela1->trigger();
    });
    EXPECT_TRUE(f5->Open(Tabela, 1, 2, 1, pgWordSearch, " DATA ").isNull());
    // The statement is wrapped as a subquery, and two marker comments are followed by the filter
    // and the ordering. A new search or title click replaces its line, so the text stays at seven
    // lines and no second WHERE or ORDER BY piles up.
    EXPECT_EQ(afterOrdering, (std::vector<std::string>{"SELECT * FROM (", Tabela, ")", "/* Clausula WHERE */",
                                                       "WHERE UPPER(\"NOME\") LIKE UPPER(:VALOR)",
                                                       "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
    // "Arroz" precedes "AÇÃO" because r (U+0072) is lower than Ç (U+00C7).
    EXPECT_EQ(names, QStringList({"Arroz", "AÇÃO", "Farinha"})) << "code point order of the test cluster";
    EXPECT_EQ(afterSecondSearch,
              (std::vector<std::string>{"SELECT * FROM (", Tabela, ")", "/* Clausula WHERE */",
                                        "WHERE \"NOME\" LIKE :VALOR", "/* Clausula ORDER BY */",
                                        "ORDER BY \"CODIGO\""}));
}

TEST_F(PesquisaTest, CancelEscAndCloseReturnNullEvenWithARowHighlighted) {
    f5 = make<TF_PesquisaGlobal5>();
    // The same dialog object goes through the three ways in turn, which also shows that it can be
    // opened again after each of them.
    const std::vector<std::function<void()>> ways{
        [&] { f5->B_Cancela->click(); },
        [&] { QTest::keyClick(f5->DBGrid1, Qt::Key_Escape); },
        [&] { f5->close(); },
    };
    for (const auto& way : ways) {
        whenModal([&](QWidget*) {
            f5->DBGrid1->setFocus();
            // Moves off the first row, to record 1 counting from 0, so a null result cannot be put
            // down to nothing being selected.
            QTest::keyClick(f5->DBGrid1, Qt::Key_Down);
            EXPECT_EQ(f5->Query.recNo(), 1);
            way();
        });
        EXPECT_TRUE(f5->Open(Tabela, 1, 2, 3, pgWordSearch, "CODIGO").isNull());
    }
    // Confirming an empty list, and confirming a row by keyboard and by double click.
    whenModal([&](QWidget*) {
        type(f5->Word_Search, "zzz");
        enter(f5->Word_Search);
        ASSERT_TRUE(f5->Query.isEmpty());
        f5->OK1->trigger();
    });
    EXPECT_TRUE(f5->Open(Tabela, 1, 2, 3, pgWordSearch, "CODIGO").isNull());
    whenModal([&](QWidget*) {
        f5->DBGrid1->setFocus();
        // The filter "zzz" from the previous opening is gone: Down reaches the second row of the
        // full list, "Feijão", and ResultField 2 returns the name.
        QTest::keyClick(f5->DBGrid1, Qt::Key_Down);
        enter(f5->DBGrid1);
    });
    EXPECT_EQ(f5->Open(Tabela, 2, 2, 3, pgWordSearch, "CODIGO").asString(), "Feijão");
    whenModal([&](QWidget*) {
        enter(f5->ComboBox2); // Enter in the lists confirms; only the search box searches
    });
    EXPECT_EQ(f5->Open(Tabela, 1, 2, 3, pgWordSearch, "CODIGO").asInteger(), 1);
    whenModal([&](QWidget*) {
        // Third row, NOME column, so the expected code is 3. visualRect speaks in viewport
        // coordinates, hence the clicks go to the viewport.
        const QRect cell = f5->DBGrid1->visualRect(f5->DBGrid1->model()->index(2, 1));
        // QTest sends the second press of a double click as the double-click event alone.
        QTest::mouseClick(f5->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(f5->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        // Without this way out a double click that fails to confirm would leave Open waiting in
        // its loop.
        if (f5->isVisible()) {
            ADD_FAILURE() << "the double click did not confirm";
            f5->B_Cancela->click();
        }
    });
    EXPECT_EQ(f5->Open(Tabela, 1, 2, 3, pgWordSearch, "CODIGO").asInteger(), 3);
}

TEST_F(PesquisaTest, RowidIsCountedButNeitherShownNorOffered) {
    f5 = make<TF_PesquisaGlobal5>();
    whenModal([&](QWidget*) {
        // Three columns are selected but two are offered, so positions in the combo box differ
        // from those in the statement.
        EXPECT_EQ(f5->ComboBox1->count(), 2);
        EXPECT_EQ(f5->ComboBox1->itemText(0), "CODIGO");
        EXPECT_EQ(f5->ComboBox1->currentText(), "NOME") << "DefaultField counts ROWID";
        EXPECT_TRUE(f5->DBGrid1->isColumnHidden(0));
        // The hidden ROWID keeps logical column 0, so 1 is CODIGO. The click also settles the
        // order: the statement has none, and OK below must land on code 1.
        clickTitle(f5->DBGrid1, 1);
        EXPECT_TRUE(f5->DBGrid1->isColumnHidden(0)) << "hidden after every opening";
        f5->B_OK->click();
    });
    const Value v =
        f5->Open("SELECT ROWID, CODIGO, NOME FROM TELOK_MAT.PESQUISA_TESTE", 2, 3, 3, pgWordSearch, "");
    EXPECT_EQ(v.asInteger(), 1);
}

TEST_F(PesquisaTest, SingleStyleIgnoresF3AndAFailingStatementShowsNoDialog) {
    f5 = make<TF_PesquisaGlobal5>();
    whenModal([&](QWidget*) {
        EXPECT_TRUE(f5->Panel1->isHidden());
        EXPECT_TRUE(f5->DBGrid1->hasFocus());
        QTest::keyClick(f5->DBGrid1, Qt::Key_F3);
        // The five lines are the opening of the subquery, the statement, the closing bracket and
        // the two marker comments. A search would have added a WHERE line as the sixth.
        EXPECT_EQ(f5->Query.sql().size(), 5u) << "no filter line";
        enter(f5->DBGrid1);
    });
    EXPECT_EQ(f5->Open(Tabela, 1, 2, 3, pgSingle, "").asInteger(), 1);
    // The error leaves Open directly and no modal loop starts, so no callback is queued for this
    // call.
    EXPECT_THROW(f5->Open("SELECT NADA FROM TELOK_MAT.PESQUISA_TESTE", 1, 1, 3, pgWordSearch, ""),
                 dataaccess::DatabaseError);
    EXPECT_FALSE(f5->isVisible());
    // "Iniciado" appends its wildcard to the text as typed, so "ab%" becomes "ab%%". An operator
    // outside the known list throws instead of becoming part of the statement.
    EXPECT_EQ(f5->Predicado("Iniciado", "ab%"), (search::Comparacao{"LIKE", "ab%%"}));
    EXPECT_THROW(f5->Predicado("= 1 OR 1", "x"), dataaccess::DatabaseError);
}

// ---- TF_PesquisaGlobal --------------------------------------------------------------------------

TEST_F(PesquisaTest, Variant1ResortsAscendingThenDescendingKeepingItsFilter) {
    f1 = make<TF_PesquisaGlobal>();
    // This variant takes its statement from the caller, through the query itself. The :WordSearch
    // parameter is where the dialog puts the typed text.
    f1->Query.setSqlText(
        "select CODIGO, NOME from TELOK_MAT.PESQUISA_TESTE where UPPER(NOME) like :WordSearch");
    f1->WordSearch = true;
    f1->ResultField = 2;
    QStringList asc, desc;
    std::string ascText, descText;
    whenModal([&](QWidget*) {
        // An empty search still leaves out row 5, whose NULL name matches no pattern.
        EXPECT_EQ(f1->Query.recordCount(), 7) << "empty text: every named row";
        f1->RadioButton2->setChecked(true);
        type(f1->Word_Search, "f");
        enter(f1->Word_Search);
        EXPECT_TRUE(f1->DBGrid1->hasFocus());
        // The statement applies UPPER to the column alone, so the typed "f" must reach the
        // parameter in upper case; this radio button makes it a prefix search.
        EXPECT_EQ(f1->Query.paramByName("WordSearch").value().asString(), "F%");
        clickTitle(f1->DBGrid1, 1);
        asc = column(f1->Query, 1);
        ascText = f1->Query.sqlText();
        clickTitle(f1->DBGrid1, 1);
        desc = column(f1->Query, 1);
        descText = f1->Query.sqlText();
        f1->DBGrid1->setFocus();
        // Second row of the descending list "Fubá", "Feijão", "Farinha".
        QTest::keyClick(f1->DBGrid1, Qt::Key_Down);
        f1->B_OK->click();
    });
    EXPECT_EQ(f1->Open().asString(), "Feijão") << "the second row of the descending list";
    EXPECT_EQ(asc, QStringList({"Farinha", "Feijão", "Fubá"}));
    EXPECT_EQ(desc, QStringList({"Fubá", "Feijão", "Farinha"}));
    // The ordering is edited into the caller's statement with the filter kept. Its spacing is part
    // of the comparison: two blanks before "where" after the first click and three after the
    // second, while the order clause is replaced, not repeated.
    EXPECT_EQ(ascText,
              "select CODIGO, NOME from TELOK_MAT.PESQUISA_TESTE  where UPPER(NOME) like :WordSearch "
              "order by \"NOME\" ASC /* ORDER ASC */\n");
    EXPECT_EQ(descText,
              "select CODIGO, NOME from TELOK_MAT.PESQUISA_TESTE   where UPPER(NOME) like :WordSearch "
              "order by \"NOME\" DESC /* ORDER DESC */\n");
    // Reads another column, counted from 1, of the row confirmed by the last successful Open.
    EXPECT_EQ(f1->GetResults(1).asInteger(), 2);

    // A cancelled Open keeps the row confirmed before.
    whenModal([&](QWidget*) { f1->Cancela1->trigger(); });
    EXPECT_TRUE(f1->Open().isNull());
    EXPECT_EQ(f1->GetResults(2).asString(), "Feijão");
}

TEST_F(PesquisaTest, Variant1FailingResortSaysSoAndRestores) {
    f1 = make<TF_PesquisaGlobal>();
    // The word "where" inside the string literal trips the rewriting done on a title click, so the
    // new statement fails. The trailing newline matches the form in which sqlText gives the text
    // back.
    const std::string sql = "select CODIGO, NOME, 'x where' W from TELOK_MAT.PESQUISA_TESTE\n";
    f1->Query.setSqlText(sql);
    std::string after;
    int rows = 0;
    whenModal([&](QWidget*) {
        EXPECT_TRUE(f1->Panel1->isHidden());
        clickTitle(f1->DBGrid1, 1);
        after = f1->Query.sqlText();
        // -1 tells a closed query from an open one without rows. The expected 8 includes the NULL
        // name, as no filter applies here.
        rows = f1->Query.active() ? f1->Query.recordCount() : -1;
        f1->B_Cancela->click();
    });
    EXPECT_TRUE(f1->Open().isNull());
    EXPECT_EQ(dialogs->calls(), (std::vector<testsupport::ScriptedDialogs::Call>{
                                    {testsupport::ScriptedDialogs::Kind::Error, "Erro no filtro!"}}));
    EXPECT_EQ(after, sql);
    EXPECT_EQ(rows, 8);
    EXPECT_TRUE(errors.empty()) << "ends silently";
}

// ---- TF_PesquisaGlobal2 -------------------------------------------------------------------------

TEST_F(PesquisaTest, Variant2NeverConfirmsBySearchAndEnterOnTheGridConfirms) {
    f2 = make<TF_PesquisaGlobal2>();
    whenModal([&](QWidget*) {
        EXPECT_EQ(f2->ComboBox2->currentText(), "Contendo") << "first in this variant's list";
        EXPECT_EQ(f2->ComboBox1->itemText(0), "ROWID") << "offered here";
        type(f2->Word_Search, "ação");
        // Return is pressed on the button itself to run the search; the focus then moves to the
        // grid, where a second Return confirms.
        f2->B_Pesquisa->setFocus();
        QTest::keyClick(f2->B_Pesquisa, Qt::Key_Return);
        EXPECT_TRUE(f2->isVisible()) << "one row found, still open";
        EXPECT_EQ(f2->Query.recordCount(), 1);
        EXPECT_TRUE(f2->DBGrid1->hasFocus());
        QTest::keyClick(f2->DBGrid1, Qt::Key_Return);
    });
    // ROWID counts in the positions: 2 returns CODIGO and 3 searches NOME. Operator 1 is
    // "Contendo" in this variant, where the lookup above uses 3.
    EXPECT_EQ(f2->Open("SELECT ROWID, CODIGO, NOME FROM TELOK_MAT.PESQUISA_TESTE", 2, 3, 1, pgWordSearch)
                  .asInteger(),
              1);
}

// ---- TF_PesquisaGlobal5Report -------------------------------------------------------------------

TEST_F(PesquisaTest, ReportDetectsTheActiveFlagAndRefusesBothBoxesUnticked) {
    fr = make<TF_PesquisaGlobal5Report>();
    // The ATIVO column in the statement is what brings up the panel with the two check boxes; no
    // parameter asks for it.
    fr->parametrosPesquisa.Sql = "SELECT CODIGO, NOME, ATIVO FROM TELOK_MAT.PESQUISA_TESTE ORDER BY CODIGO";
    QStringList ativos, todos, inativos, depois;
    whenModal([&](QWidget*) {
        // Polls, because the query may open only after the dialog is already showing.
        QTRY_VERIFY(fr->Query.active());
        EXPECT_FALSE(fr->pnlAtivo->isHidden());
        EXPECT_EQ(fr->ComboBox1->count(), 2) << "the flag is not offered";
        // Rows 1, 2, 4 and 7. Row 5 is active too, but its name is NULL and the name filter drops
        // it.
        ativos = column(fr->Query, 0);
        QTest::mouseClick(fr->chkInativos, Qt::LeftButton);
        todos = column(fr->Query, 0);
        // Inactive rows are written in red, the others in black, the focused one white on dark blue.
        grid::TableView* v = fr->cxGrid1DBTableView1;
        // Records count from 0 in the seven-row list: record 2 is code 3, inactive, and record 0
        // is code 1, active. The focused case shows that focus overrides the red.
        for (const auto& [record, focused, text, background] :
             {std::tuple{2, false, "#ff0000", ""}, std::tuple{0, false, "#000000", ""},
              std::tuple{2, true, "#ffffff", "#0a246a"}}) {
            // The cell is filled in by hand and passed to the handler, so the colours are checked
            // without painting.
            grid::CustomDrawCell cell;
            cell.view = v;
            cell.column = v->visibleColumns().front();
            cell.record = record;
            cell.focused = focused;
            v->onCustomDrawCell(cell);
            EXPECT_EQ(cell.textColor.name().toStdString(), text) << record << focused;
            if (*background) {
                EXPECT_EQ(cell.background.name().toStdString(), background);
            }
        }
        QTest::mouseClick(fr->chkAtivos, Qt::LeftButton);
        inativos = column(fr->Query, 0);
        EXPECT_TRUE(dialogs->calls().empty());
        // Would leave both boxes unticked: the dialog answers with a message and the list stays as
        // it was, which is why depois equals inativos.
        QTest::mouseClick(fr->chkInativos, Qt::LeftButton);
        depois = column(fr->Query, 0);
        fr->B_Cancela->click();
    });
    EXPECT_EQ(fr->Open(), nullptr);
    EXPECT_EQ(ativos, QStringList({"1", "2", "4", "7"}));
    EXPECT_EQ(todos, QStringList({"1", "2", "3", "4", "6", "7", "8"}));
    EXPECT_EQ(inativos, QStringList({"3", "6", "8"}));
    EXPECT_EQ(depois, inativos);
    EXPECT_EQ(dialogs->texts(testsupport::ScriptedDialogs::Kind::Information),
              QStringList{QString::fromUtf8("Informe uma das situações, \"Ativo\" ou \"Inativo\" !")});
    // The parameters last for one opening, so a caller must fill them again before the next Open.
    EXPECT_TRUE(fr->parametrosPesquisa.Sql.isEmpty()) << "reset after the dialog closed";
}

TEST_F(PesquisaTest, ReportMultipleSelectionReturnsTheTickedRowsInStatementOrder) {
    fr = make<TF_PesquisaGlobal5Report>();
    // CODIGO <= 5 without the NULL name leaves 4, 3, 2, 1 in that order. The constant SEL column
    // holds the ticks, and ResultField 1 yields CODIGO although SEL is selected first.
    fr->parametrosPesquisa.Sql =
        "SELECT 0 SEL, CODIGO, NOME FROM TELOK_MAT.PESQUISA_TESTE WHERE CODIGO <= 5 ORDER BY CODIGO DESC";
    fr->parametrosPesquisa.utilizaMultiplasSelecao = true;
    fr->parametrosPesquisa.ResultField = 1;
    whenModal([&](QWidget*) {
        QTRY_COMPARE(fr->Query.recordCount(), 4);
        grid::TableView* v = fr->cxGrid1DBTableView1;
        EXPECT_FALSE(fr->pnlMultiplasSelecao->isHidden());
        EXPECT_TRUE(v->isColumnShown(fr->grdColunSelecionado));
        EXPECT_EQ(fr->ComboBox1->count(), 2) << "SEL is not offered";
        fr->b_SelecionarTodos->click();
        // Untick the second row with the mouse on its check box.
        const QModelIndex cell = v->gridModel()->indexOfRecord(1, 0);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell).center());
        fr->B_OK->click();
    });
    std::unique_ptr<QStringList> list = fr->Open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, QStringList({"4", "2", "1"}));
    EXPECT_TRUE(errors.empty());

    // Without filling the parameters again: the empty statement fails and there is no list.
    EXPECT_EQ(fr->Open(), nullptr);
    EXPECT_FALSE(fr->isVisible());

    // A search that finds one row returns it, ticked or not.
    fr->parametrosPesquisa.Sql = "SELECT 0 SEL, CODIGO, NOME FROM TELOK_MAT.PESQUISA_TESTE ORDER BY CODIGO";
    fr->parametrosPesquisa.utilizaMultiplasSelecao = true;
    fr->parametrosPesquisa.ResultField = 1;
    fr->parametrosPesquisa.DefaultOperator = 4; // "="
    // The text is set before Open, so the opening search already uses it. With "=" it finds one
    // row and confirms, so no user action is queued.
    fr->Word_Search->setText(QString::fromUtf8("Feijão"));
    list = fr->Open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, QStringList{"2"});
}

TEST_F(PesquisaTest, ReportShowsExactlyTheColumnsOfEachOpen) {
    fr = make<TF_PesquisaGlobal5Report>();
    QStringList shown;
    // Queues the checks for the next Open, so it must be called before it. The optional extra step
    // runs while the dialog is up, just before Cancel.
    auto capture = [&](std::function<void()> also = {}) {
        // also is copied, since it is a parameter of capture and is gone by the time the modal
        // loop runs; the other names outlive the call.
        whenModal([&, also](QWidget*) {
            QTRY_VERIFY(fr->Query.active());
            shown.clear();
            for (grid::GridColumn* c : fr->cxGrid1DBTableView1->visibleColumns()) shown << c->fieldName();
            grid::TableView* v = fr->cxGrid1DBTableView1;
            EXPECT_GE(v->columnWidth(v->gridModel()->columnOf(v->column("cxGrid1DBTableView1Column2"))), 50);
            if (also) also();
            fr->B_Cancela->click();
        });
    };
    // Five columns first and two later, on the same dialog: columns left over from the first
    // opening would show up in the second list.
    fr->parametrosPesquisa.Sql =
        "SELECT CODIGO, NOME, DATA, CODIGO * 2 DOBRO, NOME N2 FROM TELOK_MAT.PESQUISA_TESTE";
    capture();
    EXPECT_EQ(fr->Open(), nullptr);
    EXPECT_EQ(shown, QStringList({"CODIGO", "NOME", "DATA", "DOBRO", "N2"}));
    // A click on a title sorts the rows in the grid, a second one reverses them.
    QStringList names, reversed;
    auto sortByTitle = [&] {
        grid::TableView* v = fr->cxGrid1DBTableView1;
        grid::GridHeader* header = v->gridHeader();
        // Translates the named column to its model position, which serves both for the click and
        // for reading the cells.
        const int section = v->gridModel()->columnOf(v->column("cxGrid1DBTableView1Column3"));
        const QPoint title(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                           header->height() / 2);
        // Reads the rows through the view's model, in the order the grid shows them, not from the
        // query.
        auto order = [&] {
            QStringList out;
            for (int r = 0; r < v->model()->rowCount(); ++r)
                out << v->model()->index(r, section).data().toString();
            return out;
        };
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        names = order();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        reversed = order();
    };
    fr->parametrosPesquisa.Sql = "SELECT CODIGO, NOME FROM TELOK_MAT.PESQUISA_TESTE";
    capture(sortByTitle);
    EXPECT_EQ(fr->Open(), nullptr);
    EXPECT_EQ(shown, QStringList({"CODIGO", "NOME"}));
    // With fewer than two names the two order checks below would prove nothing.
    ASSERT_GT(names.size(), 1);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(reversed, sorted);

    // A search that finds one row confirms at once, the first one on show included.
    fr->parametrosPesquisa.Sql = "SELECT CODIGO, NOME FROM TELOK_MAT.PESQUISA_TESTE";
    fr->parametrosPesquisa.DefaultOperator = 4; // "="
    fr->Word_Search->setText("Arroz");
    std::unique_ptr<QStringList> list = fr->Open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, QStringList{"3"});
}

} // namespace

TELOK_QT_TEST_MAIN()
