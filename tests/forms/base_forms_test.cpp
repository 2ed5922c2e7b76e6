// The base form's keyboard habits on real widgets: Enter moves on (but not in memos and the
// framework's data grid), Esc and the context menu run the "Sair" button's handler.

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <typeinfo>

#include "forms/C_Form5.h"
#include "forms/NumEdit.h"
#include "grid/data_grid.h"
#include "grid/grid_view.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "ui/abort.h"
#include "ui/application.h"

namespace {

// A screen with one control of each kind.
class TF_Teste : public TF_Single_Form5 {
  public:
    explicit TF_Teste(QWidget* owner = nullptr) : TF_Single_Form5(owner) {
        auto* layout = new QVBoxLayout(Panel_Body);
        // Qt's default tab order follows the order of creation, so this sequence decides where
        // Enter goes: edit1, num, memo. Reordering these lines breaks the Enter test.
        edit1 = new QLineEdit(Panel_Body);
        num = new TNumEdit(Panel_Body);
        memo = new QPlainTextEdit(Panel_Body);
        grid = new grid::DataGrid(Panel_Body);
        edit2 = new QLineEdit(Panel_Body);
        for (QWidget* w : std::initializer_list<QWidget*>{edit1, num, memo, grid, edit2})
            layout->addWidget(w);
    }
    // Counts the call before handing on to the base class, whose handler closes the form. The
    // count shows that Esc and the menu reach the override and not just the base version.
    void B_SairClick(QObject* sender) override {
        ++sairCalls;
        TF_Single_Form5::B_SairClick(sender);
    }
    void FormCreate(QObject* sender) override {
        TF_Single_Form5::FormCreate(sender);
        ++createCalls;
    }
    QLineEdit* edit1;
    TNumEdit* num;
    QPlainTextEdit* memo;
    grid::DataGrid* grid;
    QLineEdit* edit2;
    int sairCalls = 0;
    int createCalls = 0;
};

// Shows the screen anew for each test and waits until its window is active. Without an active
// window setFocus gives no widget the real focus, and the keyboard tests would prove nothing.
class BaseFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = forms::create<TF_Teste>(nullptr);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void TearDown() override { delete form; }
    // Focus may arrive with a later event, so the check is repeated until it holds or times out.
    void focus(QWidget* w) {
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
    }
    TF_Teste* form = nullptr;
};

TEST_F(BaseFormTest, LayoutAndCreation) {
    // Creation through forms::create has run FormCreate exactly once.
    EXPECT_EQ(form->createCalls, 1);
    EXPECT_EQ(form->B_Sair->objectName(), "B_Sair");
    EXPECT_EQ(form->B_Sair->text(), "&Sair");
    EXPECT_EQ(form->B_Sair->toolTip(), "Fechar a tela");
    EXPECT_EQ(form->Panel_ToolBar->height(), 37);
    EXPECT_EQ(form->Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    // A descendant's button comes after "Sair".
    QToolButton* extra = form->addToolButton("B_Extra", "&Extra", "Outro", QIcon());
    QLayout* bar = form->ToolBar1->layout();
    // Positions in the layout are compared, not coordinates, so the check does not depend on
    // sizes.
    EXPECT_GT(bar->indexOf(extra), bar->indexOf(form->B_Sair));
}

TEST_F(BaseFormTest, EnterMovesOnExceptInMemosAndTheDataGrid) {
    focus(form->edit1);
    // Key_Return is the main key and Key_Enter the one on the numeric pad; the test uses both,
    // since a handler that knew only one would fail here.
    QTest::keyClick(form->edit1, Qt::Key_Return);
    EXPECT_TRUE(form->num->hasFocus()) << "a single-line edit moves on";
    EXPECT_EQ(form->edit1->text(), "");
    QTest::keyClick(form->num, Qt::Key_Enter);
    EXPECT_TRUE(form->memo->hasFocus()) << "the numeric edit moves on too";
    QTest::keyClicks(form->memo, "a");
    // In the memo the key keeps its usual meaning: typed between "a" and "b", it gives "a\nb" and
    // the focus stays.
    QTest::keyClick(form->memo, Qt::Key_Return);
    QTest::keyClicks(form->memo, "b");
    EXPECT_TRUE(form->memo->hasFocus());
    EXPECT_EQ(form->memo->toPlainText(), "a\nb");
    EXPECT_TRUE(form->isVisible()) << "Enter never closes the form";
}

TEST_F(BaseFormTest, EscAndTheMenuRunTheDescendantsSair) {
    focus(form->edit2);
    // The key is sent to an edit, not to the form, and must still reach the Esc shortcut of the
    // Sair1 action.
    QTest::keyClick(form->edit2, Qt::Key_Escape);
    EXPECT_EQ(form->sairCalls, 1);
    EXPECT_FALSE(form->isVisible());
    // The first way out hid the form, so it is shown again before the menu action is tried; the
    // count then goes from 1 to 2.
    form->show();
    form->Sair1->trigger();
    EXPECT_EQ(form->sairCalls, 2);
    EXPECT_EQ(form->PopupMenu3->actions().size(), 1);
    EXPECT_EQ(form->PopupMenu3->actions().front()->text(), "&Sair");
}

// Adds a query with data to the screen. The base SetUp runs first because the grid must exist
// before it gets its query. On the way out the query is closed before its connection goes, and the
// form is deleted last, while the query member it points to still exists.
class DataGridEnterTest : public BaseFormTest {
  protected:
    void SetUp() override {
        BaseFormTest::SetUp();
        adopted.emplace(db.connInfo());
        // Three columns give the indexes 0 to 2 that the wrapping test steps through.
        query.setSqlText("select 1 A, 2 B, 3 C from dual union all select 4, 5, 6 from dual");
        query.open();
        form->grid->setQuery(&query);
    }
    void TearDown() override {
        query.close();
        adopted.reset();
        BaseFormTest::TearDown();
    }
    testsupport::TestDatabase db;
    std::optional<testsupport::AdoptedConnection> adopted;
    dataaccess::Query query;
};

TEST_F(DataGridEnterTest, EnterSelectsTheNextColumnAndWraps) {
    focus(form->grid);
    // Starts from a known column, so three presses give 1, 2 and back to 0.
    form->grid->setSelectedIndex(0);
    QTest::keyClick(form->grid, Qt::Key_Return);
    EXPECT_EQ(form->grid->selectedIndex(), 1);
    QTest::keyClick(form->grid, Qt::Key_Return);
    EXPECT_EQ(form->grid->selectedIndex(), 2);
    QTest::keyClick(form->grid, Qt::Key_Return);
    EXPECT_EQ(form->grid->selectedIndex(), 0) << "the last column wraps to the first";
    EXPECT_TRUE(form->grid->hasFocus());
}

// Each way a form can go runs the descendant's destruction handler once, with the form whole.
struct TF_Fim : TF_Single_Form5 {
    using TF_Single_Form5::TF_Single_Form5;
    void FormDestroy(QObject* sender) override {
        TF_Single_Form5::FormDestroy(sender);
        seen.push_back(B_Sair->text()); // the form is still whole here
    }
    // Static, because the test reads it after the form is gone. It has to be emptied before each
    // round.
    static inline QStringList seen;
};

TEST(BaseFormLifecycle, TheDescendantsDestructionHandlerRunsHoweverTheFormGoes) {
    // The three ways are a direct delete, a release through the application object, and the
    // deletion of the owner, which takes its child along.
    const std::function<void(QWidget * owner, TF_Fim * form)> ways[] = {
        [](QWidget*, TF_Fim* form) { delete form; },
        [](QWidget*, TF_Fim* form) {
            ui::Application::instance().release(form);
            // Runs the pending deferred deletions at once; no event loop is running here that
            // would do it later.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        [](QWidget* owner, TF_Fim*) { delete owner; },
    };
    for (const auto& way : ways) {
        TF_Fim::seen.clear();
        auto* owner = new QWidget;
        // A QPointer becomes null when its object is destroyed, so it shows safely whether the
        // form is gone.
        QPointer<TF_Fim> form = forms::create<TF_Fim>(owner);
        way(owner, form);
        EXPECT_TRUE(form.isNull());
        // A list of exactly one entry proves both that the handler ran and that it did not run
        // twice.
        EXPECT_EQ(TF_Fim::seen, QStringList{"&Sair"});
        if (!form.isNull()) delete owner;
    }
}

// Errors of a grid view's own events reach the application object as they were thrown.
class GridErrorTest : public ::testing::Test {
  protected:
    // A form with a one-column grid view. With immediatePost set, changing a cell also posts the
    // record, so beforePost runs inside the edit and its exception comes out of setData.
    struct TF_Grade : TF_Single_Form5 {
        TF_Grade(QWidget* owner, dataaccess::Query* q) : TF_Single_Form5(owner) {
            auto* control = new grid::GridControl(Panel_Body);
            view = control->createView<grid::TableView>("grdTeste");
            view->setQuery(q);
            view->createColumn("grdTesteA", "A", "A");
            view->options.immediatePost = true;
        }
        grid::TableView* view;
    };
    void SetUp() override {
        adopted.emplace(db.connInfo());
        query.setSqlText("select 1 A from dual");
        query.cachedUpdates = true;
        query.open();
        // The handler receives a std::exception reference, and typeid on it gives the class
        // actually thrown. A copy made as the base class on the way would show up as another name.
        ui::Application::instance().setExceptionHandler(
            [this](QObject*, const std::exception& e) { caught.push_back(typeid(e).name()); });
    }
    void TearDown() override {
        // The handler captures this fixture, so it must be removed before the fixture is
        // destroyed.
        ui::Application::instance().clearExceptionHandler();
        adopted.reset();
    }
    testsupport::TestDatabase db;
    std::optional<testsupport::AdoptedConnection> adopted;
    dataaccess::Query query;
    std::vector<std::string> caught;
};

TEST_F(GridErrorTest, TheErrorKeepsItsTypeAndTheSilentAbortStaysSilent) {
    std::unique_ptr<TF_Grade> form(forms::create<TF_Grade>(nullptr, &query));
    grid::GridModel* m = form->view->gridModel();
    const QModelIndex cell = m->indexOfRecord(0, 0);
    // Each edit throws out of setData. The exception is passed on as an exception_ptr, which keeps
    // its original type, where a copy caught as a base class would lose it.
    auto edit = [&](double v) {
        try {
            m->setData(cell, QVariant::fromValue(dataaccess::Value(v)), grid::GridModel::ValueRole);
        } catch (...) {
            form->view->reportError(std::current_exception()); // what the grid's editors do
        }
    };
    query.beforePost = [](dataaccess::Query&) { throw dataaccess::DatabaseError("recusado", "P0001"); };
    edit(2);
    // Drops the refused edit, so the second one starts afresh.
    query.cancel();
    query.beforePost = [](dataaccess::Query&) { ui::silentAbort(); };
    edit(3);
    // Two edits failed but only one name is recorded: the DatabaseError was reported and the
    // silent abort left no entry.
    EXPECT_EQ(caught, std::vector<std::string>{typeid(dataaccess::DatabaseError).name()});
}

} // namespace

TELOK_QT_TEST_MAIN()
