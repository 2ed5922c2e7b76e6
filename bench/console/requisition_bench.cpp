// Generating requisitions for 1,000 ticked rows of the console, against the same inserts, each
// with its sequence number, sent bare through libpq in one transaction.
//
//   requisition_bench CONNINFO   (a database made by db/create-database --demo 20000)
//
// The console's time runs from the click to the "Processamento Concluído!" message, after the
// commit: the reload of the list that follows is the search's cost, measured elsewhere.

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "console_sql/UPD_Solicitacao_insert.h"
#include "dataaccess/query.h"
#include "forms/NumEdit.h"
#include "module/module_core.h"
#include "support/console_session.h"
#include "support/demo_company.h"
#include "support/ratio_reporter.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace {

// The bare side writes its own LIMIT 1000 in its SQL text, so both numbers have to change together
// for the two runs to insert alike.
constexpr int kLinhas = 1000;
std::string g_conninfo;

// Replaces the program's dialogs so that a click runs through with nobody answering, and uses the
// completion message as the stopwatch's stop signal.
class TimedDialogs : public ui::Dialogs {
  public:
    // Borrowed, not owned: BM_Console points it at the current round's timer before each click.
    QElapsedTimer* timer = nullptr;
    // Nanoseconds from the timer's start to the completion message; -1 means that the message has
    // not come.
    qint64 concluido = -1;
    void warning(const QString&) override {}
    void information(const QString& t) override {
        // Only the beginning of the text is compared, so the punctuation or anything else after it
        // does not matter.
        if (t.startsWith(QString::fromUtf8("Processamento Concluído")) && timer)
            concluido = timer->nsecsElapsed();
    }
    // Questions are answered yes, so that the run goes on to its end.
    bool confirm(const QString&) override { return true; }
    void error(const QString&) override {}
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool fileExists(const QString&) override { return false; }
    void setClipboardText(const QString&) override {}
    QString clipboardText() override { return {}; }
};

// Each repetition builds its own connection and console, ticks and fills the rows untimed, then
// clicks the button and reports the time that TimedDialogs noted.
void BM_Console(benchmark::State& state) {
    // The unique_ptr below hands ownership to ui::setDialogs; this raw pointer is kept to set the
    // timer and read the result.
    auto* dialogs = new TimedDialogs;
    ui::setDialogs(std::unique_ptr<ui::Dialogs>(dialogs));
    dataaccess::Connection& conn = benchsupport::handOverConnection(g_conninfo);
    auto* console = forms::create<TF_ConsoleSolicitacaoCompraProdutos>(ui::Application::instance().owner());
    console->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        dataaccess::Query& q = *console->Q_Principal;
        // A list of 640 rows is ticked whole; of 5,000 rows only the first 1,000 are.
        const int n = std::min(kLinhas, q.recordCount());
        q.disableControls();
        for (int r = 0; r < n; ++r) {
            q.setValueAt(r, q.fieldByName("SELECIONADO").index(), dataaccess::Value(1.0));
            q.setValueAt(r, q.fieldByName("QUANTIDADE_RECOMENDADA").index(), dataaccess::Value(3.0));
            // Day first: the same 10 February 2027 that the bare inserts send as 2027-02-10. The
            // quantity of 3 matches theirs too.
            q.setValueAt(r, q.fieldByName("PREVISAO_ENTREGA").index(), dataaccess::Value("10/02/2027"));
        }
        q.post();
        q.enableControls();
        // Started only now, so that up to 3,000 cell changes (three per row) stay out of the
        // measured time.
        QElapsedTimer t;
        dialogs->timer = &t;
        dialogs->concluido = -1;
        t.start();
        console->btnGeraSolicitacoes->click();
        // click() returns after its handler has run, so a value still at -1 means that the message
        // never came. SkipWithError does not leave the loop by itself, and break, unlike return,
        // still reaches the clean-up below.
        if (dialogs->concluido < 0) {
            state.SkipWithError("the run did not complete");
            break;
        }
        // Google Benchmark expects seconds: 2,500,000,000 ns is reported as 2.5 s.
        state.SetIterationTime(dialogs->concluido * 1e-9);
        state.counters["rows"] = n;
    }
    // The console goes first, while the module and the connection it was opened on still exist;
    // the connection is closed last.
    delete console;
    telok::LibExit();
    ui::setDialogs(nullptr);
    dataaccess::Session::defaultSession().closeConnection(conn);
}

// The baseline: translation, source rows and employee are fetched before the timer, leaving BEGIN,
// two round trips per row and COMMIT, or 2,002 round trips for 1,000 rows.
void BM_BareLibpq(benchmark::State& state) {
    PGconn* c = PQconnectdb(g_conninfo.c_str());
    // Naming pg_catalog explicitly puts it after compat and oracle; otherwise PostgreSQL would
    // search it first and its own functions would win over theirs of the same name.
    PQclear(PQexec(c, "SET search_path = compat, oracle, pg_catalog, \"$user\", public"));
    dataaccess::PackageCatalog catalog;
    const dataaccess::PgStatement ins =
        dataaccess::translateOracle(UPD_Solicitacao_insert, catalog).statements.at(0);
    PGresult* rows = PQexec(
        c, "SELECT e.codigo_material, al.codigo_empresa, e.codigo_almoxarifado FROM telok_mat.estoque e "
           "JOIN telok_mat.almoxarifado al USING (codigo_almoxarifado) LIMIT 1000");
    const int n = PQntuples(rows);
    PGresult* employee =
        PQexec(c, "SELECT codigo_funcionario FROM telok_rh.funcionario WHERE username = 'COMPRADOR1'");
    // Copied before PQclear frees the result. Without exactly one match it stays empty and is sent
    // as NULL.
    const std::string funcionario = PQntuples(employee) == 1 ? PQgetvalue(employee, 0, 0) : "";
    PQclear(employee);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        PQclear(PQexec(c, "BEGIN"));
        for (int i = 0; i < n; ++i) {
            PGresult* seq = PQexec(c, "SELECT nextval('telok_mat.sq_solicitacao_compra')");
            const std::string numero = PQgetvalue(seq, 0, 0);
            PQclear(seq);
            // v owns the texts and p points into them. v has its full size from the start, so the
            // pointers hold until the insert is sent.
            std::vector<std::string> v(ins.params.size());
            std::vector<const char*> p(ins.params.size(), nullptr);
            for (std::size_t k = 0; k < ins.params.size(); ++k) {
                // Values are matched by parameter name, not position; a name not listed here keeps
                // an empty text.
                const std::string& name = ins.params[k];
                if (name == "ANO_SOLICITACAO")
                    v[k] = "2026";
                else if (name == "NUMERO_SOLICITACAO")
                    v[k] = numero;
                else if (name == "CODIGO_MATERIAL")
                    v[k] = PQgetvalue(rows, i, 0);
                else if (name == "CODIGO_EMPRESA")
                    v[k] = PQgetvalue(rows, i, 1);
                else if (name == "CODIGO_ALMOXARIFADO")
                    v[k] = PQgetvalue(rows, i, 2);
                else if (name == "DATA")
                    v[k] = "2026-12-15 10:00:00";
                else if (name == "DATA_APROVACAO")
                    v[k] = "2026-12-15 00:00:00";
                else if (name == "PREVISAO_ENTREGA")
                    v[k] = "2027-02-10 00:00:00";
                else if (name == "QUANTIDADE")
                    v[k] = "3";
                else if (name == "APROVADO")
                    v[k] = "S";
                else if (name == "CODIGO_USUARIO")
                    v[k] = "COMPRADOR1";
                else if (name == "CODIGO_FUNCIONARIO")
                    v[k] = funcionario;
                else if (name == "TIPO" || name == "FORMA")
                    v[k] = "1";
                else if (name == "PRIORIDADE")
                    v[k] = "0";
                else if (name == "ORIGEM")
                    v[k] = "C";
                else if (name == "CODIGO_UNIDADE_MEDIDA")
                    v[k] = "KG";
                else if (name == "OBSERVACAO")
                    v[k] = std::string(112, ' ');
                // Taken after the assignment, which may move the text's buffer. An empty text
                // leaves the pointer null, which libpq sends as SQL NULL.
                if (!v[k].empty()) p[k] = v[k].c_str();
            }
            // With no types given, the server infers each one from the statement, and the values
            // travel as text.
            PGresult* r = PQexecParams(c, ins.sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(),
                                       nullptr, nullptr, 0);
            // The message belongs to the result, so it is handed over before PQclear.
            if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError(PQresultErrorMessage(r));
            PQclear(r);
        }
        PQclear(PQexec(c, "COMMIT"));
        state.SetIterationTime(t.nsecsElapsed() * 1e-9);
        state.counters["rows"] = n;
    }
    PQclear(rows);
    PQfinish(c);
}

} // namespace

// Manual time makes the reported figure the one given to SetIterationTime; otherwise ticking the
// rows would count as well.
BENCHMARK(BM_Console)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareLibpq)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // Set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Takes the benchmark options out of argv, so the check below counts only what is left.
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: requisition_bench CONNINFO\n");
        return 2;
    }
    g_conninfo = benchsupport::asBuyer(argv[1]);
    // The requisitions made here are removed afterwards: the other benchmarks read this table.
    PGconn* c = PQconnectdb(g_conninfo.c_str());
    PGresult* top =
        PQexec(c, "SELECT coalesce(max(numero_solicitacao), 0)::text FROM telok_mat.solicitacao_compra");
    // An empty table gives "0"; a failed query gives an empty text, and then nothing is deleted
    // below.
    const std::string before = PQresultStatus(top) == PGRES_TUPLES_OK ? PQgetvalue(top, 0, 0) : "";
    PQclear(top);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Strictly above the old maximum: with 500 before the run, 501 onwards go and 500 stays. This
    // covers the rows of both benchmarks, so it has to follow the run.
    if (!before.empty()) {
        const char* values[] = {before.c_str()};
        PQclear(
            PQexecParams(c, "DELETE FROM telok_mat.solicitacao_compra WHERE numero_solicitacao > $1::numeric",
                         1, nullptr, values, nullptr, nullptr, 0));
    }
    PQfinish(c);
    // The names must match the functions registered above. If the bare inserts take 1.0 s, the
    // console may take up to 1.3 s.
    reporter.printRatio("BM_Console", "BM_BareLibpq", 1.3);
    return 0;
}
