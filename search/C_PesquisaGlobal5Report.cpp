/*
 * Lists the SELECT described by parametrosPesquisa and returns the result column of the current
 * row, or of several ticked ones, as a list of texts. Open wraps abre so that failures end as
 * null; abre builds the statement, maps its columns onto the grid, runs the dialog and collects
 * the choice before the parameters are reset. Ticks live in the SEL field of Query, where the
 * selection buttons write them and escolhidos reads them back. Each search rebuilds the statement
 * from the parameters, so these have to stay filled until exec returns.
 */
#include "search/C_PesquisaGlobal5Report.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "grid/grid_view.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/wait_cursor.h"
#include "ui_C_PesquisaGlobal5Report.h"

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {
const dataaccess::Value Marcado(std::string("1"));
const dataaccess::Value Desmarcado(std::string("0"));
// Slot 0 is the tick, 1 to 9 are data and 10 is the active flag.
constexpr int UltimaPosicao = 10; // grdAtivo
} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* owner)
    : search::PesquisaDialog(owner), m_ui(std::make_unique<Ui::TF_PesquisaGlobal5Report>()) {
    m_ui->setupUi(this);
    publicaMoldura(*m_ui);
    B_Localiza = m_ui->B_Localiza;
    ComboBox1 = m_ui->ComboBox1;
    ComboBox2 = m_ui->ComboBox2;
    RadioMaiuscula = m_ui->RadioMaiuscula;
    RadioMinuscula = m_ui->RadioMinuscula;
    RadioIdentico = m_ui->RadioIdentico;
    pnlAtivo = m_ui->pnlAtivo;
    chkAtivos = m_ui->chkAtivos;
    chkInativos = m_ui->chkInativos;
    pnlMultiplasSelecao = m_ui->pnlMultiplasSelecao;
    b_SelecionarTodos = m_ui->b_SelecionarTodos;
    b_DesmarcarTodos = m_ui->b_DesmarcarTodos;
    b_InverterSelecao = m_ui->b_InverterSelecao;
    cxGrid1 = m_ui->cxGrid1;
    move(209, 128);

    Query.objectName = "Query";
    Query.cachedUpdates = true;
    Query.updateObject = &UpdateSQL1;
    ComboBox2->addItems({"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"});
    search::estiloBotao(B_Localiza, QStyle::SP_FileDialogContentsView);
    search::estiloBotao(B_Tabela, QStyle::SP_FileDialogDetailedView);
    search::estiloBotao(b_SelecionarTodos, QStyle::SP_DialogYesButton);
    search::estiloBotao(b_DesmarcarTodos, QStyle::SP_DialogNoButton);
    search::estiloBotao(b_InverterSelecao, QStyle::SP_BrowserReload);

    auto* v = cxGrid1->createView<grid::TableView>("cxGrid1DBTableView1");
    cxGrid1DBTableView1 = v;
    v->options.groupByBox = false;
    v->options.inserting = false;
    v->options.deleting = false;
    v->options.headerMenu = false;
    v->options.sorting = true; // a title click sorts the rows in the grid itself
    grdColunSelecionado = v->createColumn("grdColunSelecionado");
    grdColunSelecionado->editor = grid::EditorKind::CheckBox;
    grdColunSelecionado->checkBox.checked = Marcado;
    grdColunSelecionado->checkBox.unchecked = Desmarcado;
    for (int i = 2; i <= 10; ++i) {
        grid::GridColumn* c = v->createColumn(QStringLiteral("cxGrid1DBTableView1Column%1").arg(i));
        c->readOnly = true;
        c->headerAlignment = Qt::AlignCenter;
        colunasDeDados.push_back(c);
    }
    grdAtivo = v->createColumn("grdAtivo");
    grdAtivo->readOnly = true;
    grdAtivo->setVisible(false);
    v->setQuery(&Query);
    v->onCustomDrawCell = [this](grid::CustomDrawCell& cell) {
        if (cell.focused) {
            cell.background = QColor(10, 36, 106);
            cell.textColor = Qt::white;
            return;
        }
        cell.textColor = Qt::black;
        // isHidden reports only an explicit hide, so the answer does not depend on the dialog
        // being on screen. With the status panel on, a row whose flag is not 1 is written in red.
        if (!pnlAtivo->isHidden() && !m_campoAtivo.isEmpty()) {
            const int f = cell.view->datasetModel()->fieldIndex(m_campoAtivo);
            if (f >= 0 && cell.record >= 0 && !grid::sameValue(Query.valueAt(cell.record, f), Marcado))
                cell.textColor = Qt::red;
        }
    };
    montaMoldura(QStringLiteral("&Localizar"), v, B_Localiza);

    montaMenuLocalizar();

    ui::connect(B_Localiza, &QToolButton::clicked, this, &TF_PesquisaGlobal5Report::B_LocalizaClick);
    ui::connect(Word_Search, &QLineEdit::textChanged, this, &TF_PesquisaGlobal5Report::Word_SearchChange);
    ui::connect(chkAtivos, &QCheckBox::clicked, this, &TF_PesquisaGlobal5Report::chkAtivosClick);
    ui::connect(chkInativos, &QCheckBox::clicked, this, &TF_PesquisaGlobal5Report::chkInativosClick);
    ui::connect(v, &QAbstractItemView::doubleClicked, this,
                &TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick);
    ui::connect(b_SelecionarTodos, &QToolButton::clicked, this,
                &TF_PesquisaGlobal5Report::b_SelecionarTodosClick);
    ui::connect(b_DesmarcarTodos, &QToolButton::clicked, this,
                &TF_PesquisaGlobal5Report::b_DesmarcarTodosClick);
    ui::connect(b_InverterSelecao, &QToolButton::clicked, this,
                &TF_PesquisaGlobal5Report::b_InverterSelecaoClick);
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() {}

std::vector<std::string> TF_PesquisaGlobal5Report::comando() const {
    // Gives the bare statement with empty marker sections, so a search starting from it carries
    // nothing over from the previous filter.
    std::vector<std::string> linhas{"SELECT T.*  FROM ("};
    for (std::string& l : search::linhasDe(parametrosPesquisa.Sql)) linhas.push_back(std::move(l));
    linhas.insert(linhas.end(), {") T ", search::MarcaWhere, search::MarcaOrderBy});
    return linhas;
}

int TF_PesquisaGlobal5Report::campoSel() const {
    const QStringList nomes = search::nomesDosCampos(Query);
    for (int i = 0; i < nomes.size(); ++i)
        if (nomes[i].toUpper() == QStringLiteral("SEL")) return i;
    return -1;
}

// Fill parametrosPesquisa before each call, for every way out resets it. Null means cancelled or
// failed; an accepted dialog with no rows, or with several rows and none ticked, returns an empty
// list, so the caller can tell the two apart.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open() {
    try {
        auto lista = abre();
        Query.close();
        return lista;
    } catch (...) {
        // Whatever went wrong, the caller gets no list and sees nothing.
        resetaParametros();
        try {
            Query.close();
        } catch (...) {
        }
        return nullptr;
    }
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::abre() {
    TParametrosPesquisa& p = parametrosPesquisa;
    m_multipla = p.utilizaMultiplasSelecao;
    pnlMultiplasSelecao->setVisible(m_multipla);
    grdColunSelecionado->setVisible(m_multipla);

    // Without a name, the letters ATIVO anywhere in the SELECT, in any case, turn the status panel
    // on for a field of that name.
    if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QStringLiteral("ATIVO")))
        p.nomeCampoAtivo = QStringLiteral("ATIVO");
    m_campoAtivo = p.nomeCampoAtivo;
    pnlAtivo->setVisible(!m_campoAtivo.isEmpty());
    grdAtivo->setFieldName(m_campoAtivo);

    Query.close();
    Query.setSql(comando());
    Query.open();

    Panel1->show();
    B_Localiza->show();
    Pesquisar1->setEnabled(true);

    // mostraColunas reads the column names from the open query, and ajustaLarguras counts the list
    // mostraColunas fills, so neither call can move up.
    mostraColunas();
    ajustaLarguras();

    // SEL leaves the list only now, because both calls above count it when ticking is on.
    if (m_multipla) {
        const int sel = ComboBox1->findText(QStringLiteral("SEL"), Qt::MatchFixedString);
        if (sel >= 0) ComboBox1->removeItem(sel);
    }
    // DefaultField counts what is left in the list: with ticking on, SEL, CODIGO, NOME and the
    // flag ATIVO leave CODIGO and NOME, so 2 selects NOME. TF_PesquisaGlobal5 differs, selecting
    // before it removes ROWID.
    ComboBox1->setCurrentIndex(static_cast<int>(p.DefaultField.asInteger()) - 1);
    ComboBox2->setCurrentIndex(static_cast<int>(p.DefaultOperator.asInteger()) - 1);
    m_wordSearch = true;

    if (exec() != QDialog::Accepted) {
        resetaParametros();
        return nullptr;
    }
    // Collected before the reset, since escolhidos reads ResultField from the parameters.
    auto lista = escolhidos();
    resetaParametros();
    return lista;
}

// The result's columns on the grid's fixed slots (selection, nine data columns, active flag), and
// the search's column list.
void TF_PesquisaGlobal5Report::mostraColunas() {
    const grid::UpdateLock atualizacao(*cxGrid1DBTableView1);
    const QStringList nomes = search::nomesDosCampos(Query);
    ComboBox1->clear();
    ComboBox1->addItems(nomes);
    // Without ticking the loop below skips slot 0, so a field left from an earlier ticked run is
    // unbound here.
    if (!m_multipla) grdColunSelecionado->setFieldName(QString());
    for (int k = 0; k < nomes.size(); ++k) {
        // With ticking, field 0 must be SEL and lands on slot 0; without it the fields start at
        // slot 1. That allows 11 fields with ticking and 10 without; one more throws, and Open
        // turns the throw into null.
        const int posicao = m_multipla ? k : k + 1;
        if (posicao > UltimaPosicao)
            throw dataaccess::DatabaseError("Colunas demais para a pesquisa: " +
                                            std::to_string(nomes.size()));
        grid::GridColumn* c = posicao == 0               ? grdColunSelecionado
                              : posicao == UltimaPosicao ? grdAtivo
                                                         : colunasDeDados[posicao - 1];
        c->setFieldName(nomes[k]);
        c->caption = nomes[k];
    }
    const int ativo = ComboBox1->findText(m_campoAtivo, Qt::MatchFixedString);
    if (!m_campoAtivo.isEmpty() && ativo >= 0) ComboBox1->removeItem(ativo);
    const int n = ComboBox1->count();
    // The flag is out of the list by now but SEL is still in it. SEL, CODIGO, NOME, ATIVO leave n
    // = 3, so slots 1 and 2 show and slot 3, which holds ATIVO, is hidden. This goes by the count
    // alone, so the flag has to be the last field.
    const int ultimaVisivel = m_multipla ? n - 1 : n;
    for (int pos = 1; pos <= 9; ++pos) colunasDeDados[pos - 1]->setVisible(pos <= ultimaVisivel);
    if (m_multipla) grdColunSelecionado->caption.clear();
}

// Few columns share the width; more are as wide as their contents. The first data column is
// never narrower than 50 pixels.
void TF_PesquisaGlobal5Report::ajustaLarguras() {
    const int n = ComboBox1->count();
    // The count includes SEL when ticking is on, so there three data columns make 4 and already
    // get content widths.
    if (n > 3) {
        cxGrid1DBTableView1->options.columnAutoWidth = false;
        for (int c = 0; c < cxGrid1DBTableView1->gridModel()->columnCount(); ++c)
            if (!cxGrid1DBTableView1->isColumnHidden(c)) cxGrid1DBTableView1->resizeColumnToContents(c);
    } else {
        cxGrid1DBTableView1->options.columnAutoWidth = true;
        cxGrid1DBTableView1->applyWidths();
    }
    const int primeira = cxGrid1DBTableView1->gridModel()->columnOf(colunasDeDados.front());
    if (primeira >= 0 && cxGrid1DBTableView1->columnWidth(primeira) < 50)
        cxGrid1DBTableView1->setColumnWidth(primeira, 50);
}

// What the user chose: the ticked rows' result column, or the current row's.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::escolhidos() {
    const TParametrosPesquisa& p = parametrosPesquisa;
    auto lista = std::make_unique<QStringList>();
    if (Query.active() && !Query.isEmpty()) {
        if (m_multipla) {
            // ResultField counts data columns from 1. With ticking, SEL is field 0, so the number
            // is used unchanged; without it, 1 becomes field 0 in the other branch.
            const int coluna = static_cast<int>(p.ResultField.asInteger());
            Query.first();
            // A single row counts as chosen even when unticked, which lets a search that finds one
            // row confirm the dialog by itself.
            if (Query.recordCount() == 1) {
                *lista << QString::fromStdString(Query.field(coluna).asString());
            } else {
                const int sel = campoSel();
                for (int r = 0; r < Query.recordCount(); ++r)
                    if (sel >= 0 && grid::sameValue(Query.valueAt(r, sel), Marcado))
                        *lista << QString::fromStdString(Query.valueAt(r, coluna).asString());
            }
        } else {
            *lista << QString::fromStdString(
                Query.field(static_cast<int>(p.ResultField.asInteger()) - 1).asString());
        }
    }
    return lista;
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject*) {
    const bool comAtivo = !pnlAtivo->isHidden();
    if (comAtivo && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::dialogs().information(QString::fromUtf8("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return;
    }
    {
        ui::WaitCursor ampulheta;
        // Only active adds " AND <field> = 1 ", only inactive the same with 0, and both add an
        // empty line, which leaves the status open. The text begins with AND because it continues
        // a condition rather than opening one.
        std::vector<std::string> extra;
        if (comAtivo) {
            const std::string campo = search::nomeEntreAspas(m_campoAtivo).toStdString();
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                extra.push_back(" AND " + campo + " = 1 ");
            else if (chkInativos->isChecked() && !chkAtivos->isChecked())
                extra.push_back(" AND " + campo + " = 0 ");
            else
                extra.emplace_back();
        }
        Query.close();
        Query.setSql(comando());
        search::aplicaFiltro(Query, {ComboBox1, ComboBox2, Word_Search, RadioMaiuscula, RadioMinuscula},
                             extra);
        Query.open();
    }
    if (Query.isEmpty()) return;
    // One step past the first row decides: not at the end means several rows, and silentAbort
    // leaves the user in the list on the first of them; otherwise the only row is confirmed.
    Query.first();
    Query.next();
    if (!Query.eof()) {
        Query.first();
        ui::silentAbort();
    }
    Query.first();
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal5Report::chkAtivosClick(QObject*) {
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobal5Report::chkInativosClick(QObject*) {
    B_LocalizaClick(B_Localiza);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject*) {
    if (!Query.active() || Query.isEmpty()) return;
    if (m_multipla) {
        const int sel = campoSel();
        // Ticks the double-clicked row, since escolhidos goes by the ticks when several rows are
        // listed; rows ticked earlier are returned with it.
        if (sel >= 0 && Query.recNo() >= 0) Query.setValueAt(Query.recNo(), sel, Marcado);
    }
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal5Report::marca(Marca m) {
    if (!Query.active() || Query.isEmpty()) return;
    const int sel = campoSel();
    if (sel < 0) return;
    const int atual = Query.recNo();
    // Rows in the grid's display order.
    for (const grid::GridModel::Node* n : cxGrid1DBTableView1->gridModel()->root().children) {
        // Only data rows directly under the root are changed; rows inside a group node would be
        // passed over.
        if (n->kind != grid::GridModel::NodeKind::Data || n->record < 0) continue;
        const bool marcado = grid::sameValue(Query.valueAt(n->record, sel), Marcado);
        // Inverting turns 1 into 0 and anything else into 1.
        const bool novo = m == Marca::Todos ? true : m == Marca::Nenhum ? false : !marcado;
        Query.setValueAt(n->record, sel, novo ? Marcado : Desmarcado);
    }
    if (atual >= 0) Query.moveTo(atual);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject*) {
    marca(Marca::Todos);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject*) {
    marca(Marca::Nenhum);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject*) {
    marca(Marca::Inverte);
}

void TF_PesquisaGlobal5Report::FormShow(QObject*) {
    if (m_wordSearch) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1DBTableView1->setFocus();
    }
    // setChecked does not emit clicked, so presetting the boxes starts no search of its own; the
    // delayed one below then lists active rows only, when the status panel is on.
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    // Once the modal loop runs: a first search that finds one row closes the dialog at once.
    QTimer::singleShot(0, this, [this] {
        // The timer bypasses ui::connect, so the guard is applied here: several rows make
        // B_LocalizaClick abort, and that must not reach the event loop. The visibility test
        // covers a dialog closed before the timer fires.
        if (isVisible()) ui::guard(this, [this] { B_LocalizaClick(B_Localiza); });
    });
}

bool TF_PesquisaGlobal5Report::teclaEnter(QWidget* focado) {
    if (focado == Word_Search) {
        Localizar1Click(Localizar1);
        return true;
    }
    return search::PesquisaDialog::teclaEnter(focado);
}

void TF_PesquisaGlobal5Report::pesquisa(QObject*) {
    B_LocalizaClick(B_Localiza);
}
