/*
 * Shows requisitions in an editable grid whose changes pass through the query's hooks: beforePost
 * refuses a row of another origin, and afterPost sends an accepted one to the server. Deletes take
 * their own path through B_ExcluirClick, with the same origin check; a delete that fails is undone
 * in the cache and its key is kept in m_naoExcluidas, from which the cell painter marks the row.
 * Closing through B_SairClick first commits the open editor and posts the pending edit. m_refused
 * carries a refusal from the beforePost hook to that closing step. openFor has to run before there
 * are rows to work on.
 */
#include "console/U_ConsoleSolicitacaoCompraProdutosSolicitacao.h"

#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "console/quantidades.h"
#include "console_sql/Solicitacao_MainTable.h"
#include "console_sql/Solicitacao_UPD_MainTable_delete.h"
#include "console_sql/Solicitacao_UPD_MainTable_modify.h"
#include "grid/grid_view.h"
#include "ui/abort.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui_U_ConsoleSolicitacaoCompraProdutosSolicitacao.h"

QPointer<TF_ConsoleSolicitacaoCompraProdutosSolicitacao> F_ConsoleSolicitacaoCompraProdutosSolicitacao;

namespace {

const char* const kSomenteConsoleAlteradas =
    "Operação não permitida! Somente solicitações de origem \"Console\" poderão ser Alteradas.";
const char* const kSomenteConsoleExcluidas =
    "Operação não permitida! Somente solicitações de origem \"Console\" poderão ser excluídas.";

// Shared gate of the post and the delete. The match is exact, so any text other than a capital "C"
// counts as another origin.
bool origemConsole(dataaccess::Query& q) {
    // An empty or closed list has no row of the console.
    dataaccess::Field* origem = q.findField("ORIGEM");
    return origem && origem->asString() == "C";
}

} // namespace

TF_ConsoleSolicitacaoCompraProdutosSolicitacao::TF_ConsoleSolicitacaoCompraProdutosSolicitacao(QWidget* owner)
    : TF_Single_Form5(owner), MainTable(std::make_unique<dataaccess::Query>("Data_Base")),
      m_ui(std::make_unique<Ui::TF_ConsoleSolicitacaoCompraProdutosSolicitacao>()) {
    setObjectName("F_ConsoleSolicitacaoCompraProdutosSolicitacao");
    setWindowTitle(QString::fromUtf8("Solicitações de Compra"));
    resize(1080, 561);

    B_Excluir = addToolButton("B_Excluir", QString::fromUtf8("&Excluir"),
                              QString::fromUtf8("Exluir Solicitação de Compra"),
                              style()->standardIcon(QStyle::SP_TrashIcon));
    // B_ExcluirClick can leave with an exception, which Qt's own connect does not support in a
    // slot, so keep ui::connect here.
    ui::connect(B_Excluir, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutosSolicitacao::B_ExcluirClick);

    MainTable->objectName = "MainTable";
    MainTable->setSqlText(Solicitacao_MainTable);
    MainTable->paramByName("CODIGO_EMPRESA").clear(dataaccess::DataType::Float);
    MainTable->paramByName("SEQUENCIAL_PRODUTO").clear(dataaccess::DataType::Float);
    // With cached updates a post or a delete first changes only the local rows, and applyUpdates
    // sends it to the server. This is what lets B_ExcluirClick bring a row back with
    // cancelUpdates.
    MainTable->cachedUpdates = true;
    // Only modify and delete statements are given; there is none for inserting, which the view's
    // options switch off too.
    UPD_MainTable.setModifySQL(Solicitacao_UPD_MainTable_modify);
    UPD_MainTable.setDeleteSQL(Solicitacao_UPD_MainTable_delete);
    MainTable->updateObject = &UPD_MainTable;
    MainTable->afterOpen = [this](dataaccess::Query& q) { MainTableAfterOpen(q); };
    MainTable->beforePost = [this](dataaccess::Query& q) { MainTableBeforePost(q); };
    MainTable->afterPost = [this](dataaccess::Query& q) { MainTableAfterPost(q); };

    m_ui->setupUi(Panel_Body);
    cxGridPrincipal = m_ui->cxGridPrincipal;
    cxGridPrincipalDBTV = cxGridPrincipal->createView<grid::TableView>("cxGridPrincipalDBTV");
    grid::TableView* v = cxGridPrincipalDBTV;

    // Some columns are named differently from their field: DESCRICAO_ORIGIEM reads
    // DESCRICAO_ORIGEM, and UNIDADE_MEDIDA reads CODIGO_UNIDADE_MEDIDA. The field ORIGEM, which
    // decides whether a row may be changed, has no column, so the statement must keep returning it
    // even though the grid does not show it.
    v->createColumns(
        {
            {"CODIGO_EMPRESA", "CODIGO_EMPRESA", "Empresa", 0, &cxGridPrincipalDBTVCODIGO_EMPRESA},
            {"DESCRICAO_ORIGIEM", "DESCRICAO_ORIGEM", "Origem", 0, &cxGridPrincipalDBTVDESCRICAO_ORIGIEM},
            {"DATA", "DATA", "Data", 0, &cxGridPrincipalDBTVDATA},
            {"ID_SOLICITACAO_COMPRA", "ID_SOLICITACAO_COMPRA", "Chave", 0,
             &cxGridPrincipalDBTVID_SOLICITACAO_COMPRA},
            {"ANO_SOLICITACAO", "ANO_SOLICITACAO", "Ano", 0, &cxGridPrincipalDBTVANO_SOLICITACAO},
            {"NUMERO_SOLICITACAO", "NUMERO_SOLICITACAO", "Nº Solicitação", 0,
             &cxGridPrincipalDBTVNUMERO_SOLICITACAO},
            {"NOME_SOLICITANTE", "NOME_SOLICITANTE", "Solicitante", 0, &cxGridPrincipalDBTVNOME_SOLICITANTE},
            {"CODIGO_PRODUTO", "CODIGO_PRODUTO", "Código", 0, &cxGridPrincipalDBTVCODIGO_PRODUTO},
            {"DESCRICAO_PRODUTO", "DESCRICAO_PRODUTO", "Produto", 0, &cxGridPrincipalDBTVDESCRICAO_PRODUTO},
            {"UNIDADE_MEDIDA", "CODIGO_UNIDADE_MEDIDA", "Unidade", 0, &cxGridPrincipalDBTVUNIDADE_MEDIDA},
            {"QUANTIDADE", "QUANTIDADE", "Quantidade", 0, &cxGridPrincipalDBTVQUANTIDADE},
            {"PREVISAO_ENTREGA", "PREVISAO_ENTREGA", "Previsão Entrega", 0,
             &cxGridPrincipalDBTVPREVISAO_ENTREGA},
            {"OBSERVACAO", "OBSERVACAO", "Observação", 0, &cxGridPrincipalDBTVOBSERVACAO},
        },
        QStringLiteral("cxGridPrincipalDBTV"));
    // Clearing readOnly also drives the cell colour, because onCustomDrawCell tints the columns
    // that are not read-only. A column added here needs its field in the modify statement too, or
    // its edits will not be stored.
    for (grid::GridColumn* col : {cxGridPrincipalDBTVQUANTIDADE, cxGridPrincipalDBTVPREVISAO_ENTREGA,
                                  cxGridPrincipalDBTVOBSERVACAO}) {
        col->readOnly = false;
        col->headerColor = Main_StyleRepository.header;
    }
    cxGridPrincipalDBTVQUANTIDADE->editor = grid::EditorKind::Currency;
    cxGridPrincipalDBTVQUANTIDADE->currency.decimals = 0;
    cxGridPrincipalDBTVQUANTIDADE->currency.optionalDecimals = kDecimaisQuantidade;
    cxGridPrincipalDBTVPREVISAO_ENTREGA->editor = grid::EditorKind::Date;
    cxGridPrincipalDBTVOBSERVACAO->editor = grid::EditorKind::Memo;
    cxGridPrincipalDBTVOBSERVACAO->memo.immediatePost = true;

    // Editing is on for rows of every origin; a foreign row is refused only when it is posted, in
    // MainTableBeforePost.
    v->options.editing = true;
    v->options.inserting = false;
    v->options.deleting = false; // only through B_Excluir, with its origin check
    v->options.groupByBox = false;
    // The order of the tests sets the priority: a selected cell is left as the grid draws it, then
    // the mark of a failed delete wins over the tint of the editable columns.
    v->onCustomDrawCell = [this](grid::CustomDrawCell& cell) {
        if (cell.selected) return;
        // The range test must come before chaveDe, which reads the record by its index. The empty
        // test spares building a key for each cell while no delete has failed.
        if (cell.record >= 0 && cell.record < MainTable->recordCount() && !m_naoExcluidas.empty() &&
            m_naoExcluidas.count(chaveDe(*MainTable, cell.record)))
            cell.background = QColor(0xFF, 0xCD, 0xD2); // a delete the server refused
        else if (cell.column && !cell.column->readOnly)
            cell.background = Main_StyleRepository.content;
    };
    v->addFooterSummary(cxGridPrincipalDBTVQUANTIDADE, grid::SummaryKind::Sum, kFormatoQuantidade);
    v->setFooterVisible(true);
    v->setQuery(MainTable.get());
}

// A row that could not be left keeps the focus once the grid's own move has ended.
void TF_ConsoleSolicitacaoCompraProdutosSolicitacao::gridError(grid::TableView* view,
                                                               std::exception_ptr error) {
    TF_Single_Form5::gridError(view, error);
    // A delay of zero runs the lambda when control returns to the event loop, after the grid's
    // move. Passing the form as context drops the call if the form is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        // The state is read again here because the query may have been closed or moved since the
        // error. The focus is set only when it differs from the query's row.
        if (MainTable->active() && MainTable->recNo() >= 0 &&
            cxGridPrincipalDBTV->focusedRecord() != MainTable->recNo())
            cxGridPrincipalDBTV->setFocusedRecord(MainTable->recNo());
    });
}

TF_ConsoleSolicitacaoCompraProdutosSolicitacao::~TF_ConsoleSolicitacaoCompraProdutosSolicitacao() {}

// m_naoExcluidas is not cleared, so a requisition marked earlier is marked again if it is in the
// new result.
void TF_ConsoleSolicitacaoCompraProdutosSolicitacao::openFor(double codigoEmpresa, double sequencialProduto) {
    MainTable->close();
    MainTable->paramByName("CODIGO_EMPRESA").setAsFloat(codigoEmpresa);
    MainTable->paramByName("SEQUENCIAL_PRODUTO").setAsFloat(sequencialProduto);
    MainTable->open();
}

// Rows of 10, 2.5 and 4 give 16.5; a closed query gives 0. The walk moves the query's cursor and
// does not put it back. If it posts a pending edit that the origin check refuses, the abort leaves
// this method without a total.
double TF_ConsoleSolicitacaoCompraProdutosSolicitacao::quantidadeTotal() {
    double total = 0;
    if (!MainTable->active()) return total;
    for (MainTable->first(); !MainTable->eof(); MainTable->next())
        total += MainTable->fieldByName("QUANTIDADE").asFloat();
    return total;
}

void TF_ConsoleSolicitacaoCompraProdutosSolicitacao::MainTableAfterOpen(dataaccess::Query& dataSet) {
    // Set once here: deleting the last row later leaves the button as it is.
    B_Excluir->setEnabled(!dataSet.isEmpty());
    dataSet.fieldByName("QUANTIDADE").displayFormat = kFormatoQuantidade;
}

// Returning lets the post go on to MainTableAfterPost. On a refusal the flag is set first, since
// the abort leaves the method and B_SairClick reads the flag afterwards.
void TF_ConsoleSolicitacaoCompraProdutosSolicitacao::MainTableBeforePost(dataaccess::Query& dataSet) {
    if (origemConsole(dataSet)) return;
    m_refused = true;
    ui::dialogs().warning(QString::fromUtf8(kSomenteConsoleAlteradas));
    // Drops the typed values, so the row shows its stored ones again and no longer has an edit
    // pending.
    dataSet.cancel();
    ui::silentAbort();
}

// Outside a transaction the statement commits on its own: each change is stored as it is posted.
void TF_ConsoleSolicitacaoCompraProdutosSolicitacao::MainTableAfterPost(dataaccess::Query& dataSet) {
    dataSet.applyUpdates();
}

void TF_ConsoleSolicitacaoCompraProdutosSolicitacao::B_ExcluirClick(QObject*) {
    // This also stops a click when the list has no row, so the code below can rely on a current
    // record.
    if (!origemConsole(*MainTable)) {
        ui::dialogs().warning(QString::fromUtf8(kSomenteConsoleExcluidas));
        ui::silentAbort();
    }
    if (!ui::dialogs().confirm(QString::fromUtf8("Deseja excluir registro?"))) return;
    // Taken before the delete, because afterwards the current record is no longer this row.
    const Chave chave = chaveDe(*MainTable, MainTable->recNo());
    // Removes the row from the local cache only; the server sees the delete in applyUpdates.
    MainTable->deleteRecord();
    try {
        MainTable->applyUpdates();
    } catch (...) {
        // Not deleted: the row comes back, marked, and no later change of this view sends the
        // delete again behind the buyer's back.
        MainTable->cancelUpdates();
        m_naoExcluidas.insert(chave);
        // The row is searched by key, as its position after the undo need not be the one it had.
        // The loop does not stop at a match, so the last matching row becomes the current one.
        for (int r = 0; r < MainTable->recordCount(); ++r)
            if (chaveDe(*MainTable, r) == chave) MainTable->moveTo(r);
        // The grid does not know that m_naoExcluidas has changed, so a repaint is requested to run
        // the cell painter again.
        cxGridPrincipalDBTV->viewport()->update();
        // The error still goes on to the caller after the row is restored.
        throw;
    }
}

// Reads the given record without moving the cursor, so the painter can call it while the user
// stands on another row. Year 2024 and number 153 give {2024.0, 153.0}; doubles hold whole numbers
// of this size exactly, so comparing keys with == is sound. The record must lie between 0 and
// recordCount() - 1.
TF_ConsoleSolicitacaoCompraProdutosSolicitacao::Chave
TF_ConsoleSolicitacaoCompraProdutosSolicitacao::chaveDe(const dataaccess::Query& q, int record) {
    return {q.valueAt(record, q.fieldByName("ANO_SOLICITACAO").index()).asFloat(),
            q.valueAt(record, q.fieldByName("NUMERO_SOLICITACAO").index()).asFloat()};
}

void TF_ConsoleSolicitacaoCompraProdutosSolicitacao::B_SairClick(QObject* sender) {
    // What is typed in an open cell belongs to the row being posted.
    m_refused = false;
    // The form stays open if the editor's content is not accepted or if committing it led to a
    // refused post.
    if (!cxGridPrincipalDBTV->commitOpenEditor() || m_refused) ui::silentAbort();
    // Posts what is still pending in the row. A refusal here aborts from the beforePost hook, so
    // the base class's close is not reached.
    if (MainTable->state() == dataaccess::DatasetState::Edit) MainTable->post();
    TF_Single_Form5::B_SairClick(sender);
}
