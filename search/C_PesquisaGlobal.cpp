/*
 * Runs a modal lookup over a statement the caller has already put in Query. FormShow opens Query,
 * and each search binds the typed text and reopens it; Open only reads the confirmed row and
 * closes. The whole row is copied before that close, so GetResults still answers once the dialog
 * is gone. Ordena sorts by rewriting the statement's text, and puts text, parameters and rows back
 * when the new statement fails.
 */
#include "search/C_PesquisaGlobal.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <optional>

#include "grid/data_grid.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/wait_cursor.h"
#include "ui_C_PesquisaGlobal.h"

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* owner)
    : search::PesquisaDialog(owner), m_ui(std::make_unique<Ui::TF_PesquisaGlobal>()) {
    m_ui->setupUi(this);
    publicaMoldura(*m_ui);
    Label1 = m_ui->Label1;
    B_Pesquisa = m_ui->B_Pesquisa;
    RadioButton1 = m_ui->RadioButton1;
    RadioButton2 = m_ui->RadioButton2;
    RadioButton3 = m_ui->RadioButton3;
    DBGrid1 = m_ui->DBGrid1;

    Query.objectName = "Query";
    search::estiloBotao(B_Tabela, QStyle::SP_FileDialogDetailedView);
    search::acompanhaRegistro(DBGrid1, &Query);
    montaMoldura(QStringLiteral("&Pesquisar"), DBGrid1);

    ui::connect(B_Pesquisa, &QPushButton::clicked, this, &TF_PesquisaGlobal::B_PesquisaClick);
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TF_PesquisaGlobal::DBGrid1DblClick);
    // titleClicked carries a column number, a handler shape ui::connect does not take, so the
    // guard is applied by hand.
    QObject::connect(DBGrid1, &grid::DataGrid::titleClicked, this,
                     [this](int c) { ui::guard(DBGrid1, [&] { DBGrid1TitleClick(c); }); });
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() {}

dataaccess::Value TF_PesquisaGlobal::Open() {
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    dataaccess::Value resultado;
    if (exec() == QDialog::Accepted && Query.active() && !Query.isEmpty()) {
        resultado = Query.field(ResultField - 1).value();
        // Query is closed below, so the values are copied; a cancelled dialog leaves the previous
        // copy in place.
        m_resultados.assign(Query.fieldCount(), dataaccess::Value());
        for (int i = 0; i < Query.fieldCount(); ++i) m_resultados[i] = Query.field(i).value();
    }
    Query.close();
    return resultado;
}

dataaccess::Value TF_PesquisaGlobal::GetResults(int index) const {
    if (index < 1 || index > static_cast<int>(m_resultados.size()))
        throw dataaccess::DatabaseError("Índice de coluna fora do intervalo: " + std::to_string(index));
    return m_resultados[index - 1];
}

void TF_PesquisaGlobal::ligaParametro() {
    // Only a to z change case: the statement upper-cases its column the same way.
    QString texto = Word_Search->text();
    for (QChar& c : texto)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    texto = texto.trimmed();
    // For the text " ana " RadioButton2 gives "ANA%", RadioButton3 "%ANA" and the remaining case
    // "%ANA%"; there an empty box gives "%%".
    QString valor;
    if (RadioButton2->isChecked())
        valor = texto + '%';
    else if (RadioButton3->isChecked())
        valor = '%' + texto;
    else
        valor = '%' + texto + '%';
    Query.paramByName("WordSearch").setAsString(valor.toStdString());
}

void TF_PesquisaGlobal::FormShow(QObject*) {
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus();
        // Bound before the open below, so the first listing already runs with a value made from
        // the cleared box.
        ligaParametro();
    } else {
        Panel1->hide();
        DBGrid1->setFocus();
    }
    Query.close();
    Query.open();
}

void TF_PesquisaGlobal::B_PesquisaClick(QObject*) {
    ui::WaitCursor ampulheta;
    ligaParametro();
    Query.close();
    Query.open();
}

void TF_PesquisaGlobal::DBGrid1DblClick(QObject*) {
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal::DBGrid1TitleClick(int column) {
    Ordena(DBGrid1, column);
}

void TF_PesquisaGlobal::Ordena(grid::DataGrid* grade, int column) {
    dataaccess::Query* q = grade ? grade->query() : nullptr;
    if (!q || !q->active() || column < 0 || column >= q->fieldCount()) return;
    // Held in an optional so the failure branch can end the hourglass before its message box
    // appears.
    std::optional<ui::WaitCursor> ampulheta(std::in_place);
    const QString campo = search::nomeEntreAspas(QString::fromStdString(q->field(column).fieldName()));
    const std::string textoAntigo = q->sqlText();
    const std::vector<dataaccess::Param> parametros = q->params();
    // The saved values go back by name, so :WordSearch keeps its text under the new statement; a
    // parameter the text lacks is skipped.
    auto devolveParametros = [&] {
        for (const dataaccess::Param& p : parametros)
            if (dataaccess::Param* novo = q->findParam(p.name())) *novo = p;
    };

    const QString s = QString::fromStdString(textoAntigo);
    const QString minusculo = s.toLower();
    // Positions are 1-based, with 0 for absent. In "select * from t where a = 1" plus a line
    // break, w is 17, o is 0 and fim is 27: corte becomes 16, and the filter is the 5 characters
    // from 22, "a = 1".
    const int w = minusculo.indexOf(QStringLiteral("where")) + 1;
    const int o = minusculo.indexOf(QStringLiteral("order by")) + 1;
    const int fim = s.size() - 1; // less the final line break
    int corte = s.size();
    if (w > 0 && o > 0)
        corte = std::min(w, o) - 1;
    else if (w > 0)
        corte = w - 1;
    else if (o > 0)
        corte = o - 1;
    QString filtro, ordem;
    if (w > 0) {
        const int inicio = w - 1 + 6;
        const int ate = o > 0 ? o - 1 : fim;
        filtro = s.mid(inicio, std::max(0, ate - inicio));
    }
    if (o > 0) {
        const int inicio = o - 1 + 9;
        ordem = s.mid(inicio, std::max(0, fim - inicio));
    }
    QString novo = s.left(corte);
    if (!filtro.isEmpty()) novo += " where " + filtro.trimmed();
    // Only the exact text written by an earlier click, marker included, turns the order to
    // descending; any other ordering starts ascending.
    const QString direcao = s.contains(" order by " + campo + " ASC /* ORDER ASC */")
                                ? " DESC /* ORDER DESC */"
                                : " ASC /* ORDER ASC */";
    if (ordem != campo) novo += " order by " + campo + direcao;

    try {
        q->close();
        q->setSqlText(novo.toStdString());
        devolveParametros();
        q->open();
    } catch (const std::exception&) {
        ampulheta.reset();
        ui::dialogs().error(QStringLiteral("Erro no filtro!"));
        // The old statement runs again before silentAbort ends the command; should that fail too,
        // its exception leaves Ordena.
        q->close();
        q->setSqlText(textoAntigo);
        devolveParametros();
        q->open();
        ui::silentAbort();
    }
}

bool TF_PesquisaGlobal::teclaEnter(QWidget* focado) {
    // Enter anywhere in the panel searches and hands the focus to the grid; elsewhere the shared
    // dialog decides.
    if (Panel1->isAncestorOf(focado)) {
        if (Pesquisar1->isEnabled()) B_PesquisaClick(B_Pesquisa);
        DBGrid1->setFocus();
        return true;
    }
    return search::PesquisaDialog::teclaEnter(focado);
}

void TF_PesquisaGlobal::pesquisa(QObject*) {
    B_PesquisaClick(B_Pesquisa);
}
