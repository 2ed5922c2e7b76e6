#pragma once
// The purchase-requisition products console: per product of a warehouse, stock, sales, coverage
// and a recommended purchase quantity; the buyer ticks and edits rows and generates requisitions.

#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "console/recomendacao.h"
#include "dataaccess/query.h"
#include "forms/C_Form5.h"
#include "grid/sheet.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class TNumEdit;
namespace grid {
class GridControl;
class BandedTableView;
class GridColumn;
class ImageList;
struct CustomDrawCell;
struct CellHint;
} // namespace grid
namespace Ui {
class TF_ConsoleSolicitacaoCompraProdutosBody;
}

class TF_ConsoleSolicitacaoCompraProdutos : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit TF_ConsoleSolicitacaoCompraProdutos(QWidget* owner = nullptr);
    ~TF_ConsoleSolicitacaoCompraProdutos() override;

    // --- controls ---
    QToolButton* btnLocaliza;
    QToolButton* btnSugerir;
    QFrame* pnlTop;
    QLabel* Label1;
    TNumEdit* edtAlmoxarifado;
    QToolButton* B_Almoxarifado;
    QLabel* txtAlmoxarifado;
    QLabel* lblListaPendente; // the warehouse of the list, when another one was typed and not searched
    QFrame* Panel1;
    QCheckBox* chkEstoqueMinimo;
    QLabel* Label2;
    QComboBox* cmbAgrupamento;
    QLabel* Label3;
    TNumEdit* edtMeses;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* edtLocalizar;
    QPushButton* btnGeraSolicitacoes;
    grid::GridControl* cxGrid1;
    grid::BandedTableView* grdPrincipal;
    QFrame* Panel2;
    QToolButton* b_SelecionarTodos;
    QToolButton* b_DesmarcarTodos;
    QToolButton* b_InverterSelecao;
    QToolButton* b_Expandir;
    QToolButton* b_Retrair;
    QToolButton* btnExportaExcel;
    QToolButton* b_PreencherMarcados;
    QLabel* lblStatus;
    grid::ImageList* cxImageList1;

    // Columns of the banded view, by the names the screen gives them.
    grid::GridColumn* grdPrincipalColumnSELECIONADO;
    grid::GridColumn* grdPrincipalFamilia;
    grid::GridColumn* grdPrincipalGrupo;
    grid::GridColumn* grdPrincipalLinha;
    grid::GridColumn* grdPrincipalColumn11;
    grid::GridColumn* grdPrincipalColumn12;
    grid::GridColumn* grdPrincipalColumnSUGESTAOLIQUIDA;
    grid::GridColumn* grdPrincipalColumnQUANTIDADE;
    grid::GridColumn* grdPrincipalColumnPREVISAOENTREGA;
    grid::GridColumn* grdPrincipalColumnOBS;
    grid::GridColumn* grdPrincipalColumn22;

    // --- data ---
    // The buyer's workflow without widgets; the form shows its list and calls its rules.
    std::unique_ptr<console::Recomendacao> recomendacao;
    dataaccess::Query* Q_Principal; // the recommendation's list

    // --- handlers ---
    void FormShow(QObject* sender) override;
    // Keeps the buyer's layout of the grid (widths, order, hidden columns) for the next time.
    void FormDestroy(QObject* sender) override;
    virtual void edtAlmoxarifadoExit(QObject* sender);
    virtual void edtAlmoxarifadoKeyDown(QObject* sender, int key);
    virtual void B_AlmoxarifadoClick(QObject* sender);
    virtual void edtMesesExit(QObject* sender);
    virtual void chkEstoqueMinimoClick(QObject* sender);
    virtual void cmbAgrupamentoPropertiesCloseUp(QObject* sender);
    virtual void btnLocalizaClick(QObject* sender);
    virtual void b_SelecionarTodosClick(QObject* sender);
    virtual void b_DesmarcarTodosClick(QObject* sender);
    virtual void b_InverterSelecaoClick(QObject* sender);
    virtual void b_ExpandirClick(QObject* sender);
    virtual void b_RetrairClick(QObject* sender);
    virtual void btnExportaExcelClick(QObject* sender);
    virtual void grdPrincipalCustomDrawCell(grid::CustomDrawCell& cell);
    virtual void grdPrincipalColumn11GetCellHint(int record, const dataaccess::Value& value,
                                                 grid::CellHint& hint);
    virtual void grdPrincipalColumn12GetCellHint(int record, const dataaccess::Value& value,
                                                 grid::CellHint& hint);
    virtual void grdPrincipalColumn22GetCellHint(int record, const dataaccess::Value& value,
                                                 grid::CellHint& hint);
    virtual void grdPrincipalColumnOBSGetDisplayText(int record, QString& text);
    virtual void grdPrincipalColumn11PropertiesButtonClick(QObject* sender);
    virtual void grdPrincipalColumn12PropertiesButtonClick(QObject* sender);
    virtual void btnGeraSolicitacoesClick(QObject* sender);
    // Ticks every row shown whose net suggestion is above 0 and puts it into "Quantidade"; run
    // again before the next search, it undoes what it changed.
    virtual void btnSugerirClick(QObject* sender);
    virtual void edtLocalizarChange(QObject* sender);
    virtual void b_PreencherMarcadosClick(QObject* sender);
    virtual void grdPrincipalColumnSUGESTAOLIQUIDAGetCellHint(int record, const dataaccess::Value& value,
                                                              grid::CellHint& hint);
    virtual void Q_PrincipalAfterOpen(dataaccess::Query& dataSet);

    // Sets the delivery date and/or the note of every ticked row shown (null leaves it as it is).
    void preencheMarcados(const std::optional<dataaccess::DateTime>& previsao,
                          const std::optional<QString>& observacao);
    // Rows ticked, or rows whose quantity, date or note the buyer changed since the search.
    bool existemAlteracoes() const;
    void atualizaStatus();

    // Grouping by family and group, or by product line, with every group expanded.
    void AplicaAgrupamento();
    // The export of the grid to a named file (".xlsx" or ".xls"), with the sheet of parameters.
    void exportaPara(const QString& arquivo);
    // The sheet "Parâmetros" of the export: company, warehouse, months, filter, grouping, user, when.
    grid::xl::Sheet parametrosDoExporte();
    // What the fields ask for now.
    console::Pedido pedidoDigitado() const;
    console::Agrupamento agrupamento() const;

    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static QSettings& configuracoes();
    QString chaveDoLayout() const;
    void montaGrade();
    void montaColunas(grid::BandedTableView* v);
    void montaEditores();
    void ligaEventos(grid::BandedTableView* v);
    void percorreSelecao(int modo);
    void montaAssistentes();
    bool linhaVisivel(int record) const;
    console::Visiveis visiveis() const;
    const QString& chaveDeBusca(int record) const;
    QString m_busca;                       // normalised text of the find field
    mutable std::vector<QString> m_chaves; // normalised code and description per record
    mutable bool m_chavesValidas = false;
    QString m_nomeAlmoxarifadoDaLista; // the name of the warehouse the list on screen was searched for
    bool m_listaDeAgrupamentoFechada = false;
    bool m_devolvendoFoco = false;
    bool m_iniciado = false;
    std::unique_ptr<Ui::TF_ConsoleSolicitacaoCompraProdutosBody> m_ui;
};
