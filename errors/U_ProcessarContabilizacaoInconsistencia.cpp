/*
 * Shows the recorded accounting inconsistencies in a read-only grid and prints the same rows as a
 * report. The constructor does the building: toolbar button, query, grid, then the report layout.
 * FormCreate later fills the two heading strings, and a click on the print button runs the report,
 * whose before-print hook copies those strings in and supplies the rows. Grid and report share one
 * query object, so it has to be open for the report to have detail lines.
 */
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "dbhelpers/db_helpers.h"
#include "dbhelpers/settings.h"
#include "grid/grid_view.h"
#include "ui/dialogs.h"
#include "ui/guard.h"

// A QPointer turns null by itself when the form is destroyed, so test it before use.
QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;

// The base constructors have already made ToolBar1, Panel_Body and the Sair button, which the body
// builds on. FormCreate has not run yet at this point, so nothing here may rely on the heading
// strings.
TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : TF_Single_Form5(owner), Q_Inconsistencia(std::make_unique<dataaccess::Query>("Data_Base")) {
    setObjectName("F_ProcessarContabilizacaoInconsistencia");
    setWindowTitle(QString::fromUtf8("Inconsistências Contábeis"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(885, 560);

    auto* divisor = new QFrame(ToolBar1);
    divisor->setFrameShape(QFrame::VLine);
    divisor->setFixedWidth(8);
    auto* bar = static_cast<QHBoxLayout*>(ToolBar1->layout());
    // The bar's last item is its trailing spacer, so count() - 1 puts the divider right after
    // Sair. addToolButton then inserts at the same end, which leaves B_Imprime to the right of the
    // divider.
    bar->insertWidget(bar->count() - 1, divisor);
    B_Imprime =
        addToolButton("B_Imprime", QString::fromUtf8("&Imprime"), QString::fromUtf8("Imprimir o relatório"),
                      style()->standardIcon(QStyle::SP_FileIcon));
    ui::connect(B_Imprime, &QToolButton::clicked, this,
                &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    Q_Inconsistencia->objectName = "Q_Inconsistencia";
    // The grid shows the alias descricao, cut to 250 characters, while the report prints the uncut
    // descricao_erro that i.* brings along. Both must stay in the select.
    Q_Inconsistencia->setSql({"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                              "  from telok_fis.inconsistencia_contabilizacao i", "order by i.data,",
                              "         i.especie"});

    auto* layout = new QVBoxLayout(Panel_Body);
    layout->setContentsMargins(0, 0, 0, 0);
    cxGrid1 = new grid::GridControl(Panel_Body);
    cxGrid1->setObjectName("cxGrid1");
    layout->addWidget(cxGrid1);
    cxGrid1DBTableView1 = cxGrid1->createView<grid::TableView>("cxGrid1DBTableView1");
    // The second entry of each column is the query field it shows and has to match a name in the
    // select. Descrição is given no width of its own.
    cxGrid1DBTableView1->createColumns({
        {"cxGrid1DBTableView1CODIGO_EMPRESA", "CODIGO_EMPRESA", "Empresa", 76},
        {"cxGrid1DBTableView1DATA", "DATA", "Data", 74},
        {"cxGrid1DBTableView1CHAVE", "CHAVE", "Chave", 69},
        {"cxGrid1DBTableView1ESPECIE", "ESPECIE", "Espécie", 126},
        {"cxGrid1DBTableView1DOCUMENTO", "DOCUMENTO", "Documento", 146},
        {"cxGrid1DBTableView1DESCRICAO", "DESCRICAO", "Descrição"},
    });
    cxGrid1DBTableView1->options.editing = false;
    cxGrid1DBTableView1->options.deleting = false;
    cxGrid1DBTableView1->options.inserting = false;
    cxGrid1DBTableView1->options.columnAutoWidth = true;
    cxGrid1DBTableView1->addFooterSummary(cxGrid1DBTableView1->column("cxGrid1DBTableView1CODIGO_EMPRESA"),
                                          grid::SummaryKind::Count, "Total:,0");
    cxGrid1DBTableView1->setFooterVisible(true);
    cxGrid1DBTableView1->setQuery(Q_Inconsistencia.get());
    // The report later walks this result and runs no select of its own, so paper and screen start
    // from the same rows.
    Q_Inconsistencia->open();
    montaRelatorio();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

// Fills the heading strings that RelatorioBeforePrint copies into the report; it must have run
// before the first print, or the heading stays blank.
void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* sender) {
    TF_Single_Form5::FormCreate(sender);
    sEmpresaContabil = QString::fromStdString(telok::NomeDaEmpresa(telok::EmpresaAtual().asFloat()));
    const QString inicio = QString::fromStdString(telok::DataServidor().formatShort());
    // Both ends are the server's date, so the period names a single day. It is heading text only:
    // the select has no date condition.
    sPeriodoContabil = inicio + " a " + QString::fromStdString(telok::DataServidor().formatShort());
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* sender) {
    TF_Single_Form5::FormShow(sender);
}

// A4 portrait; positions in millimetres from the left margin.
void TF_ProcessarContabilizacaoInconsistencia::montaRelatorio() {
    report::Report& r = Relatorio;
    r.name = "Relatorio";
    r.margins = {6.35, 6.35, 6.35, 19.05};
    r.defaultFontFamily = "Arial";
    const report::FontStyle f8(8);
    r.header.height = 38.1;
    r.header.addText(QString::fromUtf8("Relação Inconsistências Contabilização"), 99.7, 2,
                     report::FontStyle(14, true), report::Align::Right, 196.9 - 99.7);
    r.header.addRule(10);
    r.header.addText("Empresa:", 0, 13, report::FontStyle(9, false, true));
    // Left empty but named, because RelatorioBeforePrint looks the element up by this name; rename
    // it in both places or not at all.
    r.header.addText("", 15.6, 13, report::FontStyle(9)).name = "pplbEmpresa";
    r.header.addText(QString::fromUtf8("Período:"), 0, 19, report::FontStyle(9, false, true));
    r.header.addText("", 15.6, 19, report::FontStyle(9)).name = "pplbPeriodo";
    r.header.addRule(26);
    r.header.addText("Empresa", 0.8, 29, f8);
    r.header.addText("Data", 13.2, 29, f8);
    r.header.addText("Chave", 40.2, 29, f8);
    r.header.addText(QString::fromUtf8("Espécie"), 49.5, 29, f8);
    r.header.addText("Documento", 86.5, 29, f8);
    r.header.addText(QString::fromUtf8("Descrição"), 108.0, 29, f8);
    r.header.addRule(35);

    r.detail.height = 3.7;
    // The width is written as right edge minus left edge: 11.6 - 0.5 gives an 11.1 mm box ending
    // at 11.6, short of DATA at 13.2.
    r.detail.addField("CODIGO_EMPRESA", 0.5, 0, f8, report::Align::Right, 11.6 - 0.5);
    r.detail.addField("DATA", 13.2, 0, f8);
    r.detail.addField("CHAVE", 31.0, 0, f8, report::Align::Right, 48.4 - 31.0);
    r.detail.addField("ESPECIE", 49.2, 0, f8);
    r.detail.addField("DOCUMENTO", 86.5, 0, f8);
    r.detail.addBlock("DESCRICAO_ERRO", 108.0, 0, 85.5, f8);

    r.footer.height = 5.0;
    r.footer.addRule(0.5);
    r.footer.addText(QString::fromUtf8("Módulo de Compras"), 0, 1.2, f8);
    r.footer.addText(QString::fromUtf8("Emissão:"), 138.4, 1.2, f8);
    r.footer.addVariable(report::SystemVariable::PrintDate, 151.0, 1.2, f8).format = "dd/MM/yyyy";
    r.footer.addText("Pag.:", 178.9, 1.2, f8);
    // The width is what remains from 186.0 to the right edge of the content, so the number ends
    // flush with that edge.
    r.footer.addVariable(report::SystemVariable::PageNumber, 186.0, 1.2, f8, report::Align::Right,
                         r.contentWidth() - 186.0);

    // The hook defers reading the strings until printing, since they are still empty when the
    // constructor lays out the report.
    r.beforePrint = [this](report::Report& rep) { RelatorioBeforePrint(rep); };
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(report::Report& sender) {
    sender.element("pplbEmpresa")->text = sEmpresaContabil;
    sender.element("pplbPeriodo")->text = sPeriodoContabil;
    dataaccess::Query* q = Q_Inconsistencia.get();
    // A closed query yields zero rows, so the report prints without detail lines. The callback
    // keeps the raw query pointer, which the form owns.
    sender.setData(q->active() ? q->recordCount() : 0, [q](int row, const QString& field) {
        dataaccess::Field* f = q->findField(field.toStdString());
        // A report field that the select does not return prints as blank.
        if (!f) return QString();
        return QString::fromStdString(dataaccess::formatValue(q->valueAt(row, f->index()), f->displayFormat,
                                                              dataaccess::DateDefault::ShortDate));
    });
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*) {
    // The settings are loaded at each click, so a changed report folder applies to the next print.
    const report::PrintOutcome saida =
        Relatorio.printToPrinter(telok::loadDeploymentSettings().pastaRelatorios);
    if (!saida.toPrinter)
        ui::dialogs().information(
            QString::fromUtf8("Nenhuma impressora disponível. O relatório foi gravado em:\n") +
            saida.pdfPath);
}
