#pragma once
// The open purchase requisitions of one product, opened from the "Solicitado" cell of the console.
// Requisitions made by the console may be changed (quantity, expected delivery, note) or deleted
// here; each change is stored at once, one row at a time. Requisitions of other origins are shown
// but refused.
//
// The console's use:
//     auto* f = forms::create<TF_ConsoleSolicitacaoCompraProdutosSolicitacao>(console);
//     F_ConsoleSolicitacaoCompraProdutosSolicitacao = f;
//     f->openFor(codigoEmpresa, sequencialProduto);
//     f->exec();
//     double restante = f->quantidadeTotal();  // the new "Solicitado" of the product
//     ui::Application::instance().release(f);

#include <QColor>
#include <QPointer>
#include <memory>
#include <set>
#include <utility>

#include "dataaccess/query.h"
#include "forms/C_Form5.h"

namespace grid {
class GridControl;
class TableView;
class GridColumn;
} // namespace grid
namespace Ui {
class TF_ConsoleSolicitacaoCompraProdutosSolicitacao;
}

// The colours the console's screens give to the columns the user may type in.
struct ConsoleEditableStyle {
    QColor content{0xFF, 0xF5, 0x9D};
    QColor header{0xFD, 0xD8, 0x35};
};

class TF_ConsoleSolicitacaoCompraProdutosSolicitacao : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit TF_ConsoleSolicitacaoCompraProdutosSolicitacao(QWidget* owner = nullptr);
    ~TF_ConsoleSolicitacaoCompraProdutosSolicitacao() override;

    QToolButton* B_Excluir;
    grid::GridControl* cxGridPrincipal;
    grid::TableView* cxGridPrincipalDBTV;
    grid::GridColumn* cxGridPrincipalDBTVCODIGO_EMPRESA;
    grid::GridColumn* cxGridPrincipalDBTVDESCRICAO_ORIGIEM;
    grid::GridColumn* cxGridPrincipalDBTVDATA;
    grid::GridColumn* cxGridPrincipalDBTVID_SOLICITACAO_COMPRA;
    grid::GridColumn* cxGridPrincipalDBTVANO_SOLICITACAO;
    grid::GridColumn* cxGridPrincipalDBTVNUMERO_SOLICITACAO;
    grid::GridColumn* cxGridPrincipalDBTVNOME_SOLICITANTE;
    grid::GridColumn* cxGridPrincipalDBTVCODIGO_PRODUTO;
    grid::GridColumn* cxGridPrincipalDBTVDESCRICAO_PRODUTO;
    grid::GridColumn* cxGridPrincipalDBTVUNIDADE_MEDIDA;
    grid::GridColumn* cxGridPrincipalDBTVQUANTIDADE;
    grid::GridColumn* cxGridPrincipalDBTVPREVISAO_ENTREGA;
    grid::GridColumn* cxGridPrincipalDBTVOBSERVACAO;

    // Cached updates; every posted change is applied at once through UPD_MainTable.
    std::unique_ptr<dataaccess::Query> MainTable;
    dataaccess::UpdateSQL UPD_MainTable;
    ConsoleEditableStyle Main_StyleRepository;

    void B_SairClick(QObject* sender) override;
    void gridError(grid::TableView* view, std::exception_ptr error) override;
    virtual void B_ExcluirClick(QObject* sender);
    virtual void MainTableAfterOpen(dataaccess::Query& dataSet);
    virtual void MainTableBeforePost(dataaccess::Query& dataSet);
    virtual void MainTableAfterPost(dataaccess::Query& dataSet);

    // Closes MainTable, binds the company (0: every company) and the product, and opens it again.
    void openFor(double codigoEmpresa, double sequencialProduto);
    // The sum of QUANTIDADE over MainTable, walked from the first row. Walking posts an edit still
    // pending (through the origin check), as leaving the row would.
    double quantidadeTotal();

    // Requisitions whose delete the server refused (year, number): shown marked.
    using Chave = std::pair<double, double>;
    std::set<Chave> m_naoExcluidas;

  private:
    static Chave chaveDe(const dataaccess::Query& q, int record);
    bool m_refused = false; // the origin check refused a post
    std::unique_ptr<Ui::TF_ConsoleSolicitacaoCompraProdutosSolicitacao> m_ui;
};

// The requisition view being shown, from its creation until its release.
extern QPointer<TF_ConsoleSolicitacaoCompraProdutosSolicitacao> F_ConsoleSolicitacaoCompraProdutosSolicitacao;
