/*
 * The constructor prepares a query with typed null parameters and a grid bound to it, but opens
 * nothing. openFor then binds the company and the product and opens the query, which fires the
 * afterOpen hook that puts the display formats on the fields. Data flows one way, from query to
 * grid, since the view's editing, inserting and deleting are off. openFor may be called again on
 * the same form, as it closes the query first.
 */
#include "console/U_ConsoleSolicitacaoCompraProdutosOrdensCompra.h"

#include <stdexcept>

#include "console/quantidades.h"
#include "console_sql/OrdensCompra_MainTable.h"
#include "grid/grid_view.h"
#include "ui/application.h"
#include "ui_U_ConsoleSolicitacaoCompraProdutosOrdensCompra.h"

// Assigned by the caller, not by the constructor. It does not own the form and turns null by
// itself when the form is destroyed.
QPointer<TF_ConsoleSolicitacaoCompraProdutosOrdensCompra> F_ConsoleSolicitacaoCompraProdutosOrdensCompra;

namespace {

struct Formato {
    const char* campo;
    const char* formato;
};
// MainTableAfterOpen looks up each name here on every open, so a column renamed in the statement
// must be renamed here as well. FRETE has no entry, so no format is set for it.
const Formato kFormatos[] = {
    {"QUANTIDADE", kFormatoQuantidade}, {"VALOR_UNITARIO", ",0.00"}, {"VALOR_IMPOSTOS", ",0.00"},
    {"VALOR_ACRESCIMO", ",0.00"},       {"VALOR_DESCONTO", ",0.00"}, {"VALOR_TOTAL", ",0.00"},
};

} // namespace

TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::TF_ConsoleSolicitacaoCompraProdutosOrdensCompra(
    QWidget* owner)
    : TF_Single_Form5(owner), MainTable(std::make_unique<dataaccess::Query>("Data_Base")),
      m_ui(std::make_unique<Ui::TF_ConsoleSolicitacaoCompraProdutosOrdensCompra>()) {
    setObjectName("F_ConsoleSolicitacaoCompraProdutosOrdensCompra");
    setWindowTitle(QString::fromUtf8("Ordens de Compra"));
    resize(1001, 560);

    MainTable->objectName = "MainTable";
    MainTable->setSqlText(OrdensCompra_MainTable);
    // Both parameters start as nulls of the type that openFor later binds with setAsFloat.
    MainTable->paramByName("CODIGO_EMPRESA").clear(dataaccess::DataType::Float);
    MainTable->paramByName("SEQUENCIAL_PRODUTO").clear(dataaccess::DataType::Float);
    // The hook calls a virtual method, and it fires only on an open, after construction, so an
    // override in a derived class is reached.
    MainTable->afterOpen = [this](dataaccess::Query& q) { MainTableAfterOpen(q); };

    // This must come before the grid is touched: cxGridPrincipal is a widget that setupUi creates
    // inside Panel_Body.
    m_ui->setupUi(Panel_Body);
    cxGridPrincipal = m_ui->cxGridPrincipal;
    cxGridPrincipalDBTV = cxGridPrincipal->createView<grid::TableView>("cxGridPrincipalDBTV");
    grid::TableView* v = cxGridPrincipalDBTV;

    // The last entry of each row is the address of the member that receives the created column.
    // Those pointers hold nothing usable before this call, so the alignment and footer code has to
    // follow it. The column UNIDADE_MEDIDA reads the field CODIGO_UNIDADE_MEDIDA.
    v->createColumns(
        {
            {"CODIGO_EMPRESA", "CODIGO_EMPRESA", "Empresa", 0, &cxGridPrincipalDBTVCODIGO_EMPRESA},
            {"DATA_EMISSAO", "DATA_EMISSAO", "Data", 0, &cxGridPrincipalDBTVDATA_EMISSAO},
            {"ANO_ORDEM_COMPRA", "ANO_ORDEM_COMPRA", "Ano", 0, &cxGridPrincipalDBTVANO_ORDEM_COMPRA},
            {"NUMERO_ORDEM_COMPRA", "NUMERO_ORDEM_COMPRA", "Ordem Compra", 0,
             &cxGridPrincipalDBTVNUMERO_ORDEM_COMPRA},
            {"CODIGO_PRODUTO", "CODIGO_PRODUTO", "Código", 0, &cxGridPrincipalDBTVCODIGO_PRODUTO},
            {"DESCRICAO_PRODUTO", "DESCRICAO_PRODUTO", "Produto", 0, &cxGridPrincipalDBTVDESCRICAO_PRODUTO},
            {"UNIDADE_MEDIDA", "CODIGO_UNIDADE_MEDIDA", "Unidade", 0, &cxGridPrincipalDBTVUNIDADE_MEDIDA},
            {"QUANTIDADE", "QUANTIDADE", "Quantidade Comprada", 0, &cxGridPrincipalDBTVQUANTIDADE},
            {"VALOR_UNITARIO", "VALOR_UNITARIO", "Unitário", 0, &cxGridPrincipalDBTVVALOR_UNITARIO},
            {"FRETE", "FRETE", "Frete", 0, &cxGridPrincipalDBTVFRETE},
            {"VALOR_IMPOSTOS", "VALOR_IMPOSTOS", "Impostos", 0, &cxGridPrincipalDBTVVALOR_IMPOSTOS},
            {"VALOR_ACRESCIMO", "VALOR_ACRESCIMO", "Acréscimos", 0, &cxGridPrincipalDBTVVALOR_ACRESCIMO},
            {"VALOR_DESCONTO", "VALOR_DESCONTO", "Descontos", 0, &cxGridPrincipalDBTVVALOR_DESCONTO},
            {"VALOR_TOTAL", "VALOR_TOTAL", "Valor Total", 0, &cxGridPrincipalDBTVVALOR_TOTAL},
        },
        QStringLiteral("cxGridPrincipalDBTV"));
    // These three headings are left-aligned on this screen.
    for (grid::GridColumn* col : {cxGridPrincipalDBTVVALOR_IMPOSTOS, cxGridPrincipalDBTVVALOR_ACRESCIMO,
                                  cxGridPrincipalDBTVVALOR_DESCONTO})
        col->headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;

    v->options.editing = false;
    v->options.deleting = false;
    v->options.inserting = false;
    v->options.groupByBox = false;
    // Every row repeats the material's pending quantity in its company: the footer counts that
    // figure once per company, not once per order.
    v->addFooterSummary(cxGridPrincipalDBTVQUANTIDADE, grid::SummaryKind::Sum, "#,##0.####").oncePerField =
        QStringLiteral("CODIGO_EMPRESA");
    // This sum has no oncePerField and takes in every row. With two orders of company 1 that both
    // repeat a pending 50 and one of company 2 with 30, the quantity footer reads 80, not 130,
    // while totals of 100, 200 and 300 add up to 600 here.
    v->addFooterSummary(cxGridPrincipalDBTVVALOR_TOTAL, grid::SummaryKind::Sum, "#,##0.00");
    v->setFooterVisible(true);
    // The view gets a plain pointer and the form stays the owner. The query is still closed at
    // this point.
    v->setQuery(MainTable.get());
}

// Defined here because the unique_ptr to the Ui class needs that class complete to delete it, and
// the header only declares it.
TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::~TF_ConsoleSolicitacaoCompraProdutosOrdensCompra() {}

void TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::openFor(double codigoEmpresa,
                                                              double sequencialProduto) {
    MainTable->close();
    MainTable->paramByName("CODIGO_EMPRESA").setAsFloat(codigoEmpresa);
    MainTable->paramByName("SEQUENCIAL_PRODUTO").setAsFloat(sequencialProduto);
    MainTable->open();
}

// Runs after every open, so a second openFor gets its formats again.
void TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::MainTableAfterOpen(dataaccess::Query& dataSet) {
    for (const Formato& f : kFormatos) dataSet.fieldByName(f.campo).displayFormat = f.formato;
}
