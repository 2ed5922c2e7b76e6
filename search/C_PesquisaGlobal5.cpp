/*
 * Lists a wrapped SELECT and confirms a search that finds exactly one row without a further click.
 * Open fills Query and the panel, then runs the dialog; B_LocalizaClick refilters Query and either
 * stays on an empty list, aborts the command on several rows, or goes on to OK for a single one.
 * The afterOpen hook hides the ROWID column whenever Query opens, so searches and sorts need not
 * care.
 */
#include "search/C_PesquisaGlobal5.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

#include "grid/data_grid.h"
#include "ui/guard.h"
#include "ui/wait_cursor.h"
#include "ui_C_PesquisaGlobal5.h"

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* owner)
    : search::PesquisaDialog(owner), m_ui(std::make_unique<Ui::TF_PesquisaGlobal5>()) {
    m_ui->setupUi(this);
    publicaMoldura(*m_ui);
    B_Localiza = m_ui->B_Localiza;
    ComboBox1 = m_ui->ComboBox1;
    ComboBox2 = m_ui->ComboBox2;
    RadioMaiuscula = m_ui->RadioMaiuscula;
    RadioMinuscula = m_ui->RadioMinuscula;
    RadioIdentico = m_ui->RadioIdentico;
    DBGrid1 = m_ui->DBGrid1;
    move(209, 128);

    Query.objectName = "Query";
    // DefaultOperator counts these from 1, so 3 is "Contendo" and 4 is "="; reordering them would
    // change what callers get.
    ComboBox2->addItems({"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"});
    search::estiloBotao(B_Localiza, QStyle::SP_FileDialogContentsView);
    search::estiloBotao(B_Tabela, QStyle::SP_FileDialogDetailedView);
    search::acompanhaRegistro(DBGrid1, &Query);
    montaMoldura(QStringLiteral("&Localizar"), DBGrid1, B_Localiza);

    montaMenuLocalizar();

    ui::connect(B_Localiza, &QToolButton::clicked, this, &TF_PesquisaGlobal5::B_LocalizaClick);
    ui::connect(Word_Search, &QLineEdit::textChanged, this, &TF_PesquisaGlobal5::Word_SearchChange);
    ui::connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TF_PesquisaGlobal5::DBGrid1DblClick);
    QObject::connect(DBGrid1, &grid::DataGrid::titleClicked, this,
                     [this](int c) { ui::guard(DBGrid1, [&] { DBGrid1TitleClick(c); }); });
    Query.afterOpen = [this](dataaccess::Query& q) { QueryAfterOpen(q); };
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() {
    // The hook holds this dialog's pointer, and Query outlives the destructor body; clearing it
    // keeps a late open from calling into a half-destroyed object.
    Query.afterOpen = nullptr;
}

dataaccess::Value TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                           int DefaultOperator, pgStyle Style, const QString& OrderField) {
    Query.close();
    std::vector<std::string> linhas{"SELECT * FROM ("};
    for (std::string& l : search::linhasDe(SQL)) linhas.push_back(std::move(l));
    linhas.insert(linhas.end(), {")", search::MarcaWhere, search::MarcaOrderBy});
    // The line has to follow the ordering marker. " NOME " becomes ORDER BY "NOME", with the
    // quotes keeping the name as written; blank text adds no line.
    if (!OrderField.trimmed().isEmpty())
        linhas.push_back(("ORDER BY \"" + OrderField.trimmed() + "\"").toStdString());
    Query.setSql(std::move(linhas));
    Query.open();

    if (Style == pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        const QStringList nomes = search::nomesDosCampos(Query);
        ComboBox1->addItems(nomes);
        // DefaultField counts all result columns, so the selection is made while ROWID is still
        // listed. With ROWID, CODIGO, NOME and DefaultField 3, index 2 selects NOME; removing
        // ROWID then shifts it to index 1 and it stays selected.
        int rowid = -1;
        for (int i = 0; i < nomes.size(); ++i)
            if (nomes[i].toUpper() == QStringLiteral("ROWID")) rowid = i;
        ComboBox1->setCurrentIndex(DefaultField - 1);
        if (rowid >= 0) ComboBox1->removeItem(rowid);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        m_wordSearch = true;
    } else {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        m_wordSearch = false;
    }

    dataaccess::Value resultado;
    if (exec() == QDialog::Accepted && Query.active() && !Query.isEmpty())
        resultado = Query.field(ResultField - 1).value();
    Query.close();
    return resultado;
}

void TF_PesquisaGlobal5::DBGrid1DblClick(QObject*) {
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(int column) {
    ordenaPor(Query, column);
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject*) {
    {
        // The inner scope ends the hourglass before the dialog is confirmed or the command
        // aborted.
        ui::WaitCursor ampulheta;
        search::aplicaFiltro(Query, {ComboBox1, ComboBox2, Word_Search, RadioMaiuscula, RadioMinuscula});
        Query.open();
    }
    if (Query.isEmpty()) return;
    // Stepping once past the first row tells one row from several without a count: with a single
    // row that step reaches the end.
    Query.first();
    Query.next();
    if (!Query.eof()) {
        // Several rows: back to the first, and the command that started the search ends here.
        Query.first();
        ui::silentAbort();
    }
    Query.first();
    B_OKClick(B_OK);
}

void TF_PesquisaGlobal5::QueryAfterOpen(dataaccess::Query&) {
    DBGrid1->setFieldVisible("ROWID", false);
}

void TF_PesquisaGlobal5::FormShow(QObject*) {
    if (m_wordSearch) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

bool TF_PesquisaGlobal5::teclaEnter(QWidget* focado) {
    // Only the text box searches on Enter; with the focus elsewhere, the grid included, the shared
    // handling applies.
    if (focado == Word_Search) {
        Localizar1Click(Localizar1);
        return true;
    }
    return search::PesquisaDialog::teclaEnter(focado);
}

void TF_PesquisaGlobal5::pesquisa(QObject*) {
    B_LocalizaClick(B_Localiza);
}
