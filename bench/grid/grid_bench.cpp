// The grid over the recommendation query of a large warehouse:
//  1. filling a banded view (console layout) grouped by family and group, every group expanded,
//     against opening the query itself (target <= 0.3x);
//  2. exporting those rows to XLSX against libxlsxwriter writing the same cells bare (<= 1.5x).
//
//   grid_bench CONNINFO   (a database made by db/create-database --demo 20000; the buyer role
//                          COMPRADOR1 is used as the login, as only buyers see rows)

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iostream>
#include <xlsxwriter.h>

#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "grid/grid_export.h"
#include "grid/grid_library.h"
#include "grid/grid_view.h"
#include "support/demo_company.h"
#include "support/ratio_reporter.h"

using namespace dataaccess;

namespace {

// Set by main before any benchmark runs. Benchmark functions receive nothing but their State, so
// the warehouse, the open query and the output directory reach them through these globals.
std::string g_conninfo;
double g_almox = 0;
// Borrowed from main's inner block, where the Query lives. It is null outside
// RunSpecifiedBenchmarks and the ratio printing, so only benchmark bodies may dereference it.
Query* g_query = nullptr;
QString g_dir;

// Closes first so that one Query can be reopened on each iteration. The statement is read from its
// SQL file and the parameters are bound again every time, so BM_QueryOpen measures that work too.
void openQuery(Query& q) {
    q.close();
    benchsupport::prepareRecommendation(q, g_almox);
    q.open();
}

// One row of the layout table. band indexes the vector of created bands and pos is the place
// inside that band, so band 2 with pos 0 puts "Atual" first under "Estoque".
struct ColumnDef {
    const char* name;
    int band, pos;
    const char* caption;
    const char* field;
    grid::EditorKind editor;
    const char* format;
};

// The console's banded view: six bands, the grouping columns hidden.
grid::BandedTableView* consoleView(grid::GridControl& control) {
    auto* v = control.createView<grid::BandedTableView>("grdPrincipal");
    v->options.columnAutoWidth = true;
    v->options.restoreExpansionOnReload = true;
    v->styles.oddColor = QColor("#F4F4F4");
    const char* bands[] = {"Produto", "Info", "Estoque", "Compras", "Vendas", "Solicitação"};
    // Paired with bands by index. The loop below runs to a fixed 6, so a new band needs a name, a
    // width and a higher bound.
    const int widths[] = {391, 197, 246, 151, 261, 345};
    std::vector<grid::GridBand*> b;
    for (int i = 0; i < 6; ++i)
        b.push_back(v->createBand(QString("grdPrincipalBand%1").arg(i), bands[i], widths[i]));
    b[0]->setFixed(grid::GridBand::Fixed::Left);
    b[5]->setFixed(grid::GridBand::Fixed::Right);
    using E = grid::EditorKind;
    const ColumnDef defs[] = {
        {"grdPrincipalColumnSELECIONADO", 0, 0, "...", "SELECIONADO", E::CheckBox, ""},
        {"grdPrincipalColumn2", 0, 1, "Código", "CODIGO_PRODUTO", E::Text, ""},
        {"grdPrincipalColumn3", 0, 2, "Descrição", "DESCRICAO", E::Text, ""},
        {"grdPrincipalColumn4", 0, 3, "Unid", "CODIGO_UNIDADE_MEDIDA", E::Text, ""},
        {"grdPrincipalFamilia", 0, 4, "Família", "NOME_FAMILIA", E::Text, ""},
        {"grdPrincipalGrupo", 0, 5, "Grupo", "NOME_GRUPO", E::Text, ""},
        {"grdPrincipalLinha", 0, 6, "Linha", "DESCRICAO_LINHA", E::Text, ""},
        {"grdPrincipalColumn5", 1, 0, "Mínimo", "ESTOQUE_MINIMO", E::Text, ""},
        {"grdPrincipalColumn6", 1, 1, "Máximo", "ESTOQUE_MAXIMO", E::Text, ""},
        {"grdPrincipalColumn7", 1, 2, "Lead Time", "LEAD_TIME", E::Text, ""},
        {"grdPrincipalColumn8", 2, 0, "Atual", "ESTOQUE_ATUAL", E::Text, ",0.00"},
        {"grdPrincipalColumn9", 2, 1, "Volumes", "ESTOQUE_ATUAL_VOLUME", E::Text, ",0.00"},
        {"grdPrincipalColumn10", 2, 2, "CMP", "CUSTO_MEDIO", E::Text, ",0.00"},
        {"grdPrincipalColumn11", 3, 0, "Solicitado", "QUANTIDADE_SOLICITADA", E::ButtonEdit, ",0.00"},
        {"grdPrincipalColumn12", 3, 1, "Comprado", "QUANTIDADE_COMPRADA", E::ButtonEdit, ",0.00"},
        {"grdPrincipalColumn13", 4, 0, "p/ Mês", "MEDIA_VENDAS_MES", E::Text, ",0.00"},
        {"grdPrincipalColumn14", 4, 1, "p/ Sem.", "MEDIA_VENDA_POR_SEMANA", E::Text, ",0.00"},
        {"grdPrincipalColumn15", 4, 2, "Sem -3", "TOTAL_VENDAS_TERC_SEMANA", E::Text, ",0.00"},
        {"grdPrincipalColumn16", 4, 3, "Sem -2", "TOTAL_VENDAS_SEG_SEMANA", E::Text, ""},
        {"grdPrincipalColumn17", 4, 4, "Sem -1", "TOTAL_VENDAS_PRIM_SEMANA", E::Text, ""},
        {"grdPrincipalColumn18", 5, 0, "Cobertura", "DATA_DURACAO_ESTOQUE", E::Text, "DD/MM/YYYY"},
        {"grdPrincipalColumnQUANTIDADE", 5, 1, "Quantidade", "QUANTIDADE_RECOMENDADA", E::Currency, ""},
        {"grdPrincipalColumnPREVISAOENTREGA", 5, 2, "Previsão Entrega", "PREVISAO_ENTREGA", E::Date, ""},
        {"grdPrincipalColumnOBS", 5, 3, "Obs", "OBSERVACAO", E::Memo, ""},
        {"grdPrincipalColumn22", 5, 4, "ST", "STATUS_ESTOQUE", E::ImageList, ""},
    };
    // Columns, visibility and grouping are all set between beginUpdate and endUpdate. Keep
    // additions inside the pair and the two calls matched.
    v->beginUpdate();
    for (const ColumnDef& d : defs) {
        grid::GridColumn* c = v->createColumn(d.name, d.field, QString::fromUtf8(d.caption));
        c->setBand(b[static_cast<std::size_t>(d.band)], d.pos);
        c->editor = d.editor;
        c->displayFormat = d.format;
        c->currency.decimals = 0;
        c->buttonEdit.readOnlyText = true;
        // Leaves only the check box, currency, date and memo columns editable: selection,
        // quantity, delivery date and note.
        c->readOnly = d.editor == E::Text || d.editor == E::ButtonEdit || d.editor == E::ImageList;
    }
    // A note with any visible text is shown as a single asterisk, while a blank one keeps its
    // text. Only the display string passed in is changed.
    v->column("grdPrincipalColumnOBS")->onGetDisplayText = [](grid::GridColumn&, int, QString& t) {
        if (!t.trimmed().isEmpty()) t = "*";
    };
    // The line column is hidden but gets no group index. Only family and group become levels, with
    // family (0) outside group (1).
    for (const char* n : {"grdPrincipalFamilia", "grdPrincipalGrupo", "grdPrincipalLinha"})
        v->column(n)->setVisible(false);
    v->column("grdPrincipalFamilia")->setGroupIndex(0);
    v->column("grdPrincipalGrupo")->setGroupIndex(1);
    v->endUpdate();
    return v;
}

// Uses a Query of its own, because openQuery closes what it is given and g_query must stay open
// for the other benchmarks.
void BM_QueryOpen(benchmark::State& state) {
    Query q;
    int rows = 0;
    for (auto _ : state) {
        openQuery(q);
        rows = q.recordCount();
    }
    state.counters["rows"] = rows;
}

// Builds a new control on every iteration, so the time covers creating the layout, attaching the
// open query, expanding, showing and walking the rows. Running the SQL is not included.
void BM_GridFill(benchmark::State& state) {
    int shownRows = 0;
    for (auto _ : state) {
        grid::GridControl control;
        control.resize(1280, 700);
        grid::BandedTableView* v = consoleView(control);
        v->setQuery(g_query);
        v->fullExpand();
        control.show();
        // Handles the events that show() left pending, so that their cost falls inside the
        // measured iteration.
        QApplication::processEvents();
        shownRows = 0;
        // Counts what the expanded view steps through, not the query's records, so this counter
        // need not equal the one of BM_QueryOpen.
        for (QModelIndex i = v->gridModel()->index(0, 0); i.isValid(); i = v->indexBelow(i)) ++shownRows;
        // Detaches the shared query before the control goes out of scope, since g_query outlives
        // it and serves the next iteration.
        v->setQuery(nullptr);
    }
    state.counters["rows"] = shownRows;
}

// The view is built and attached once, outside the loop, so only exportGrid is timed. Each
// iteration writes to the same file name.
void BM_GridExportXlsx(benchmark::State& state) {
    grid::GridControl control;
    grid::BandedTableView* v = consoleView(control);
    v->setQuery(g_query);
    QString file = g_dir + "/grid.xlsx";
    for (auto _ : state) grid::exportGrid(control, file, grid::ExportFormat::Xlsx);
    v->setQuery(nullptr);
}

// The same cells written straight from the buffer: header, data rows, numbers with their formats.
void BM_BareXlsx(benchmark::State& state) {
    // This control never gets a query. It only supplies the visible columns and their formats, so
    // that both XLSX benchmarks work from one layout.
    grid::GridControl control;
    grid::BandedTableView* v = consoleView(control);
    std::vector<int> fields;
    std::vector<std::string> captions, formats;
    for (grid::GridColumn* c : v->visibleColumns()) {
        // Field positions are looked up once here, which keeps name lookups out of the timed cell
        // loop.
        fields.push_back(g_query->fieldByName(c->fieldName().toStdString()).index());
        captions.push_back(c->caption.toStdString());
        // Only the ",0.00" pattern is translated. Anything else, "DD/MM/YYYY" included, becomes
        // empty, as dates are formatted by value type below.
        formats.push_back(c->displayFormat.startsWith(",0.00") ? "#,##0.00" : "");
    }
    std::string file = (g_dir + "/bare.xlsx").toStdString();
    for (auto _ : state) {
        lxw_workbook* wb = workbook_new(file.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Plan1");
        // Formats belong to their workbook and are freed with it, so they have to be created again
        // for each file.
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format* money = workbook_add_format(wb);
        format_set_num_format(money, "#,##0.00");
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd/mm/yyyy");
        for (std::size_t c = 0; c < captions.size(); ++c)
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), captions[c].c_str(), bold);
        for (int r = 0; r < g_query->recordCount(); ++r) {
            for (std::size_t c = 0; c < fields.size(); ++c) {
                const Value& val = g_query->valueAt(r, fields[c]);
                // Row 0 holds the captions, so record 0 goes to row 1 and record 41 to row 42.
                auto row = static_cast<lxw_row_t>(r + 1);
                auto col = static_cast<lxw_col_t>(c);
                switch (val.type()) {
                case DataType::Float:
                case DataType::Integer:
                    // An integer in a ",0.00" column gets the two decimals as well: 12 is shown as
                    // 12.00. A null format means the workbook's default.
                    worksheet_write_number(ws, row, col, val.asFloat(), formats[c].empty() ? nullptr : money);
                    break;
                case DataType::DateTime:
                    // A spreadsheet stores a date as a day number, so without the date format the
                    // cell would show a plain number.
                    worksheet_write_number(ws, row, col, val.asDateTime().toDays(), date);
                    break;
                case DataType::String:
                    worksheet_write_string(ws, row, col, val.asString().c_str(), nullptr);
                    break;
                default:
                    break;
                }
            }
        }
        // libxlsxwriter assembles the file and frees the workbook here, so this call must stay
        // inside the timed loop for a fair comparison.
        workbook_close(wb);
    }
}

} // namespace

// Three repetitions of three iterations each. With aggregates only, RatioReporter receives no
// single runs and keeps the median.
BENCHMARK(BM_QueryOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GridFill)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareXlsx)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GridExportXlsx)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The query runs as the module's session runs it.
    telok::adotaConvencoesDoServidor();
    // Removes the benchmark options it recognises from argv, so the check below sees what remains
    // and argv[1] is the connection string.
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "usage: grid_bench CONNINFO [benchmark options]\n";
        return 2;
    }
    // Drops an existing user entry and appends the buyer's: "user=erp dbname=demo" keeps
    // dbname=demo and gains user=COMPRADOR1 with the role option. The warehouse lookup already
    // runs under this login.
    g_conninfo = benchsupport::asBuyer(argv[1]);
    try {
        // Throws when no stocked warehouse is found or the query fails. Nothing has been
        // initialised that needs undoing yet, so main can simply return.
        g_almox = benchsupport::largestWarehouse(g_conninfo);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    grid::libraryInitialize();
    // The directory is deleted with this object, and the exported files go with it.
    QTemporaryDir dir;
    g_dir = dir.path();
    Connection& conn = Session::defaultSession().openConnection(g_conninfo);
    {
        // The inner block ends the lives of db, q and the reporter before the connection they
        // depend on is closed.
        Database db("Data_Base");
        db.setHandle(conn.handle());
        Query q;
        openQuery(q);
        std::printf("warehouse %.0f: %d rows\n", g_almox, q.recordCount());
        // Opened once above and shared by the fill and export benchmarks, which therefore read
        // rows already fetched by an open query.
        g_query = &q;
        benchsupport::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Reads the medians gathered during the run. If opening takes 2.0 s, filling may take up
        // to 0.6 s.
        reporter.printRatio("BM_GridFill", "BM_QueryOpen", 0.3);
        reporter.printRatio("BM_GridExportXlsx", "BM_BareXlsx", 1.5);
        g_query = nullptr;
        // The handle came from conn, which is closed after this block, so db lets go of it first.
        db.setHandle(0);
    }
    Session::defaultSession().closeConnection(conn);
    grid::libraryFinalize();
    return 0;
}
