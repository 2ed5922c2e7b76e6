#pragma once
// What the four lookup dialogs share: the search style, the statement's marker lines and how the
// filter and ordering lines are written into them, and the dialog frame (OK/Cancel, the context
// menu with F3, Enter and Esc, and the key routing that decides whether Enter searches or confirms).
//
// The typed value never becomes statement text: the filter line refers to the bound text
// parameter :VALOR, and the case conversion of the value is done by the database itself, with
// the same function that converts the column, so that accented letters match.

#include <QDialog>
#include <QString>
#include <QStyle>
#include <string>
#include <vector>

#include "dataaccess/query.h"

class QAction;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
namespace grid {
class DataGrid;
}

enum pgStyle { pgSingle, pgWordSearch };

namespace search {

inline constexpr const char* MarcaWhere = "/* Clausula WHERE */";
inline constexpr const char* MarcaOrderBy = "/* Clausula ORDER BY */";
inline constexpr const char* ParametroValor = "VALOR";

// A result column's name as an SQL identifier: between double quotes, inner quotes doubled.
QString nomeEntreAspas(const QString& nome);

enum class Caixa { Maiuscula, Minuscula, Identico };

// A comparison of the filter line: the SQL operator and the text bound as :VALOR.
struct Comparacao {
    QString operador; // "LIKE", "=", "<", ...
    QString valor;    // with the LIKE wild cards of the operator item around it
    bool operator==(const Comparacao&) const = default;
};

// The comparison for an operator item ("Iniciado", "Finalizado", "Contendo", "=", ...) and a
// value. Wild cards typed by the user keep their meaning.
Comparacao predicado(const QString& item, const QString& valor);

// "WHERE <column> <operator> <value>", the column and the bound value both under the case
// function of the mode.
QString linhaFiltro(const QString& coluna, Caixa caixa, const Comparacao& c);

// 1-based number of the last line that contains text; 0 when none does.
int ultimaLinhaCom(const std::vector<std::string>& linhas, const char* texto);

// Replaces what lies between the WHERE marker and the ORDER BY marker with the given lines.
std::vector<std::string> comFiltro(std::vector<std::string> linhas, const std::vector<std::string>& filtro);
// Replaces the ORDER BY marker and everything after it with the marker and "ORDER BY <column>".
std::vector<std::string> comOrdem(std::vector<std::string> linhas, const QString& coluna);

// The caller's statement as lines of its own.
std::vector<std::string> linhasDe(const QString& sql);

// The frame of every lookup dialog.
class PesquisaDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PesquisaDialog(QWidget* owner);
    ~PesquisaDialog() override;

    // The frame's widgets, published by every variant under their form names.
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QWidget* ToolBar2 = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Tabela = nullptr;
    QFrame* Panel1 = nullptr;
    QLineEdit* Word_Search = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;   // the search box's menu, in the filtering variants
    QAction* Localizar1 = nullptr; // its one entry
    QAction* Pesquisar1 = nullptr; // F3
    QAction* OK1 = nullptr;        // Enter outside the search controls
    QAction* Cancela1 = nullptr;   // Esc

    virtual void B_OKClick(QObject* sender);
    virtual void B_CancelaClick(QObject* sender);
    virtual void OK1Click(QObject* sender);
    virtual void Cancela1Click(QObject* sender);
    virtual void Pesquisar1Click(QObject* sender);
    virtual void FormShow(QObject* sender);

    // Handlers the filtering variants answer to, written once here.
    virtual Comparacao Predicado(const QString& operador, const QString& valor) const;
    // Searches and puts the focus on the results.
    virtual void Localizar1Click(QObject* sender);
    // Enter in the search text searches.
    virtual void Word_SearchKeyDown(QObject* sender, QKeyEvent* key);
    // The search button is enabled while there is text to search for.
    virtual void Word_SearchChange(QObject* sender);

  protected:
    // Publishes the frame's widgets of a variant's Designer form.
    template <class Form> void publicaMoldura(const Form& form) {
        Panel_ToolBar = form.Panel_ToolBar;
        Bevel_Panel = form.Bevel_Panel;
        Panel_TopToolBar = form.Panel_TopToolBar;
        ToolBar2 = form.ToolBar2;
        B_OK = form.B_OK;
        B_Cancela = form.B_Cancela;
        B_Tabela = form.B_Tabela;
        Panel1 = form.Panel1;
        Word_Search = form.Word_Search;
    }
    // Builds the menu and connects the common buttons; call once the frame is published. The grid
    // takes the focus after a search; the search button follows the search text when given.
    void montaMoldura(const QString& textoPesquisar, QWidget* grade, QWidget* botaoPesquisa = nullptr);
    // The filtering variants' search-box menu ("Localizar", Enter), with Localizar1 connected.
    void montaMenuLocalizar();
    // Orders the query by the result column clicked, keeping the filter.
    void ordenaPor(dataaccess::Query& q, int column);
    // Enter on a focused control: true when the dialog took the key. The default sends it to OK1.
    virtual bool teclaEnter(QWidget* focado);
    // The search command behind F3.
    virtual void pesquisa(QObject* sender) = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QWidget* m_grade = nullptr;
    QWidget* m_botaoPesquisa = nullptr;
};

// The search controls of the dialogs that filter by one column.
struct CamposPesquisa {
    QComboBox* coluna = nullptr;
    QComboBox* operador = nullptr;
    QLineEdit* texto = nullptr;
    QRadioButton* maiuscula = nullptr;
    QRadioButton* minuscula = nullptr;
};

Caixa caixaDe(const CamposPesquisa& c);
// Rewrites the statement of q with the filter of the controls (and extra lines after it) and binds
// the typed value; q is left closed.
void aplicaFiltro(dataaccess::Query& q, const CamposPesquisa& c, const std::vector<std::string>& extra = {});
// The field names of an open query.
QStringList nomesDosCampos(const dataaccess::Query& q);

// Shows query in grade and keeps the highlighted row on the query's current record.
void acompanhaRegistro(grid::DataGrid* grade, dataaccess::Query* query);

// Styles the toolbar buttons (glyph from the platform style) of a dialog.
void estiloBotao(QToolButton* b, QStyle::StandardPixmap pixmap);

} // namespace search
