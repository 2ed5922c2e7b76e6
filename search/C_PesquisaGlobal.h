#pragma once
// Lookup dialog, variant 1: the caller writes its complete statement into Query and sets
// ResultField and WordSearch. With WordSearch the statement compares a column with the text
// parameter :WordSearch, which the search panel fills ("%text%", "text%" or "%text"). A title click
// re-sorts by rewriting the statement, ascending and descending in turn. GetResults reads the
// columns of the row confirmed last.

#include <QString>
#include <memory>
#include <vector>

#include "dataaccess/query.h"
#include "search/pesquisa_comum.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
namespace grid {
class DataGrid;
}
namespace Ui {
class TF_PesquisaGlobal;
}

class TF_PesquisaGlobal : public search::PesquisaDialog {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal() override;

    dataaccess::Query Query;
    int ResultField = 1;
    bool WordSearch = false;

    // Shows the dialog modally; on OK returns column ResultField of the current row and keeps
    // every column of that row for GetResults; otherwise returns null.
    dataaccess::Value Open();
    // Column index (1-based) of the row confirmed by the last successful Open.
    dataaccess::Value GetResults(int index) const;

    QLabel* Label1;
    QPushButton* B_Pesquisa;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    grid::DataGrid* DBGrid1;

    virtual void B_PesquisaClick(QObject* sender);
    virtual void DBGrid1DblClick(QObject* sender);
    virtual void DBGrid1TitleClick(int column);
    void FormShow(QObject* sender) override;

    // Re-sorts the query of a data grid by one of its columns by rewriting the statement text;
    // does nothing for a grid without a query.
    static void Ordena(grid::DataGrid* grade, int column);

  protected:
    bool teclaEnter(QWidget* focado) override;
    void pesquisa(QObject* sender) override;

  private:
    void ligaParametro();
    std::unique_ptr<Ui::TF_PesquisaGlobal> m_ui;
    std::vector<dataaccess::Value> m_resultados;
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
