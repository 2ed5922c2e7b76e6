// The error form against the real server: the database's translation of an error, the copy of the
// technical text, the accounting path with its report, and the printed report read back from PDF.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "dataaccess/query.h"
#include "dbhelpers/db_helpers.h"
#include "errors/U_Erro.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "grid/grid_view.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"
#include "support/qt_helpers.h"
#include "support/scripted_dialogs.h"
#include "ui/application.h"

using namespace dataaccess;
using Kind = testsupport::ScriptedDialogs::Kind;

namespace {

// Runs the error window and the accounting report against a test database. A test provokes a
// server error with serverError, hands it to translate, which opens the modal window, reads its
// text and closes it with Enter, and then compares the message shown, the raw text kept in
// sMensagemTecnica and the text that copied takes from the clipboard. Queries built without naming
// a connection run on the adopted one, while db.exec is used to prepare data and to change the
// server's functions from outside. The last two tests leave the window aside and print the report
// to PDF.
class ErrorFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Raises any text a test asks for. The message is passed as the argument of the '%'
        // format, so percent signs inside it are not taken as placeholders, and the numeric return
        // type lets the call stand in a select list.
        db.exec("CREATE FUNCTION telok.falha(msg text) RETURNS numeric LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION '%', msg; END $$;"
                "GRANT EXECUTE ON FUNCTION telok.falha(text) TO telok_user;");
        adopted.emplace(db.connInfo("COMPRADOR1"));
        form = new TF_Erro(ui::Application::instance().owner());
    }
    void TearDown() override {
        // Undoes SetUp in reverse, so the form goes while its connection still exists.
        delete form;
        adopted.reset();
    }
    // The error the server raises for a statement.
    DatabaseError serverError(const std::string& sql) {
        // Hands the error back as a plain DatabaseError copy: what() and fields() survive, the
        // derived class does not. A test that checks the class has to catch the exception by
        // reference itself.
        Query q;
        q.setSqlText(sql);
        try {
            q.open();
        } catch (const DatabaseError& e) {
            return e;
        }
        // ASSERT macros need a void function, so the failure is only recorded here and an empty
        // error lets the caller carry on.
        ADD_FAILURE() << "no error for " << sql;
        return DatabaseError("");
    }
    // Translates e and returns the text the window showed; the window is closed with Enter.
    QString translate(const std::exception& e) {
        // The callback has to be registered before Translate, which does not return until the
        // window is closed. The modal flag becomes true only if the callback ran and the window
        // was this form, so a different window, or none, fails the check instead of passing with
        // an empty text.
        QString shown;
        bool modal = false;
        testsupport::whenModal([&](QWidget* w) {
            modal = (w == form);
            shown = form->Memo1->toPlainText();
            QTest::keyClick(w, Qt::Key_Return);
        });
        form->Translate(nullptr, e);
        EXPECT_TRUE(modal);
        EXPECT_FALSE(form->isVisible()) << "Enter closes the window";
        return shown;
    }
    QString copied() {
        // The scope must be alive while the menu handler runs, because the clipboard text is read
        // from it afterwards.
        testsupport::ScriptedDialogsScope dialogs;
        form->Copiarinformaestcnicas1Click(nullptr);
        return dialogs->clipboardText();
    }

    // Declared before the connection, so it is destroyed after it.
    testsupport::TestDatabase db{"telok_demo_template"};
    std::optional<testsupport::AdoptedConnection> adopted;
    TF_Erro* form = nullptr;
};

TEST_F(ErrorFormTest, TheDatabaseWritesTheMessageAndTheRawTextIsKept) {
    const DatabaseError first = serverError("select 1 / 0 x from dual");
    EXPECT_EQ(translate(first), QString::fromUtf8("Divisão por zero."));
    EXPECT_EQ(form->sMensagemTecnica, QString::fromUtf8(first.what()));
    const QString crlf = "\r\n";
    // The copy is compared whole: a heading, the message shown, an empty line, the second heading
    // and the raw text. Lines end in CRLF, the last one included.
    EXPECT_EQ(copied(), QString::fromUtf8("****** Mensagem Exibida ******") + crlf +
                            QString::fromUtf8("Divisão por zero.") + crlf + crlf +
                            QString::fromUtf8("****** Mensagem Técnica ******") + crlf +
                            QString::fromUtf8(first.what()) + crlf);

    // A second error replaces both texts; "ctb_online" in lower case is an ordinary error.
    const DatabaseError second =
        serverError("select telok.falha('TELOK-20001: Pedido ctb_online bloqueado') x from dual");
    // The code in front of the message, "TELOK-20001: ", is absent from what the user reads, while
    // the technical text stays exactly what the server sent.
    EXPECT_EQ(translate(second), "Pedido ctb_online bloqueado");
    EXPECT_EQ(form->sMensagemTecnica, QString::fromUtf8(second.what()));
    EXPECT_TRUE(copied().contains("ctb_online"));
    // Nothing of the first error may be left in the second copy.
    EXPECT_FALSE(copied().contains(QString::fromUtf8("Divisão")));

    // Any exception goes the same way; its text is handed over unchanged.
    EXPECT_FALSE(translate(std::runtime_error("Sequence X não existe!")).isEmpty());
}

// The text does not depend on the language the server writes its messages in: the translation
// reads the SQLSTATE and the objects the error names, which the raw text carries below the message.
TEST_F(ErrorFormTest, TheTextIsTheSameWhateverTheServersLanguage) {
    // A setting made with ALTER ROLE applies only to sessions started later, so the connection is
    // dropped first and opened again after the change.
    adopted.reset();
    db.exec("DO $$ BEGIN EXECUTE format('ALTER ROLE \"COMPRADOR1\" IN DATABASE %I SET lc_messages = %L', "
            "current_database(), 'de_DE.UTF-8'); END $$");
    adopted.emplace(db.connInfo("COMPRADOR1"));
    const DatabaseError e = serverError("select 1 / 0 x from dual");
    // Proves that the server really answers in German. Without this check the test would also pass
    // if the setting had no effect.
    EXPECT_NE(std::string(e.what()).find("Division durch Null"), std::string::npos) << e.what();
    // The SQLSTATE for division by zero is the same in every language, which is what the
    // translation can rely on.
    EXPECT_EQ(e.fields().sqlState, "22012");
    EXPECT_EQ(translate(e), QString::fromUtf8("Divisão por zero."));
    EXPECT_EQ(form->sMensagemTecnica, QString::fromUtf8(e.what())) << "the raw text as the server wrote it";
}

// Two windows must appear one after the other, so a callback for a single modal window is not
// enough. The poll handles both and also raises the second error from inside the first window's
// event loop.
TEST_F(ErrorFormTest, AnErrorWhileTheWindowIsOpenIsShownAfterIt) {
    const DatabaseError first = serverError("select 1 / 0 x from dual");
    QStringList shown, technical;
    int polls = 0;
    std::function<void()> poll = [&] {
        if (QApplication::activeModalWidget() == form && form->isVisible()) {
            // The texts are recorded before the nested call, so the later comparison can tell
            // whether that call disturbed the first window.
            shown << form->Memo1->toPlainText();
            technical << form->sMensagemTecnica;
            if (shown.size() == 1) {
                // A second error comes while the first is on screen: it waits its turn.
                form->Translate(nullptr, std::runtime_error("Extensão de arquivo não suportada!"));
                EXPECT_EQ(form->Memo1->toPlainText(), shown.front()) << "the first message stays whole";
            }
            // Enter closes the window on screen. After the first one the poll goes on and waits
            // for the queued error; after the second it stops.
            QTest::keyClick(form, Qt::Key_Return);
            if (shown.size() == 2) return;
        }
        // The poll schedules itself every 10 ms and gives up after 1000 rounds, about ten seconds.
        if (++polls < 1000) QTimer::singleShot(10, poll);
    };
    // Queued before Translate blocks; it fires once the window's event loop is running.
    QTimer::singleShot(0, poll);
    form->Translate(nullptr, first);
    // The order matters: first the error that opened the window, then the one that arrived
    // meanwhile. The second is no database error, and its own text is what the window shows.
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8("Divisão por zero."),
                                  QString::fromUtf8("Extensão de arquivo não suportada!")}));
    // Each window must carry the technical text of its own error, not that of the other.
    EXPECT_EQ(technical, (QStringList{QString::fromUtf8(first.what()),
                                      QString::fromUtf8("Extensão de arquivo não suportada!")}));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ErrorFormTest, WithoutTheDatabasesTextTheWindowStillServes) {
    // A null translation: an empty window, the copy still carries the raw text.
    db.exec("CREATE OR REPLACE FUNCTION telok__pkg_erro.mensagem_erro(erro text) RETURNS text LANGUAGE sql "
            "AS 'SELECT NULL::text'");
    // One captured error serves both halves of the test, so only the state of the translation
    // function differs between them.
    const DatabaseError e = serverError("select 1 / 0 x from dual");
    // A null result counts as an answer and leaves the window empty. It does not fall back to the
    // raw message, as the failing call further down does.
    EXPECT_EQ(translate(e), "");
    EXPECT_TRUE(copied().endsWith(QString::fromUtf8(e.what()) + "\r\n"));

    // The translation itself fails (package gone): the raw message is shown instead.
    db.exec("DROP FUNCTION telok__pkg_erro.mensagem_erro(text)");
    // With the function dropped, the attempt to translate raises an error of its own, yet the
    // window shows the original error and not the one about the missing function.
    EXPECT_EQ(translate(e), QString::fromUtf8(e.what()));
    EXPECT_TRUE(copied().contains(QString::fromUtf8("****** Mensagem Técnica ******")));
}

// The connection gone, the window says so in the buyer's words, without asking the database; the
// copy keeps the client library's text.
TEST_F(ErrorFormTest, ALostConnectionIsToldInTheBuyersWords) {
    // Run on the adopted connection, so the number returned is that of the server process behind
    // it.
    Query pid;
    pid.setSqlText("select pg_backend_pid() pid from dual");
    pid.open();
    // The process is ended from the fixture's own connection. The client learns of it only when it
    // sends its next statement, which is the query opened below.
    db.exec("select pg_terminate_backend(" + pid.fieldByName("PID").asString() + ")");
    Query q;
    q.setSqlText("select 1 x from dual");
    try {
        q.open();
        ADD_FAILURE() << "no error";
    } catch (const dataaccess::ConnectionLost& e) {
        EXPECT_EQ(translate(e), QString::fromUtf8("A conexão com o banco de dados foi perdida."));
        EXPECT_TRUE(copied().contains(QString::fromUtf8(e.what()))) << copied().toStdString();
    }
}

// Each class of server error the module acts on reaches the window with the text the database
// writes for its state; the class itself survives the way there.
TEST_F(ErrorFormTest, EachClassOfServerErrorIsToldByItsState) {
    // Raises an error with a chosen SQLSTATE and constraint name. RAISE refuses a null option,
    // hence the coalesce for the cases that name no constraint.
    db.exec(
        "CREATE FUNCTION telok.levanta(estado text, restricao text) RETURNS numeric LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'recusado' USING ERRCODE = estado, CONSTRAINT = coalesce(restricao, ''); "
        "END $$; GRANT EXECUTE ON FUNCTION telok.levanta(text, text) TO telok_user;");
    // Turns a class into a test for it. The argument is a null pointer whose value is never used;
    // only its type matters, as the target of the dynamic_cast. A class derived from the target
    // would pass as well.
    auto is = [](auto* tipo) {
        return [](const DatabaseError& e) { return dynamic_cast<decltype(tipo)>(&e) != nullptr; };
    };
    // The first two cases have texts of their own for their states, and the duplicate key also
    // names the constraint, pk_item. Reading pg_authid is a refusal by the server itself, not a
    // raised one. State 57014 gets the general wording followed by the server's message.
    struct Case {
        const char* sql;
        std::function<bool(const DatabaseError&)> is;
        const char* text;
    } cases[] = {
        {"select telok.levanta('23505', 'pk_item') x from dual", is((const IntegrityViolation*)nullptr),
         "Registro já existe (chave duplicada: pk_item)."},
        {"select telok.levanta('40P01', null) x from dual", is((const SerializationFailure*)nullptr),
         "Registro em uso por outro usuário. Tente novamente."},
        {"select count(*) n from pg_authid", is((const InsufficientPrivilege*)nullptr),
         "Permissão negada: usuário sem acesso a PG_AUTHID."},
        {"select telok.levanta('57014', null) x from dual", is((const QueryCancelled*)nullptr),
         "Erro no banco de dados: recusado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Query q;
        q.setSqlText(c.sql);
        try {
            q.open();
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& e) {
            // Caught by reference, so the object still has the class it was thrown with. A copy
            // from serverError would fail this check.
            EXPECT_TRUE(c.is(e)) << typeid(e).name();
            EXPECT_EQ(translate(e), QString::fromUtf8(c.text));
            EXPECT_EQ(form->sMensagemTecnica, QString::fromUtf8(e.what()));
        }
    }
}

TEST_F(ErrorFormTest, AccountingErrorsListTheirInconsistenciesAndClearThem) {
    // Clears rows the template may hold, so that the count of 2 below depends on this test alone.
    db.exec("DELETE FROM telok_fis.lancamento_contabil_pendente");
    // Entry 10 lacks its credit account. Entry 11 has the same account on both sides, a value of 0
    // and a problem already noted. Two rows are expected in the report.
    db.exec(
        "INSERT INTO telok_fis.lancamento_contabil_pendente (codigo_empresa, data, chave, especie, documento,"
        " conta_debito, conta_credito, valor, problema) VALUES"
        " (1, DATE '2026-12-14', 10, 'NF Entrada', '1234', '1.1', NULL, 50, NULL),"
        " (1, DATE '2026-12-15', 11, 'NF Saída', '99', '1.1', '1.1', 0, 'Histórico ausente.')");
    // Selects company 1, the company of both entries, before the error is handled.
    Query empresa;
    empresa.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:e); END;");
    empresa.paramByName("e").setAsFloat(1);
    empresa.execSQL();
    // Upper-case CTB_ONLINE leads to the accounting report; the lower-case spelling in the first
    // test went to the ordinary window.
    const DatabaseError e = serverError("select telok.falha('TELOK-20002: CTB_ONLINE falhou') x from dual");

    // Starts at -1, a count no query returns, so a callback that never ran cannot pass for an
    // empty report.
    int rows = -1;
    QString footer;
    testsupport::whenModal([&](QWidget* w) {
        auto* report = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
        ASSERT_NE(report, nullptr);
        rows = report->Q_Inconsistencia->recordCount();
        footer = report->cxGrid1DBTableView1->footerText(
            report->cxGrid1DBTableView1->column("cxGrid1DBTableView1CODIGO_EMPRESA"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    form->Translate(nullptr, e);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(footer, "Total:2");
    // The rows listed have been removed by the time Translate returns.
    EXPECT_EQ(db.scalar("select count(*) from telok_fis.inconsistencia_contabilizacao"), "0");
    EXPECT_TRUE(form->sMensagemTecnica.isEmpty()) << "the accounting path keeps the last ordinary error";

    // Nothing recorded: nothing shown at all.
    db.exec("DELETE FROM telok_fis.lancamento_contabil_pendente");
    // No window is expected here, so nothing can wait for one. The repeating timer counts and
    // closes whatever opens; a modal window would run an event loop in which the timer fires, so
    // Translate could not hang unnoticed.
    int modals = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            ++modals;
            m->close();
        }
    });
    closer.start(20);
    form->Translate(nullptr, e);
    closer.stop();
    EXPECT_EQ(modals, 0);
    EXPECT_EQ(db.scalar("select count(*) from telok_fis.inconsistencia_contabilizacao"), "0");
}

TEST_F(ErrorFormTest, TheReportPrintsEveryRowAndTheWholeDescription) {
    // Numbered words make each part of the text different, so a lost line cannot go unseen. The
    // text is cut at 1000 characters, and "FIM" at the very end shows whether the tail was
    // printed.
    QString longa;
    for (int i = 0; longa.size() < 1000; ++i) longa += QString("palavra%1 ").arg(i);
    longa = longa.left(1000).trimmed() + "FIM";
    // 70 rows over two pages; the long description (key 41) starts near the foot of the first.
    std::string insert = "INSERT INTO telok_fis.inconsistencia_contabilizacao VALUES ";
    for (int i = 1; i <= 70; ++i) {
        const std::string descricao = i == 41 ? longa.toStdString() : "Descrição curta " + std::to_string(i);
        // Builds one INSERT with 70 tuples, with a comma before each but the first. Row 1 becomes
        // 'E1001', 'DOC1', 'Descrição curta 1'.
        insert += std::string(i > 1 ? "," : "") + "(1, DATE '2026-12-15', " + std::to_string(i) + ", 'E" +
                  std::to_string(1000 + i) + "', 'DOC" + std::to_string(i) + "', '" + descricao + "')";
    }
    db.exec(insert);
    Query empresa;
    empresa.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:e); END;");
    // Company 0 stands for all companies; the report shows it as "<Todas>" although the rows
    // belong to company 1.
    empresa.paramByName("e").setAsFloat(0);
    empresa.execSQL();

    auto* report = forms::create<TF_ProcessarContabilizacaoInconsistencia>(nullptr);
    EXPECT_EQ(report->windowTitle(), QString::fromUtf8("Inconsistências Contábeis"));
    EXPECT_EQ(report->sEmpresaContabil, "<Todas>");
    // The date comes from the server, as the default period is expected to, so the client's clock
    // does not matter.
    const QString hoje = QString::fromStdString(telok::DataServidor().formatShort());
    EXPECT_EQ(report->sPeriodoContabil, hoje + " a " + hoje);
    ASSERT_TRUE(report->Q_Inconsistencia->locate("CHAVE", 41.0));
    // The grid holds only 250 characters of the description. The printed page must have all of it,
    // which is checked further down.
    EXPECT_EQ(report->Q_Inconsistencia->fieldByName("DESCRICAO").asString().size(), 250u)
        << "cut on the screen";

    QTemporaryDir dir;
    const QString pdf = dir.filePath("relatorio.pdf");
    report->RelatorioBeforePrint(report->Relatorio);
    const auto outcome = report->Relatorio.printToPdf(pdf);
    EXPECT_GE(outcome.pageCount, 2);
    QProcess text;
    // The -layout option keeps the columns side by side and "-" sends the text to standard output.
    // If the tool is not installed, the process does not start and the wait below returns false.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QString::fromUtf8("Relação Inconsistências Contabilização")));
    EXPECT_TRUE(out.contains(QRegularExpression("Empresa:\\s+<Todas>")));
    // The date text is escaped so that its punctuation is matched literally.
    EXPECT_TRUE(out.contains(QRegularExpression(QString::fromUtf8("Período:\\s+") +
                                                QRegularExpression::escape(hoje + " a " + hoje))));
    // The blank after the number keeps "DOC1" from being found inside "DOC10".
    for (int i = 1; i <= 70; ++i) EXPECT_TRUE(out.contains(QString("DOC%1 ").arg(i))) << i;
    // Wrapping adds line breaks and padding at places the test cannot foresee, so white space is
    // removed from both sides. What remains must be one unbroken run: text of another column or a
    // page footer between two lines of the description would fail the check.
    QString flat = out;
    flat.remove(QRegularExpression("\\s+"));
    QString esperado = longa;
    esperado.remove(QRegularExpression("\\s+"));
    EXPECT_TRUE(flat.contains(esperado)) << "the whole description, wrapped";
    EXPECT_TRUE(out.contains(QRegularExpression("Pag\\.:\\s+1\\b")));
    EXPECT_TRUE(out.contains(QRegularExpression("Pag\\.:\\s+2\\b")));
    EXPECT_TRUE(out.contains(QString::fromUtf8("Emissão:")));
    // The temporary folder is deleted with the test; this keeps a copy for looking at. QFile::copy
    // does not overwrite an existing file.
    if (const char* keep = std::getenv("TELOK_KEEP_REPORT_PDF")) QFile::copy(pdf, keep);
    delete report;
}

// The output folder comes from a settings file written here and named through an environment
// variable, which is set before the report is created. With a printer installed the button would
// take another way, so the test is skipped.
TEST_F(ErrorFormTest, PrinterOutputWithoutAPrinterGoesToTheConfiguredFolder) {
    if (report::Report::hasDefaultPrinter()) GTEST_SKIP() << "a printer is installed";
    QTemporaryDir dir;
    QTemporaryDir settings;
    const QString ini = settings.filePath("telok-compras.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[reports]\npdf_folder=" + dir.path() + "\n").toUtf8());
    // Closing flushes the text to disk before the settings are read.
    f.close();
    qputenv("TELOK_COMPRAS_SETTINGS", ini.toUtf8());
    testsupport::ScriptedDialogsScope dialogs;
    auto* report = forms::create<TF_ProcessarContabilizacaoInconsistencia>(nullptr);
    report->B_Imprime->click();
    const QStringList info = dialogs->texts(Kind::Information);
    // Has to be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info.front().contains(dir.path()));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf"}).size(), 1);
    delete report;
    // Later tests in the same process must not see a settings file whose folder is about to be
    // deleted.
    qunsetenv("TELOK_COMPRAS_SETTINGS");
}

} // namespace

TELOK_QT_TEST_MAIN()
