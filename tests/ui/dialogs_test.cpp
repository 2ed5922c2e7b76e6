// The real Qt dialogs driven from inside their modal loops, the clipboard, the save dialog's rules,
// the hourglass, and the scripted stand-in that the screens' tests use.

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>

#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/wait_cursor.h"

using testsupport::findButton;
using testsupport::whenModal;

namespace {

struct ConfirmCase {
    const char* press;
    bool expected;
};

class ConfirmTest : public ::testing::TestWithParam<ConfirmCase> {};

} // namespace

TEST_P(ConfirmTest, PressingAButtonAnswers) {
    const ConfirmCase c = GetParam();
    QString text, title;
    QStringList buttons;
    // The callback is set up before confirm() because confirm() blocks until the box closes; it
    // runs while the box is open, and its click is what lets confirm() return.
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        QAbstractButton* button = findButton(box, c.press);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    const bool answer = ui::QtDialogs().confirm("Arquivo já existe. Deseja substituí-lo?");
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(text, "Arquivo já existe. Deseja substituí-lo?");
    EXPECT_EQ(title, QCoreApplication::applicationName());
    // The order of a box's buttons follows the platform's layout, so both captions are compared
    // sorted.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Não", "Sim"}));
}

// The suffix comes from expected rather than press, because test names must not carry the accent
// of Não.
INSTANTIATE_TEST_SUITE_P(QtDialogs, ConfirmTest,
                         ::testing::Values(ConfirmCase{"Sim", true}, ConfirmCase{"Não", false}),
                         [](const auto& caso) { return std::string(caso.param.expected ? "Sim" : "Nao"); });

// Enter answers the default button: "Sim" for a plain question, "Não" where work would be lost.
TEST(QtDialogs, EnterAnswersTheDefaultButton) {
    for (const bool defaultNo : {false, true}) {
        // Return goes to the box itself, without choosing a button, so the answer shows which
        // button is the default.
        whenModal([&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        ui::QtDialogs d;
        const bool answer = defaultNo ? d.confirmDefaultNo("Deseja sair?") : d.confirm("Deseja sair?");
        EXPECT_EQ(answer, !defaultNo);
    }
}

TEST(QtDialogs, MessageBoxesHaveTheirIconAndOneOkButton) {
    const QString name = QCoreApplication::applicationName();
    // The title is checked against a name set just for this test; the expectations inside the loop
    // do not return on failure, so the old name is put back at the end.
    QCoreApplication::setApplicationName("Compras");
    struct Case {
        void (ui::QtDialogs::*show)(const QString&);
        QMessageBox::Icon icon;
    };
    for (const Case c : {Case{&ui::QtDialogs::warning, QMessageBox::Warning},
                         Case{&ui::QtDialogs::information, QMessageBox::Information},
                         Case{&ui::QtDialogs::error, QMessageBox::NoIcon}}) {
        // NoIcon is also the starting value here, so for error() it is the title, text and button
        // checks that show a box was really seen.
        QMessageBox::Icon icon{};
        QString title, text;
        QStringList buttons;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            QTest::mouseClick(findButton(box, "OK"), Qt::LeftButton);
        });
        ui::QtDialogs d;
        (d.*c.show)("Exportação do grid concluída.");
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(title, "Compras");
        EXPECT_EQ(text, "Exportação do grid concluída.");
        EXPECT_EQ(buttons, QStringList{"OK"});
    }
    QCoreApplication::setApplicationName(name);
}

TEST(QtDialogs, ClipboardRoundTrip) {
    ui::QtDialogs d;
    const QString text = "****** Mensagem Técnica ******\r\nORA-20001: saldo insuficiente\r\n";
    // Read back twice, through the wrapper and straight from Qt's clipboard, so the text has to
    // reach the real one with its \r\n line ends intact.
    d.setClipboardText(text);
    EXPECT_EQ(d.clipboardText(), text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST(QtDialogs, SaveDialogGivesABareNameTheChosenTypesExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* typed; // nullptr: cancel
        QString expected;
        int type = 0; // the type chosen in the dialog
    };
    const QString base = dir.path() + "/";
    // A bare name takes the extension of the selected type: planilha with type 1 becomes
    // planilha.xls. A typed extension stays, even against the selected type (planilha.xlsx with
    // type 1) or in capitals (compras.XLS).
    for (const Case& c :
         {Case{"planilha", base + "planilha.xlsx"}, Case{"planilha", base + "planilha.xls", 1},
          Case{"planilha.xlsx", base + "planilha.xlsx", 1}, Case{"compras.XLS", base + "compras.XLS"},
          Case{nullptr, QString()}}) {
        QString title;
        QStringList filters;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (!c.typed) {
                dialog->reject();
                return;
            }
            // The typed name is relative, so the dialog must stand in the temporary folder for the
            // result to match base.
            dialog->setDirectory(dir.path());
            dialog->selectNameFilter(dialog->nameFilters().at(c.type));
            // fileNameEdit is the object name inside Qt's own widget dialog; a native system
            // dialog has no such child.
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            // Drops any name already in the field, which the typed keys would otherwise join.
            edit->clear();
            QTest::keyClicks(edit, c.typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const QString chosen = ui::QtDialogs().saveFileName(
            "Exportar dados do grid", "Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS", "Null");
        EXPECT_EQ(QFileInfo(chosen).absoluteFilePath(), c.expected.isEmpty() ? QString() : c.expected)
            << (c.typed ? c.typed : "cancel");
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(chosen.isEmpty());
        }
        EXPECT_EQ(title, "Exportar dados do grid");
        EXPECT_EQ(filters, (QStringList{"Excel XLSX (*.XLSX *.xlsx)", "Excel XLS (*.XLS *.xls)"}));
    }
}

TEST(QtDialogs, TheSaveDialogSpeaksPortuguese) {
    ui::Application::instance(); // loads Qt's own texts in the module's language
    // Labels first, then buttons, in the order the expected list has; a label that is not found is
    // left out and makes the lists differ.
    QStringList texts;
    whenModal([&](QWidget* modal) {
        for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* l = modal->findChild<QLabel*>(label)) texts << l->text();
        if (auto* box = modal->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons()) texts << b->text();
        static_cast<QDialog*>(modal)->reject();
    });
    ui::QtDialogs().saveFileName("Exportar dados do grid", "Excel XLSX (*.xlsx)|*.XLSX", "Null");
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("Procurar em:"),
                                  "&Nome do arquivo:", "Arquivos do tipo:", "&Salvar", "Cancelar"}));

    // The listing too: its headings, a folder's type and a file's date as a Brazilian reads them.
    QTemporaryDir dir;
    // Gives the listing one known entry whose type and date cells can be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pasta"));
    QStringList listed;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The dialog shows its files through a proxy, so an index from the file system model must
        // be mapped before its cells can be read.
        QAbstractProxyModel* m = dialog->proxyModel();
        ASSERT_NE(m, nullptr);
        auto* fs = qobject_cast<QFileSystemModel*>(m->sourceModel());
        ASSERT_NE(fs, nullptr);
        dialog->setDirectory(dir.path());
        QModelIndex pasta;
        // Captures pasta by reference, so each round of the wait reads the row that was just
        // looked up.
        auto cellText = [&](int c) { return m->index(pasta.row(), c, pasta.parent()).data().toString(); };
        // QFileSystemModel reads folders in a background thread, so the row and its date may come
        // late; the wait polls until the date cell has text.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            pasta = m->mapFromSource(fs->index(dir.filePath("pasta")));
            return pasta.isValid() && !cellText(3).isEmpty();
        }));
        for (int c = 0; c < 4; ++c) listed << m->headerData(c, Qt::Horizontal).toString();
        listed << cellText(2) << cellText(3);
        dialog->reject();
    });
    ui::QtDialogs().saveFileName("Exportar dados do grid", "Excel XLSX (*.xlsx)|*.XLSX", "Null");
    ASSERT_EQ(listed.size(), 6);
    EXPECT_EQ(listed.mid(0, 5),
              (QStringList{"Nome", "Tamanho", "Tipo", QString::fromUtf8("Data de modificação"), "Pasta"}));
    EXPECT_TRUE(listed[5].startsWith(QDateTime::currentDateTime().toString("dd/MM/yyyy")))
        << listed[5].toStdString();
}

TEST(DialogRules, DefaultExtension) {
    struct Case {
        const char* name;
        const char* ext;
        const char* expected;
    };
    // A dot in a folder name is no extension: exp.2024/planilha still gets .xls. A trailing dot is
    // completed rather than doubled, and an empty name or extension leaves the name unchanged.
    for (const Case& c : {Case{"/dados/planilha", "Null", "/dados/planilha.Null"},
                          Case{"/dados/planilha.xlsx", "Null", "/dados/planilha.xlsx"},
                          Case{"/dados/exp.2024/planilha", "xls", "/dados/exp.2024/planilha.xls"},
                          Case{"/dados/planilha.", "xls", "/dados/planilha.xls"},
                          Case{"/dados/planilha", "", "/dados/planilha"}, Case{"", "xls", ""}})
        EXPECT_EQ(ui::withDefaultExtension(c.name, c.ext), c.expected) << c.name;
}

TEST(DialogRules, PipeFilterBecomesQtFilters) {
    // The pattern in the description's parentheses gives way to the real one, which is listed in
    // both cases: *.XLSX becomes (*.XLSX *.xlsx).
    EXPECT_EQ(ui::qtNameFilters("Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS"),
              (QStringList{"Excel XLSX (*.XLSX *.xlsx)", "Excel XLS (*.XLS *.xls)"}));
    // Semicolons separate patterns and become spaces; these lower-case patterns get no capital
    // twin.
    EXPECT_EQ(ui::qtNameFilters("Texto|*.txt;*.csv"), QStringList{"Texto (*.txt *.csv)"});
    EXPECT_TRUE(ui::qtNameFilters("").isEmpty());
}

TEST(WaitCursor, RestoredOnEveryWayOut) {
    // A cursor left over from another test would make the null checks below meaningless.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        ui::WaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The throw leaves the block before its end, so the cursor is restored by the destructor
    // during unwinding.
    try {
        ui::WaitCursor wait;
        throw std::runtime_error("falha no meio");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ScriptedDialogs, RecordsInOrderAndAnswersFromTheQueue) {
    testsupport::ScriptedDialogsScope scripted;
    // Answers are queued before the questions and used in order: Confirma? gets true, Substituir?
    // gets false.
    scripted->answerConfirm(true);
    scripted->answerConfirm(false);
    scripted->answerSaveFileName("relatorios/saida");
    auto& d = ui::dialogs();
    EXPECT_EQ(&d, &*scripted);
    d.warning("É Necessário informar o Almoxarifado!");
    EXPECT_TRUE(d.confirm("Confirma?"));
    EXPECT_FALSE(d.confirm("Substituir?"));
    EXPECT_EQ(d.saveFileName("Exportar dados do grid", "A|*.a", "Null"), "relatorios/saida.a");
    d.setClipboardText("copiado");
    EXPECT_EQ(d.clipboardText(), "copiado");
    using K = testsupport::ScriptedDialogs::Kind;
    // Reading the clipboard leaves no entry; setting it does.
    const std::vector<testsupport::ScriptedDialogs::Call> expected{
        {K::Warning, "É Necessário informar o Almoxarifado!"},
        {K::Confirm, "Confirma?"},
        {K::Confirm, "Substituir?"},
        {K::SaveFileName, "Exportar dados do grid"},
        {K::SetClipboard, "copiado"}};
    EXPECT_EQ(scripted->calls(), expected);
    EXPECT_EQ(scripted->lastDefaultExtension(), "Null");
}

TEST(ScriptedDialogs, UnexpectedQuestionsFailTheTest) {
    {
        testsupport::ScriptedDialogsScope scripted;
        // EXPECT_NONFATAL_FAILURE passes if its statement yields exactly one failure with that
        // text, so the inner checks must hold: an unanswered confirm() gives false and an
        // unanswered save dialog an empty name.
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(ui::dialogs().confirm("Apagar?")), "unexpected confirmation");
        EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(ui::dialogs().saveFileName("Salvar", "", "x").isEmpty()),
                                "unexpected save-file dialog");
    }
    // The scope is opened inside the macro because the failure comes when it closes with an answer
    // still queued.
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::ScriptedDialogsScope scripted;
            scripted->answerConfirm(true);
        },
        "never asked for");
    // Leaving the scope puts the Qt dialogs back.
    EXPECT_NE(dynamic_cast<ui::QtDialogs*>(&ui::dialogs()), nullptr);
}
