// The application object: exception guard, silent abort, fallback box, form ownership and
// deferred release, on real widgets.

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/abort.h"
#include "ui/application.h"
#include "ui/guard.h"

using testsupport::ScriptedDialogs;
using testsupport::ScriptedDialogsScope;
using Kind = ScriptedDialogs::Kind;

namespace {

// A form in the style of the module's screens: public virtual handlers taking the sender.
class TF_Teste : public QWidget {
  public:
    // Qt::Window makes the form a top-level window even with an owner, which still deletes it.
    explicit TF_Teste(QWidget* owner) : QWidget(owner, Qt::Window) {
        B_Sair = new QPushButton("&Sair", this);
        B_Sair->setObjectName("B_Sair");
        B_Grava = new QPushButton("&Grava", this);
        B_Grava->setObjectName("B_Grava");
        ui::connect(B_Sair, &QAbstractButton::clicked, this, &TF_Teste::B_SairClick);
        ui::connect(B_Grava, &QAbstractButton::clicked, this, &TF_Teste::B_GravaClick);
    }
    QPushButton* B_Sair;
    QPushButton* B_Grava;
    QObject* lastSender = nullptr;
    int gravaCalls = 0;

    virtual void B_SairClick(QObject* sender) {
        lastSender = sender;
        // Leaves the handler as an exception, which the connection made by ui::connect must catch
        // before it reaches Qt's event code.
        throw std::runtime_error("ORA-00001: restrição exclusiva violada");
    }
    virtual void B_GravaClick() { ++gravaCalls; }
};

// A descendant takes over a handler; the connection made by the base reaches the override.
class TF_TesteFilho : public TF_Teste {
  public:
    using TF_Teste::TF_Teste;
    void B_SairClick(QObject* sender) override {
        lastSender = sender;
        ui::silentAbort();
    }
};

struct Caught {
    QObject* sender = nullptr;
    std::string message;
    int count = 0;
};

// The application object outlives each test, so its handler is cleared on both sides of it. The
// handler installed below captures this and must be gone before the fixture is destroyed; TearDown
// runs ahead of that.
class ApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override { ui::Application::instance().clearExceptionHandler(); }
    void TearDown() override { ui::Application::instance().clearExceptionHandler(); }

    void installRecordingHandler() {
        ui::Application::instance().setExceptionHandler([this](QObject* sender, const std::exception& e) {
            caught.sender = sender;
            // Copied into a string, since the exception ends with the handling.
            caught.message = e.what();
            ++caught.count;
        });
    }

    // Stands in for the real dialogs during each test, so an error box becomes a recorded call
    // instead of a blocking window.
    ScriptedDialogsScope dialogs;
    Caught caught;
};

} // namespace

TEST_F(ApplicationTest, ClickErrorReachesHandlerWithSender) {
    installRecordingHandler();
    TF_Teste form(nullptr);
    form.show();
    QTest::mouseClick(form.B_Sair, Qt::LeftButton);
    EXPECT_EQ(form.lastSender, form.B_Sair);
    EXPECT_EQ(caught.count, 1);
    EXPECT_EQ(caught.sender, form.B_Sair);
    EXPECT_EQ(caught.message, "ORA-00001: restrição exclusiva violada");
    // With a handler installed the plain box must stay away.
    EXPECT_TRUE(dialogs->calls().empty());

    // A handler without the sender argument is connected the same way.
    QTest::mouseClick(form.B_Grava, Qt::LeftButton);
    EXPECT_EQ(form.gravaCalls, 1);
    EXPECT_EQ(caught.count, 1);
}

TEST_F(ApplicationTest, CallableHandlersOfBothShapes) {
    installRecordingHandler();
    QPushButton a("a"), b("b");
    QObject context;
    QObject* seen = nullptr;
    ui::connect(&a, &QAbstractButton::clicked, &context, [&](QObject* sender) {
        seen = sender;
        throw std::invalid_argument("com remetente");
    });
    // This lambda takes no sender, yet the exception handler is still told that b was clicked.
    ui::connect(&b, &QAbstractButton::clicked, &context, [] { throw std::logic_error("sem remetente"); });
    a.click();
    EXPECT_EQ(seen, &a);
    EXPECT_EQ(caught.sender, &a);
    EXPECT_EQ(caught.message, "com remetente");
    b.click();
    EXPECT_EQ(caught.sender, &b);
    EXPECT_EQ(caught.message, "sem remetente");
    EXPECT_EQ(caught.count, 2);
}

TEST_F(ApplicationTest, SilentAbortShowsNothing) {
    TF_TesteFilho form(nullptr);
    form.show();
    QTest::mouseClick(form.B_Sair, Qt::LeftButton); // no handler yet: not even the plain box
    installRecordingHandler();
    QTest::mouseClick(form.B_Sair, Qt::LeftButton);
    EXPECT_EQ(form.lastSender, form.B_Sair);
    // The second click had a handler installed, and the abort must pass it by as well.
    EXPECT_EQ(caught.count, 0);
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(ApplicationTest, BeforeAHandlerThePlainBoxShowsTheText) {
    TF_Teste form(nullptr);
    form.show();
    QTest::mouseClick(form.B_Sair, Qt::LeftButton);
    const std::vector<ScriptedDialogs::Call> expected{
        {Kind::Error, "ORA-00001: restrição exclusiva violada"}};
    EXPECT_EQ(dialogs->calls(), expected);
    // Something that is no std::exception still ends in the box.
    EXPECT_FALSE(ui::guard(&form, [] { throw 42; }));
    // Index 1 is this second box, the first being the click's; value() gives an empty string if it
    // is missing.
    EXPECT_EQ(dialogs->texts(Kind::Error).value(1), "Erro desconhecido.");
}

TEST_F(ApplicationTest, HandlerThatThrowsIsContained) {
    // An exception from the handler is shown in the plain box with its own text. For the message
    // abortar, silentAbort() does not return, so the throw after it is not reached and nothing is
    // shown.
    ui::Application::instance().setExceptionHandler([](QObject*, const std::exception& e) {
        if (std::string(e.what()) == "abortar") ui::silentAbort();
        throw std::runtime_error(std::string("tradutor falhou: ") + e.what());
    });
    TF_Teste form(nullptr);
    form.show();
    QTest::mouseClick(form.B_Sair, Qt::LeftButton);
    EXPECT_EQ(dialogs->texts(Kind::Error),
              QStringList{"tradutor falhou: ORA-00001: restrição exclusiva violada"});
    // Without this the first error would still be recorded when emptiness is checked.
    dialogs->clear();
    EXPECT_FALSE(ui::guard(&form, [] { throw std::runtime_error("abortar"); }));
    EXPECT_TRUE(dialogs->calls().empty());
    // guard returns true when the callable finishes without throwing.
    EXPECT_TRUE(ui::guard(&form, [] {}));
}

TEST_F(ApplicationTest, HandlerAccessors) {
    auto& app = ui::Application::instance();
    EXPECT_FALSE(app.exceptionHandler());
    installRecordingHandler();
    EXPECT_TRUE(app.exceptionHandler());
    app.clearExceptionHandler();
    EXPECT_FALSE(app.exceptionHandler());
}

// The QObject and the window are children of app.owner() and the dialog comes from createForm;
// destroyInstance() must delete all three, which turns the QPointers null.
TEST(ApplicationOwnership, OwnedFormsGoWithTheApplicationObject) {
    auto& app = ui::Application::instance();
    QPointer<QDialog> dialog = app.createForm<QDialog>();
    QPointer<QObject> dataModule = new QObject(app.owner());
    QPointer<QWidget> window = new QWidget(app.owner(), Qt::Window);
    window->show();
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(window->isVisible());
    // The owner widget stays hidden while a window it owns is on screen.
    EXPECT_FALSE(app.owner()->isVisible());

    EXPECT_FALSE(app.hasHiddenWindow());
    QWidget* hidden = app.createHiddenWindow();
    // winId() creates the native window, so the same id later shows that a second
    // createHiddenWindow() neither replaced nor recreated it.
    const WId id = hidden->winId();
    EXPECT_EQ(app.createHiddenWindow(), hidden);
    EXPECT_EQ(hidden->winId(), id);
    EXPECT_TRUE(app.hasHiddenWindow());
    EXPECT_FALSE(hidden->isVisible());

    ui::Application::destroyInstance();
    EXPECT_FALSE(ui::Application::exists());
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(dataModule.isNull());
    EXPECT_TRUE(window.isNull());
    // A later use starts afresh.
    EXPECT_FALSE(ui::Application::instance().hasHiddenWindow());
}

TEST(ApplicationOwnership, ReleaseWaitsForTheEventLoop) {
    auto& app = ui::Application::instance();
    QPointer<QDialog> form = app.createForm<QDialog>();
    // A form releasing itself from its own handler keeps running to the handler's end.
    QPushButton* button = new QPushButton("Fechar", form);
    bool afterRelease = false;
    ui::connect(button, &QAbstractButton::clicked, form.data(), [&](QObject*) {
        // release() must leave the form alive here: button is its child, and this lambda is still
        // running under the button's signal.
        ui::Application::instance().release(form);
        afterRelease = !form.isNull();
    });
    button->click();
    EXPECT_TRUE(afterRelease);
    EXPECT_FALSE(form.isNull());
    // No event loop runs in this test, so the deferred delete is delivered by hand; the form goes
    // at this point and takes the button with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TELOK_QT_TEST_MAIN()
