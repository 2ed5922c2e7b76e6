/*
 * Rewrites a lookup statement by its marker lines, shows the result in a grid and runs the dialog
 * frame around it. A search goes through aplicaFiltro, which turns the controls into a predicate,
 * puts it at the WHERE marker, leaves the query closed and binds the value; the caller then opens
 * it. A click on a column goes through ordenaPor, which swaps the ordering lines and reopens the
 * query itself. Both start from the query's present SQL, so the markers must survive each rewrite.
 * A derived dialog publishes its widgets first, then calls montaMoldura, whose application-wide
 * event filter sends Enter to teclaEnter.
 */
#include "search/pesquisa_comum.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

#include "grid/data_grid.h"
#include "ui/guard.h"
#include "ui/wait_cursor.h"

namespace search {

// A column named a"b becomes "a""b". Standard SQL matches quoted identifiers case-sensitively, so
// the name must be spelled as the database reports it.
QString nomeEntreAspas(const QString& nome) {
    QString n = nome;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// With the value ana, "Contendo" binds %ana%, "Iniciado" ana% and "Finalizado" %ana. The other
// accepted items are themselves the SQL operator and bind the value untouched.
Comparacao predicado(const QString& item, const QString& valor) {
    if (item == QStringLiteral("Contendo"))
        return {QStringLiteral("LIKE"), QLatin1Char('%') + valor + QLatin1Char('%')};
    if (item == QStringLiteral("Iniciado")) return {QStringLiteral("LIKE"), valor + QLatin1Char('%')};
    if (item == QStringLiteral("Finalizado")) return {QStringLiteral("LIKE"), QLatin1Char('%') + valor};
    static const QStringList operadores{"=", "<", "<=", ">", ">=", "<>"};
    // Only the list's own items become statement text; anything else is refused.
    if (!operadores.contains(item))
        throw dataaccess::DatabaseError("Operador de pesquisa inválido: " + item.toStdString());
    return {item, valor};
}

// For the column Nome, upper case and LIKE, the line is WHERE UPPER("Nome") LIKE UPPER(:VALOR).
// With Identico neither side is wrapped.
QString linhaFiltro(const QString& coluna, Caixa caixa, const Comparacao& c) {
    const QString param = QLatin1Char(':') + QLatin1String(ParametroValor);
    QString col = nomeEntreAspas(coluna);
    QString val = param;
    if (caixa == Caixa::Maiuscula) {
        col = "UPPER(" + col + ")";
        val = "UPPER(" + val + ")";
    } else if (caixa == Caixa::Minuscula) {
        col = "LOWER(" + col + ")";
        val = "LOWER(" + val + ")";
    }
    return "WHERE " + col + " " + c.operador + " " + val;
}

// Scans from the end, so an earlier marker, for instance inside a subquery, is passed over. The
// match is by substring: a line counts as the marker line even when it holds other text.
int ultimaLinhaCom(const std::vector<std::string>& linhas, const char* texto) {
    for (int i = static_cast<int>(linhas.size()); i >= 1; --i)
        if (linhas[i - 1].find(texto) != std::string::npos) return i;
    return 0;
}

std::vector<std::string> comFiltro(std::vector<std::string> linhas, const std::vector<std::string>& filtro) {
    int w = ultimaLinhaCom(linhas, MarcaWhere);
    const int o = ultimaLinhaCom(linhas, MarcaOrderBy);
    if (w > 0 && o > w) {
        linhas.erase(linhas.begin() + (w - 1), linhas.begin() + (o - 1));
    } else if (w == 0) {
        // No WHERE marker: the filter goes right before the ordering, or at the end.
        w = o > 0 ? o : static_cast<int>(linhas.size()) + 1;
    } else {
        linhas.erase(linhas.begin() + (w - 1));
    }
    // The marker is written back ahead of the filter so that the next search finds the same place
    // again.
    std::vector<std::string> novas{MarcaWhere};
    novas.insert(novas.end(), filtro.begin(), filtro.end());
    linhas.insert(linhas.begin() + (w - 1), novas.begin(), novas.end());
    return linhas;
}

std::vector<std::string> comOrdem(std::vector<std::string> linhas, const QString& coluna) {
    const int o = ultimaLinhaCom(linhas, MarcaOrderBy);
    // Cuts from the marker to the end, so anything the statement must keep has to stand before it.
    // Without a marker nothing is cut and the ordering is appended.
    if (o > 0) linhas.erase(linhas.begin() + (o - 1), linhas.end());
    linhas.emplace_back(MarcaOrderBy);
    linhas.push_back(("ORDER BY " + nomeEntreAspas(coluna)).toStdString());
    return linhas;
}

// "SELECT 1\r\n" gives the single line "SELECT 1". Trailing empty lines are dropped, but one line
// always remains, so empty text gives one empty line.
std::vector<std::string> linhasDe(const QString& sql) {
    std::vector<std::string> out;
    for (const QString& l : sql.split(QLatin1Char('\n'))) {
        QString s = l;
        if (s.endsWith(QLatin1Char('\r'))) s.chop(1);
        out.push_back(s.toStdString());
    }
    while (out.size() > 1 && out.back().empty()) out.pop_back();
    return out;
}

namespace {

// Keeps the grid's highlighted row on the query's current record (the query moves by code too).
class SeguidorDeRegistro : public QObject, private dataaccess::DatasetObserver {
  public:
    SeguidorDeRegistro(grid::DataGrid* grade, dataaccess::Query* query)
        : QObject(grade), m_grade(grade), m_query(query) {
        m_query->addObserver(this);
        // Keyboard moves in the grid move the query as well.
        connect(grade->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& i) {
                    // The row comparison stops the echo: when the query moved first, the grid
                    // already stands on recNo and no second move is made.
                    if (m_query && m_query->active() && i.isValid() && i.row() != m_query->recNo())
                        m_query->moveTo(i.row());
                });
    }
    ~SeguidorDeRegistro() override {
        if (m_query) m_query->removeObserver(this);
    }

  private:
    // Clearing the pointer lets the query die before the grid; the destructor and the selection
    // handler both test it.
    void queryDestroyed(dataaccess::Query&) override { m_query = nullptr; }
    void datasetReset(dataaccess::Query& q) override { currentChanged(q, q.recNo()); }
    void currentChanged(dataaccess::Query& q, int row) override {
        // The model may hold fewer rows than the record number asks for, and a closed query has no
        // row to show.
        if (!q.active() || row < 0 || row >= m_grade->model()->rowCount()) return;
        // Keeps the user's current column, stepping right past hidden ones, since a hidden cell is
        // a poor current index.
        int col = m_grade->currentIndex().isValid() ? m_grade->currentIndex().column() : 0;
        while (col < m_grade->model()->columnCount() - 1 && m_grade->isColumnHidden(col)) ++col;
        const QModelIndex i = m_grade->model()->index(row, col);
        if (i != m_grade->currentIndex()) m_grade->setCurrentIndex(i);
    }
    grid::DataGrid* m_grade;
    dataaccess::Query* m_query;
};

} // namespace

void acompanhaRegistro(grid::DataGrid* grade, dataaccess::Query* query) {
    grade->setQuery(query);
    // The grid owns the follower as its QObject parent, so it is not deleted here. It connects to
    // the selection model the grid has at this moment; one installed later would not be followed.
    new SeguidorDeRegistro(grade, query);
}

// Identico is the fallback when neither button is checked, which is why CamposPesquisa carries no
// third button. Both pointers must be set.
Caixa caixaDe(const CamposPesquisa& c) {
    if (c.maiuscula->isChecked()) return Caixa::Maiuscula;
    if (c.minuscula->isChecked()) return Caixa::Minuscula;
    return Caixa::Identico;
}

void aplicaFiltro(dataaccess::Query& q, const CamposPesquisa& c, const std::vector<std::string>& extra) {
    // Runs before the query is touched: an operator that predicado refuses throws here and leaves
    // the query open with its old statement.
    const Comparacao cmp = predicado(c.operador->currentText(), c.texto->text().trimmed());
    std::vector<std::string> filtro{linhaFiltro(c.coluna->currentText(), caixaDe(c), cmp).toStdString()};
    // The first line already starts with WHERE, so extra lines must continue that condition, for
    // example with AND.
    filtro.insert(filtro.end(), extra.begin(), extra.end());
    q.close();
    q.setSql(comFiltro(q.sql(), filtro));
    q.paramByName(ParametroValor).setAsString(cmp.valor.toStdString());
}

QStringList nomesDosCampos(const dataaccess::Query& q) {
    QStringList nomes;
    for (int i = 0; i < q.fieldCount(); ++i) nomes << QString::fromStdString(q.field(i).fieldName());
    return nomes;
}

void estiloBotao(QToolButton* b, QStyle::StandardPixmap pixmap) {
    b->setIcon(b->style()->standardIcon(pixmap));
    b->setIconSize(QSize(14, 14));
}

// ---------------------------------------------------------------------------------------------

PesquisaDialog::PesquisaDialog(QWidget* owner) : QDialog(owner) {}

PesquisaDialog::~PesquisaDialog() {
    // qApp is null once the application object is gone. Removing a filter that montaMoldura never
    // installed does no harm.
    if (qApp) qApp->removeEventFilter(this);
}

void PesquisaDialog::montaMoldura(const QString& textoPesquisar, QWidget* grade, QWidget* botaoPesquisa) {
    m_grade = grade;
    m_botaoPesquisa = botaoPesquisa;
    estiloBotao(B_OK, QStyle::SP_DialogApplyButton);
    estiloBotao(B_Cancela, QStyle::SP_DialogCancelButton);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Pesquisar1 = PopupMenu1->addAction(textoPesquisar);
    Pesquisar1->setObjectName("Pesquisar1");
    Pesquisar1->setShortcut(QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
    OK1->setObjectName("OK1");
    // Enter is routed by the key filter (it searches in the search controls); the menu only names it.
    OK1->setShortcut(QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
    Cancela1->setObjectName("Cancela1");
    Cancela1->setShortcut(QKeySequence(Qt::Key_Escape));
    // F3 and Esc work while the menu is closed.
    auto* f3 = new QAction(this);
    f3->setShortcut(QKeySequence(Qt::Key_F3));
    f3->setShortcutContext(Qt::WindowShortcut);
    addAction(f3);
    // F3 follows the menu entry: disabling Pesquisar1 also disables the key.
    connect(Pesquisar1, &QAction::enabledChanged, f3, &QAction::setEnabled);
    auto* esc = new QAction(this);
    esc->setShortcut(QKeySequence(Qt::Key_Escape));
    esc->setShortcutContext(Qt::WindowShortcut);
    addAction(esc);

    ui::connect(B_OK, &QToolButton::clicked, this, &PesquisaDialog::B_OKClick);
    ui::connect(B_Cancela, &QToolButton::clicked, this, &PesquisaDialog::B_CancelaClick);
    ui::connect(OK1, &QAction::triggered, this, &PesquisaDialog::OK1Click);
    ui::connect(Cancela1, &QAction::triggered, this, &PesquisaDialog::Cancela1Click);
    // Esc takes the same route as the menu entry, so an override of Cancela1Click or
    // B_CancelaClick sees it too.
    ui::connect(esc, &QAction::triggered, this, &PesquisaDialog::Cancela1Click);
    ui::connect(Pesquisar1, &QAction::triggered, this, &PesquisaDialog::Pesquisar1Click);
    ui::connect(f3, &QAction::triggered, this, &PesquisaDialog::Pesquisar1Click);

    if (grade) {
        grade->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grade, &QWidget::customContextMenuRequested, this,
                [this, grade](const QPoint& p) { PopupMenu1->popup(grade->mapToGlobal(p)); });
    }
    // Key preview: Enter is decided here before any control sees it.
    qApp->installEventFilter(this);
}

void PesquisaDialog::B_OKClick(QObject*) {
    done(QDialog::Accepted);
}

void PesquisaDialog::B_CancelaClick(QObject*) {
    done(QDialog::Rejected);
}

// "Clicking" a button from code runs its handler even when the button is disabled.
void PesquisaDialog::OK1Click(QObject*) {
    B_OKClick(B_OK);
}

void PesquisaDialog::Cancela1Click(QObject*) {
    B_CancelaClick(B_Cancela);
}

void PesquisaDialog::Pesquisar1Click(QObject* sender) {
    pesquisa(sender);
}

void PesquisaDialog::FormShow(QObject*) {}

void PesquisaDialog::montaMenuLocalizar() {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    Localizar1 = PopupMenu2->addAction(QStringLiteral("Localizar"));
    Localizar1->setObjectName("Localizar1");
    Localizar1->setShortcut(QKeySequence(Qt::Key_Return)); // taken by the key filter in the search box
    // Qt emits this signal only when the context menu policy of Word_Search is
    // Qt::CustomContextMenu, which this method does not set.
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu2->popup(Word_Search->mapToGlobal(p)); });
    ui::connect(Localizar1, &QAction::triggered, this, &PesquisaDialog::Localizar1Click);
}

void PesquisaDialog::ordenaPor(dataaccess::Query& q, int column) {
    ui::WaitCursor ampulheta;
    if (!q.active() || column < 0 || column >= q.fieldCount()) return;
    // The name is read while the query is open, because the column index refers to the fields of
    // the present result.
    const QString campo = QString::fromStdString(q.field(column).fieldName());
    q.close();
    q.setSql(comOrdem(q.sql(), campo));
    q.open();
}

Comparacao PesquisaDialog::Predicado(const QString& operador, const QString& valor) const {
    return predicado(operador, valor);
}

void PesquisaDialog::Localizar1Click(QObject* sender) {
    pesquisa(sender);
    if (m_grade) m_grade->setFocus();
}

void PesquisaDialog::Word_SearchKeyDown(QObject* sender, QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) pesquisa(sender);
}

void PesquisaDialog::Word_SearchChange(QObject*) {
    if (m_botaoPesquisa) m_botaoPesquisa->setEnabled(!Word_Search->text().isEmpty());
}

// Returning true keeps Enter from the focused control, so a focused button is not pressed as well.
// Variants override this to search from their search controls.
bool PesquisaDialog::teclaEnter(QWidget*) {
    OK1Click(OK1);
    return true;
}

// Sees the events of every object in the application, so each test narrows them down to this
// dialog. Returning false lets the event go on to its target.
bool PesquisaDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        // Keys other than Enter are shown to Word_SearchKeyDown but never taken, so typing still
        // reaches the box.
        if (watched == Word_Search && m_botaoPesquisa)
            ui::guard(Word_Search, [&] { Word_SearchKeyDown(Word_Search, key); });
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // Key events also pass through objects that are not widgets, such as the native window object,
    // and through other windows; those are left alone.
    if (!w || w->window() != this || !isVisible()) return false;
    QWidget* focado = focusWidget() ? focusWidget() : static_cast<QWidget*>(this);
    if (w != focado) return false; // once per key, not again as it travels up to the parents
    // While another modal dialog is active, Enter belongs to that one.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != this) return false;
    bool tomada = false;
    const bool terminou = ui::guard(this, [&] { tomada = teclaEnter(focado); });
    // When the guard reports that the handler did not finish, the key still counts as taken, so
    // the control does not act on it after a failure.
    return tomada || !terminou;
}

void PesquisaDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs at every show event, not just the first, so a FormShow override must bear being
    // repeated.
    ui::guard(this, [this] { FormShow(this); });
}

void PesquisaDialog::contextMenuEvent(QContextMenuEvent* event) {
    // Serves right clicks the child widgets leave unhandled. PopupMenu1 exists only after
    // montaMoldura.
    PopupMenu1->popup(event->globalPos());
}

} // namespace search
