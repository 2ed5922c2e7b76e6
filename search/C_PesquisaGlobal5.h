#pragma once
// The generic lookup dialog: lists the rows of any SELECT, narrows them by one column, an operator
// and a typed value, orders them by a title click, and returns one column of the chosen row.
//
// The caller's statement becomes an inline view between marker lines:
//     SELECT * FROM (
//     <caller's statement>
//     )
//     /* Clausula WHERE */
//     WHERE ...                 (after a search)
//     /* Clausula ORDER BY */
//     ORDER BY "..."            (when ordered)

#include <QString>
#include <memory>

#include "dataaccess/query.h"
#include "search/pesquisa_comum.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class QKeyEvent;
namespace grid {
class DataGrid;
}
namespace Ui {
class TF_PesquisaGlobal5;
}

class TF_PesquisaGlobal5 : public search::PesquisaDialog {
    Q_OBJECT
  public:
    explicit TF_PesquisaGlobal5(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal5() override;

    // Shows the dialog modally over SQL (a complete SELECT without a trailing semicolon). Returns
    // column ResultField (1-based over every result column) of the confirmed row, or null on a
    // cancel or an empty list. An error opening SQL raises and shows nothing.
    dataaccess::Value Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                           pgStyle Style, const QString& OrderField);

    // The comparison of the filter line for an operator item and a typed value.

    dataaccess::Query Query;

    QToolButton* B_Localiza;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QRadioButton* RadioMaiuscula;
    QRadioButton* RadioMinuscula;
    QRadioButton* RadioIdentico;
    grid::DataGrid* DBGrid1;

    virtual void DBGrid1DblClick(QObject* sender);
    virtual void DBGrid1TitleClick(int column);
    virtual void B_LocalizaClick(QObject* sender);
    virtual void QueryAfterOpen(dataaccess::Query& dataSet);
    void FormShow(QObject* sender) override;

    bool wordSearch() const { return m_wordSearch; }

  protected:
    bool teclaEnter(QWidget* focado) override;
    void pesquisa(QObject* sender) override;

  private:
    std::unique_ptr<Ui::TF_PesquisaGlobal5> m_ui;
    bool m_wordSearch = false;
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
