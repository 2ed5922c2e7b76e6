#pragma once
// Lookup dialog, variant 2: the engine of TF_PesquisaGlobal5 with the search button in the search
// panel, "Contendo" first in the operator list, the ROWID column shown and offered, no automatic
// confirmation after a search, and Enter on the grid confirming.

#include <QString>
#include <memory>

#include "dataaccess/query.h"
#include "search/pesquisa_comum.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QKeyEvent;
namespace grid {
class DataGrid;
}
namespace Ui {
class TF_PesquisaGlobal2;
}

class TF_PesquisaGlobal2 : public search::PesquisaDialog {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal2(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal2() override;

    // As TF_PesquisaGlobal5::Open, without an initial ordering.
    dataaccess::Value Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                           pgStyle Style);

    dataaccess::Query Query;

    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QPushButton* B_Pesquisa;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    grid::DataGrid* DBGrid1;

    virtual void DBGrid1DblClick(QObject* sender);
    virtual void DBGrid1KeyDown(QObject* sender, QKeyEvent* key);
    virtual void DBGrid1TitleClick(int column);
    virtual void B_PesquisaClick(QObject* sender);
    void FormShow(QObject* sender) override;

    bool wordSearch() const { return m_wordSearch; }

  protected:
    bool teclaEnter(QWidget* focado) override;
    void pesquisa(QObject* sender) override;

  private:
    std::unique_ptr<Ui::TF_PesquisaGlobal2> m_ui;
    bool m_wordSearch = false;
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
