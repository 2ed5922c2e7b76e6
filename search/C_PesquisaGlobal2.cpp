/*
 * Lists the rows of a SELECT by wrapping it in an outer statement, and returns one column of the
 * row confirmed. Open prepares everything before exec: an error in the caller's statement
 * therefore leaves before anything is shown, and FormShow finds m_wordSearch already set.
 * Searching and sorting act on the same Query, whose text ends in marker lines for the filter and
 * the ordering, and the result is read before Query closes.
 */
#include "search/C_PesquisaGlobal2.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>

#include "grid/data_grid.h"
#include "ui/guard.h"
#include "ui/wait_cursor.h"
#include "ui_C_PesquisaGlobal2.h"

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* owner)
    : search::PesquisaDialog(owner), m_ui(std::make_unique<Ui::TF_PesquisaGlobal2>()) {
    m_ui->setupUi(this);
    publicaMoldura(*m_ui);
    ComboBox1 = m_ui->ComboBox1;
    ComboBox2 = m_ui->ComboBox2;
    B_Pesquisa = m_ui->B_Pesquisa;
    RadioMaiuscula = m_ui->RadioMaiuscula;
    RadioMinuscula = m_ui->RadioMinuscula;
    RadioIdentico = m_ui->RadioIdentico;
    DBGrid1 = m_ui->DBGrid1;

    Query.objectName = "Query";
    // The item order is part of Open's contract, since DefaultOperator counts these from 1: here 1
    // is "Contendo", while in TF_PesquisaGlobal5 the same 1 is "Iniciado".
    ComboBox2->addItems({"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"});
    search::estiloBotao(B_Tabela, QStyle::SP_FileDialogDetailedView);
    search::acompanhaRegistro(DBGrid1, &Query);
    montaMoldura(QStringLiteral("&Pesquisar"), DBGrid1);

    montaMenuLocalizar();

    ui::connect(B_Pesquisa, &QPushButton::clicked, this, &TF_PesquisaGlobal2::B_PesquisaClick);
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TF_PesquisaGlobal2::DBGrid1DblClick);
    QObject::connect(DBGrid1, &grid::DataGrid::titleClicked, this,
                     [this](int c) { ui::guard(DBGrid1, [&] { DBGrid1TitleClick(c); }); });
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() {}

dataaccess::Value TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField,
                                           int DefaultOperator, pgStyle Style) {
    Query.close();
    // For "SELECT A FROM T" the lines are "SELECT * FROM (", "SELECT A FROM T", ")" and the two
    // markers; the view lets a later filter name a result column whatever clauses the inner text
    // has.
    std::vector<std::string> linhas{"SELECT * FROM ("};
    for (std::string& l : search::linhasDe(SQL)) linhas.push_back(std::move(l));
    linhas.insert(linhas.end(), {")", search::MarcaWhere, search::MarcaOrderBy});
    Query.setSql(std::move(linhas));
    Query.open();

    if (Style == pgWordSearch) {
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        ComboBox1->addItems(search::nomesDosCampos(Query));
        // 1-based numbers become combo box indexes: 2 selects the second column, and 0 gives -1,
        // which is no selection.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        m_wordSearch = true;
    } else {
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        m_wordSearch = false;
    }
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());

    dataaccess::Value resultado;
    if (exec() == QDialog::Accepted && Query.active() && !Query.isEmpty())
        resultado = Query.field(ResultField - 1).value();
    Query.close();
    return resultado;
}

void TF_PesquisaGlobal2::DBGrid1DblClick(QObject*) {
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(QObject*, QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) B_OKClick(B_OK);
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(int column) {
    ordenaPor(Query, column);
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject*) {
    ui::WaitCursor ampulheta;
    search::aplicaFiltro(Query, {ComboBox1, ComboBox2, Word_Search, RadioMaiuscula, RadioMinuscula});
    Query.open();
    Query.first();
}

void TF_PesquisaGlobal2::FormShow(QObject*) {
    // isVisibleTo asks whether the box would show once the dialog does; isVisible would depend on
    // the dialog being on screen already.
    if (m_wordSearch && Word_Search->isVisibleTo(this) && Word_Search->isEnabled()) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

bool TF_PesquisaGlobal2::teclaEnter(QWidget* focado) {
    if (focado == DBGrid1) {
        // A made-up key event, used only during the call, sends Enter through the virtual
        // DBGrid1KeyDown, so an override sees it.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        DBGrid1KeyDown(DBGrid1, &enter);
        return true;
    }
    if (focado == Word_Search || Panel1->isAncestorOf(focado)) {
        Localizar1Click(Localizar1);
        return true;
    }
    return search::PesquisaDialog::teclaEnter(focado);
}

void TF_PesquisaGlobal2::pesquisa(QObject*) {
    B_PesquisaClick(B_Pesquisa);
}
