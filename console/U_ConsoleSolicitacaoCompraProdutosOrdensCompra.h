#pragma once
// The purchase-order items of one product that still have a quantity to receive, opened from the
// "Comprado" cell of the console. Read-only.
//
// The console's use:
//     auto* f = forms::create<TF_ConsoleSolicitacaoCompraProdutosOrdensCompra>(console);
//     F_ConsoleSolicitacaoCompraProdutosOrdensCompra = f;
//     f->openFor(codigoEmpresa, sequencialProduto);
//     f->exec();
//     ui::Application::instance().release(f);

#include <QPointer>
#include <memory>

#include "dataaccess/query.h"
#include "forms/C_Form5.h"

namespace grid {
class GridControl;
class TableView;
class GridColumn;
} // namespace grid
namespace Ui {
class TF_ConsoleSolicitacaoCompraProdutosOrdensCompra;
}

class TF_ConsoleSolicitacaoCompraProdutosOrdensCompra : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit TF_ConsoleSolicitacaoCompraProdutosOrdensCompra(QWidget* owner = nullptr);
    ~TF_ConsoleSolicitacaoCompraProdutosOrdensCompra() override;

    grid::GridControl* cxGridPrincipal;
    grid::TableView* cxGridPrincipalDBTV;
    grid::GridColumn* cxGridPrincipalDBTVCODIGO_EMPRESA;
    grid::GridColumn* cxGridPrincipalDBTVDATA_EMISSAO;
    grid::GridColumn* cxGridPrincipalDBTVANO_ORDEM_COMPRA;
    grid::GridColumn* cxGridPrincipalDBTVNUMERO_ORDEM_COMPRA;
    grid::GridColumn* cxGridPrincipalDBTVCODIGO_PRODUTO;
    grid::GridColumn* cxGridPrincipalDBTVDESCRICAO_PRODUTO;
    grid::GridColumn* cxGridPrincipalDBTVUNIDADE_MEDIDA;
    grid::GridColumn* cxGridPrincipalDBTVQUANTIDADE;
    grid::GridColumn* cxGridPrincipalDBTVVALOR_UNITARIO;
    grid::GridColumn* cxGridPrincipalDBTVFRETE;
    grid::GridColumn* cxGridPrincipalDBTVVALOR_IMPOSTOS;
    grid::GridColumn* cxGridPrincipalDBTVVALOR_ACRESCIMO;
    grid::GridColumn* cxGridPrincipalDBTVVALOR_DESCONTO;
    grid::GridColumn* cxGridPrincipalDBTVVALOR_TOTAL;

    std::unique_ptr<dataaccess::Query> MainTable;

    virtual void MainTableAfterOpen(dataaccess::Query& dataSet);

    // Closes MainTable, binds the company (0: every company) and the product, and opens it again.
    void openFor(double codigoEmpresa, double sequencialProduto);

  private:
    std::unique_ptr<Ui::TF_ConsoleSolicitacaoCompraProdutosOrdensCompra> m_ui;
};

// The purchase-order view being shown, from its creation until its release.
extern QPointer<TF_ConsoleSolicitacaoCompraProdutosOrdensCompra>
    F_ConsoleSolicitacaoCompraProdutosOrdensCompra;
