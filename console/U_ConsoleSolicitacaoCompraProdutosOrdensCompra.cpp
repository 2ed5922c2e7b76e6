#include "console/U_ConsoleSolicitacaoCompraProdutosOrdensCompra.h"

#include <stdexcept>

#include "console_sql/OrdensCompra_MainTable.h"
#include "grid/grid_view.h"
#include "ui/application.h"
#include "ui_U_ConsoleSolicitacaoCompraProdutosOrdensCompra.h"

QPointer<TF_ConsoleSolicitacaoCompraProdutosOrdensCompra> F_ConsoleSolicitacaoCompraProdutosOrdensCompra;

namespace {

struct Formato {
    const char* campo;
    const char* formato;
};
const Formato kFormatos[] = {
    {"QUANTIDADE", ",0"},         {"VALOR_UNITARIO", ",0.00"}, {"VALOR_IMPOSTOS", ",0.00"},
    {"VALOR_ACRESCIMO", ",0.00"}, {"VALOR_DESCONTO", ",0.00"}, {"VALOR_TOTAL", ",0.00"},
};

} // namespace

TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::TF_ConsoleSolicitacaoCompraProdutosOrdensCompra(
    QWidget* owner)
    : TF_Single_Form5(owner), MainTable(std::make_unique<dataaccess::Query>("Data_Base")),
      m_ui(new Ui::TF_ConsoleSolicitacaoCompraProdutosOrdensCompra) {
    setObjectName("F_ConsoleSolicitacaoCompraProdutosOrdensCompra");
    setWindowTitle(QString::fromUtf8("Ordens de Compra"));
    resize(1001, 560);

    MainTable->objectName = "MainTable";
    MainTable->setSqlText(OrdensCompra_MainTable);
    MainTable->paramByName("CODIGO_EMPRESA").clear(dataaccess::DataType::Float);
    MainTable->paramByName("SEQUENCIAL_PRODUTO").clear(dataaccess::DataType::Float);
    MainTable->afterOpen = [this](dataaccess::Query& q) { MainTableAfterOpen(q); };

    m_ui->setupUi(Panel_Body);
    cxGridPrincipal = m_ui->cxGridPrincipal;
    cxGridPrincipalDBTV = cxGridPrincipal->createView<grid::TableView>("cxGridPrincipalDBTV");
    grid::TableView* v = cxGridPrincipalDBTV;

    struct Coluna {
        grid::GridColumn** membro;
        const char* nome;
        const char* titulo;
        const char* campo;
        bool tituloCentrado;
    };
    const Coluna colunas[] = {
        {&cxGridPrincipalDBTVCODIGO_EMPRESA, "CODIGO_EMPRESA", "Empresa", "CODIGO_EMPRESA", true},
        {&cxGridPrincipalDBTVDATA_EMISSAO, "DATA_EMISSAO", "Data", "DATA_EMISSAO", true},
        {&cxGridPrincipalDBTVANO_ORDEM_COMPRA, "ANO_ORDEM_COMPRA", "Ano", "ANO_ORDEM_COMPRA", true},
        {&cxGridPrincipalDBTVNUMERO_ORDEM_COMPRA, "NUMERO_ORDEM_COMPRA", "Ordem Compra",
         "NUMERO_ORDEM_COMPRA", true},
        {&cxGridPrincipalDBTVCODIGO_PRODUTO, "CODIGO_PRODUTO", "Código", "CODIGO_PRODUTO", true},
        {&cxGridPrincipalDBTVDESCRICAO_PRODUTO, "DESCRICAO_PRODUTO", "Produto", "DESCRICAO_PRODUTO", true},
        {&cxGridPrincipalDBTVUNIDADE_MEDIDA, "UNIDADE_MEDIDA", "Unidade", "CODIGO_UNIDADE_MEDIDA", true},
        {&cxGridPrincipalDBTVQUANTIDADE, "QUANTIDADE", "Quantidade Comprada", "QUANTIDADE", true},
        {&cxGridPrincipalDBTVVALOR_UNITARIO, "VALOR_UNITARIO", "Unitário", "VALOR_UNITARIO", true},
        {&cxGridPrincipalDBTVFRETE, "FRETE", "Frete", "FRETE", true},
        {&cxGridPrincipalDBTVVALOR_IMPOSTOS, "VALOR_IMPOSTOS", "Impostos", "VALOR_IMPOSTOS", false},
        {&cxGridPrincipalDBTVVALOR_ACRESCIMO, "VALOR_ACRESCIMO", "Acréscimos", "VALOR_ACRESCIMO", false},
        {&cxGridPrincipalDBTVVALOR_DESCONTO, "VALOR_DESCONTO", "Descontos", "VALOR_DESCONTO", false},
        {&cxGridPrincipalDBTVVALOR_TOTAL, "VALOR_TOTAL", "Valor Total", "VALOR_TOTAL", true},
    };
    for (const Coluna& c : colunas) {
        grid::GridColumn* col =
            v->createColumn(QStringLiteral("cxGridPrincipalDBTV") + QString::fromUtf8(c.nome),
                            QString::fromUtf8(c.campo), QString::fromUtf8(c.titulo));
        col->headerAlignment =
            c.tituloCentrado ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter);
        col->readOnly = true;
        *c.membro = col;
    }

    v->options.editing = false;
    v->options.deleting = false;
    v->options.inserting = false;
    v->options.groupByBox = false;
    v->addFooterSummary(cxGridPrincipalDBTVQUANTIDADE, grid::SummaryKind::Sum, "#,##0");
    v->addFooterSummary(cxGridPrincipalDBTVVALOR_TOTAL, grid::SummaryKind::Sum, "#,##0.00");
    v->setFooterVisible(true);
    v->setQuery(MainTable.get());
}

TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::~TF_ConsoleSolicitacaoCompraProdutosOrdensCompra() {
    delete m_ui;
}

void TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::openFor(double codigoEmpresa,
                                                              double sequencialProduto) {
    MainTable->close();
    MainTable->paramByName("CODIGO_EMPRESA").setAsFloat(codigoEmpresa);
    MainTable->paramByName("SEQUENCIAL_PRODUTO").setAsFloat(sequencialProduto);
    MainTable->open();
}

void TF_ConsoleSolicitacaoCompraProdutosOrdensCompra::MainTableAfterOpen(dataaccess::Query& dataSet) {
    for (const Formato& f : kFormatos)
        dataSet.fieldByName(f.campo).displayFormat = f.formato;
}
