#pragma once
// Lookup dialog, report variant: the engine of TF_PesquisaGlobal5 on the grid pack's table view,
// with an active/inactive filter when the statement has an active-flag column, and multiple
// selection through a SEL column shown as check boxes. The caller fills parametrosPesquisa before
// every Open; Open returns the chosen value(s) as text, or no list when cancelled or on any failure.

#include <QString>
#include <QStringList>
#include <memory>

#include "dataaccess/query.h"
#include "search/pesquisa_comum.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class QKeyEvent;
namespace grid {
class GridColumn;
class GridControl;
class TableView;
} // namespace grid
namespace Ui {
class TF_PesquisaGlobal5Report;
}

struct TParametrosPesquisa {
    QString Sql;
    dataaccess::Value ResultField = 1;
    dataaccess::Value DefaultField = 2;
    dataaccess::Value DefaultOperator = 3;
    QString nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public search::PesquisaDialog {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // The chosen value(s) as text, in the statement's row order; null when cancelled or failed.
    std::unique_ptr<QStringList> Open();

    dataaccess::Query Query;
    dataaccess::UpdateSQL UpdateSQL1; // no statements: ticks stay in memory

    QToolButton* B_Localiza;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    QWidget* pnlAtivo;
    QCheckBox* chkAtivos;
    QCheckBox* chkInativos;
    QFrame* pnlMultiplasSelecao;
    QToolButton* b_SelecionarTodos;
    QToolButton* b_DesmarcarTodos;
    QToolButton* b_InverterSelecao;
    grid::GridControl* cxGrid1;
    grid::TableView* cxGrid1DBTableView1;
    grid::GridColumn* grdColunSelecionado;
    grid::GridColumn* grdAtivo;
    std::vector<grid::GridColumn*> colunasDeDados; // cxGrid1DBTableView1Column2 .. Column10

    virtual void B_LocalizaClick(QObject* sender);
    virtual void chkAtivosClick(QObject* sender);
    virtual void chkInativosClick(QObject* sender);
    virtual void cxGrid1DBTableView1DblClick(QObject* sender);
    virtual void b_SelecionarTodosClick(QObject* sender);
    virtual void b_DesmarcarTodosClick(QObject* sender);
    virtual void b_InverterSelecaoClick(QObject* sender);
    void FormShow(QObject* sender) override;

    void resetaParametros() { parametrosPesquisa = TParametrosPesquisa(); }

  protected:
    bool teclaEnter(QWidget* focado) override;
    void pesquisa(QObject* sender) override;

  private:
    enum class Marca { Todos, Nenhum, Inverte };
    void marca(Marca m);
    std::vector<std::string> comando() const;
    int campoSel() const;
    std::unique_ptr<QStringList> abre();
    void mostraColunas();
    void ajustaLarguras();
    std::unique_ptr<QStringList> escolhidos();

    std::unique_ptr<Ui::TF_PesquisaGlobal5Report> m_ui;
    bool m_wordSearch = false;
    bool m_multipla = false;
    QString m_campoAtivo;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
