// What the console offers beyond the search itself: the net suggestion and "Sugerir", finding a
// product as the buyer types, the status line, filling the ticked rows at once, and the question
// before the buyer's work is left behind.

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <cmath>

#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "console/quantidades.h"
#include "dbhelpers/db_helpers.h"
#include "forms/NumEdit.h"
#include "grid/grid_delegate.h"
#include "grid/grid_view.h"
#include "ui/abort.h"
#include "ui/dialogs.h"
#include "ui/guard.h"

using dataaccess::Query;
using dataaccess::Value;

namespace {

// A null counts as zero, so an empty quantity can enter the sums and comparisons below, and
// asFloat is not asked of a null value.
double ouZero(const Value& v) {
    return v.isNull() ? 0 : v.asFloat();
}

// A quantity as the grid shows it, with the decimals it has.
QString quantidade(double v) {
    return QString::fromStdString(dataaccess::formatNumber(v, kFormatoQuantidade));
}

// Code and description as the find field compares them: accents and case left out.
QString normalizada(const QString& texto) {
    // Form D splits an accented letter into its base letter and a combining mark, and the loop
    // below drops the mark: "Pão" becomes "Pao" and then "pao". Both the typed text and the rows'
    // keys must go through here, or they stop matching.
    const QString decomposta = texto.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposta.size());
    for (QChar c : decomposta)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c);
    return out.toCaseFolded();
}

// The ticked rows' delivery date and note, in a small form of the ERP's kind.
class TF_PreencheMarcados : public TF_Single_Form5 {
  public:
    explicit TF_PreencheMarcados(QWidget* owner) : TF_Single_Form5(owner) {
        setObjectName("F_PreencheMarcados");
        setWindowTitle(QString::fromUtf8("Preencher Produtos Marcados"));
        // The dialog lives on the caller's stack and is read after exec returns: previsao and
        // observacao hold the answer, and they are filled by btnConfirmarClick alone.
        setModal(true);
        btnConfirmar = addToolButton("btnConfirmar", QString::fromUtf8("&Confirmar"),
                                     QString::fromUtf8("Preencher os produtos marcados"),
                                     style()->standardIcon(QStyle::SP_DialogApplyButton), 80);
        auto* grade = new QGridLayout(Panel_Body);
        chkPrevisao = new QCheckBox(QString::fromUtf8("Previsão de Entrega"), Panel_Body);
        chkPrevisao->setObjectName("chkPrevisao");
        edtPrevisao = new grid::DateEditor(Panel_Body);
        edtPrevisao->setObjectName("edtPrevisao");
        chkObservacao = new QCheckBox(QString::fromUtf8("Observação"), Panel_Body);
        chkObservacao->setObjectName("chkObservacao");
        edtObservacao = new QLineEdit(Panel_Body);
        edtObservacao->setObjectName("edtObservacao");
        edtObservacao->setMaxLength(112);
        grade->addWidget(chkPrevisao, 0, 0);
        grade->addWidget(edtPrevisao, 0, 1);
        grade->addWidget(chkObservacao, 1, 0);
        grade->addWidget(edtObservacao, 1, 1);
        grade->setColumnStretch(1, 1);
        resize(460, 150);
        // Typing in a field chooses it.
        connect(edtPrevisao, &QLineEdit::textEdited, chkPrevisao, [this] { chkPrevisao->setChecked(true); });
        connect(edtObservacao, &QLineEdit::textEdited, chkObservacao,
                [this] { chkObservacao->setChecked(true); });
        ui::connect(btnConfirmar, &QToolButton::clicked, this, &TF_PreencheMarcados::btnConfirmarClick);
    }

    // Checks the chosen fields and closes the form as accepted only when they all pass. A refusal
    // leaves through silentAbort with the form still open. The steps after each refusal rely on
    // that call not returning: escolhida is dereferenced right after the test for an empty date.
    void btnConfirmarClick(QObject*) {
        if (!chkPrevisao->isChecked() && !chkObservacao->isChecked()) {
            ui::dialogs().warning(QString::fromUtf8("Informe a Previsão de Entrega ou a Observação!"));
            ui::silentAbort();
        }
        if (chkPrevisao->isChecked()) {
            const auto escolhida = edtPrevisao->date();
            if (!escolhida) {
                ui::dialogs().warning(QString::fromUtf8("Previsão de Entrega inválida!"));
                edtPrevisao->setFocus();
                ui::silentAbort();
            }
            // The limit is the server's day without its time, so today is accepted and yesterday
            // is refused, whatever the clock of the workstation says.
            if (*escolhida < telok::DataServidor().dateOnly()) {
                ui::dialogs().warning(
                    QString::fromUtf8("A Previsão de Entrega não pode ser anterior a hoje!"));
                edtPrevisao->setFocus();
                ui::silentAbort();
            }
            previsao = escolhida->dateOnly();
        }
        // A ticked box with an empty field still sets observacao, to an empty text: the rows'
        // notes are then overwritten with nothing. An unticked box leaves it unset and the notes
        // stay as they are.
        if (chkObservacao->isChecked()) observacao = edtObservacao->text();
        accept();
    }

    QToolButton* btnConfirmar;
    QCheckBox* chkPrevisao;
    grid::DateEditor* edtPrevisao;
    QCheckBox* chkObservacao;
    QLineEdit* edtObservacao;
    // Unset means "leave this column of the rows alone", which differs from a value that happens
    // to be empty. The same holds for observacao.
    std::optional<dataaccess::DateTime> previsao;
    std::optional<QString> observacao;
};

} // namespace

// Wires the helpers to widgets that must already exist. The grid's model, the query and the
// recommendation must exist too, since the closing call to atualizaStatus reads the query at once.
void TF_ConsoleSolicitacaoCompraProdutos::montaAssistentes() {
    grdPrincipalColumnSUGESTAOLIQUIDA->headerColor = QColor(0xFE, 0xE7, 0x89);
    grdPrincipalColumnSUGESTAOLIQUIDA->onGetCellHint = [this](grid::GridColumn&, int r, const Value& v,
                                                              grid::CellHint& h) {
        grdPrincipalColumnSUGESTAOLIQUIDAGetCellHint(r, v, h);
    };

    ui::connect(btnSugerir, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::btnSugerirClick);
    ui::connect(b_PreencherMarcados, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::b_PreencherMarcadosClick);
    ui::connect(edtLocalizar, &QLineEdit::textChanged, this,
                &TF_ConsoleSolicitacaoCompraProdutos::edtLocalizarChange);
    edtLocalizar->installEventFilter(this);
    auto* localizar = new QAction(this);
    localizar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // With the window as its context, Ctrl+F works whichever control of the form has the focus,
    // the grid included.
    localizar->setShortcutContext(Qt::WindowShortcut);
    connect(localizar, &QAction::triggered, edtLocalizar, [this] {
        edtLocalizar->setFocus(Qt::ShortcutFocusReason);
        edtLocalizar->selectAll();
    });
    addAction(localizar);

    grid::GridModel* modelo = grdPrincipal->gridModel();
    // A long status line must not widen the window past the screen: it is cut at the window's
    // edge and read whole on hover.
    lblStatus->setMinimumWidth(1);
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(modelo, &grid::GridModel::recordsChanged, lblStatus, [this] { atualizaStatus(); });
    // The warehouse field takes part because typing another code there, before any search, must
    // already bring up the warning that the list is not of that warehouse.
    connect(edtAlmoxarifado, &QLineEdit::textChanged, lblStatus, [this] { atualizaStatus(); });
    // Sets the labels for the state before the first search; with the list closed this clears
    // them.
    atualizaStatus();
}

// --- net suggestion --------------------------------------------------------------------------

void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalColumnSUGESTAOLIQUIDAGetCellHint(int record,
                                                                                       const Value&,
                                                                                       grid::CellHint& hint) {
    // Shows the sum behind the column. With 120 recommended, 30 requested, 10 bought and packs of
    // 25, the first line ends in 80 and the second says that packs of 25 give 100. When the list
    // is closed or the record is out of range there are no parts, and the hint is left untouched.
    const auto p = recomendacao->parcelasDaSugestao(record);
    if (!p) return;
    const auto& [recomendada, solicitada, comprada, embalagem] = *p;
    // The same subtraction as in sugestaoLiquida, repeated because the hint shows the figure
    // before it is rounded up to packs. A change to one must be made to the other, or the hint
    // will contradict the cell.
    const double liquida = ouZero(recomendada) - ouZero(solicitada) - ouZero(comprada);
    QString texto = QString::fromUtf8("Recomendado %1 − Solicitado %2 − Comprado %3 = %4")
                        .arg(quantidade(ouZero(recomendada)), quantidade(ouZero(solicitada)),
                             quantidade(ouZero(comprada)), quantidade(liquida));
    if (liquida <= 0)
        texto += QString::fromUtf8("\nNada a comprar: sugestão 0");
    else if (ouZero(embalagem) > 0)
        texto += QString::fromUtf8("\nEmbalagem de %1: %2")
                     .arg(quantidade(ouZero(embalagem)), quantidade(console::Recomendacao::sugestaoLiquida(
                                                             recomendada, solicitada, comprada, embalagem)));
    hint.text = texto;
    hint.multiLine = true;
}

// One button does both jobs: sugere applies the suggestion or, if one is applied, takes it back.
// It answers false only when an attempt to apply found no row to fill, so undoing never brings up
// the message below.
void TF_ConsoleSolicitacaoCompraProdutos::btnSugerirClick(QObject*) {
    if (!Q_Principal->active()) return;
    const bool algo = recomendacao->sugere(visiveis());
    // The caption follows the recommendation's own state instead of being flipped here: an attempt
    // that fills nothing leaves "Sugerir" in place.
    btnSugerir->setText(recomendacao->sugestaoAplicada() ? QString::fromUtf8("Desfa&zer")
                                                         : QString::fromUtf8("Su&gerir"));
    if (!algo)
        ui::dialogs().information(
            QString::fromUtf8("Nenhum produto sem marca com Sugestão Líquida acima de zero."));
}

// --- find --------------------------------------------------------------------------------------

const QString& TF_ConsoleSolicitacaoCompraProdutos::chaveDeBusca(int record) const {
    // Returns the row's normalised code and description from a cache built for the whole list at
    // once, because the filter asks for every row at each change of the search text. The record
    // must be within the list, and the reference holds only until the next rebuild.
    const Query& q = *Q_Principal;
    // A changed row count is noticed here, but a new result with the same number of rows is not:
    // for that, m_chavesValidas has to be cleared.
    if (!m_chavesValidas || static_cast<int>(m_chaves.size()) != q.recordCount()) {
        const int codigo = q.fieldByName("CODIGO_PRODUTO").index();
        const int descricao = q.fieldByName("DESCRICAO").index();
        m_chaves.assign(static_cast<std::size_t>(q.recordCount()), QString());
        // The 0x1F character between the two parts keeps a match from running across them. Code 12
        // with description "3M" would otherwise be found by typing "123".
        for (int r = 0; r < q.recordCount(); ++r)
            m_chaves[static_cast<std::size_t>(r)] =
                normalizada(QString::fromStdString(q.valueAt(r, codigo).asString()) + QChar(0x1F) +
                            QString::fromStdString(q.valueAt(r, descricao).asString()));
        m_chavesValidas = true;
    }
    return m_chaves[static_cast<std::size_t>(record)];
}

console::Visiveis TF_ConsoleSolicitacaoCompraProdutos::visiveis() const {
    // An empty function stands for "no filter". The recommendation tests for it before calling, so
    // it must stay distinct from a function that accepts every row.
    if (m_busca.isEmpty()) return {};
    // The function reads m_busca when it is called, not when it is made, and it holds this: it is
    // meant for use during the call it is passed to.
    return [this](int r) { return linhaVisivel(r); };
}

bool TF_ConsoleSolicitacaoCompraProdutos::linhaVisivel(int record) const {
    // Without a search text, or with the list closed, every row counts as visible and the key
    // cache is not touched.
    if (m_busca.isEmpty() || !Q_Principal->active()) return true;
    return chaveDeBusca(record).contains(m_busca);
}

void TF_ConsoleSolicitacaoCompraProdutos::edtLocalizarChange(QObject*) {
    // Trimming and normalising come before the comparison, so a trailing space or a change of case
    // does not filter the grid again.
    const QString busca = normalizada(edtLocalizar->text().trimmed());
    if (busca == m_busca) return;
    // Must be set before the filter is handed over, since linhaVisivel compares the rows with this
    // member.
    m_busca = busca;
    if (m_busca.isEmpty())
        grdPrincipal->setRecordFilter(nullptr);
    else
        grdPrincipal->setRecordFilter([this](int r) { return linhaVisivel(r); });
    // Opens the groups so that matches inside a collapsed one are seen. It also runs when the
    // field is emptied.
    grdPrincipal->fullExpand();
}

// --- status line -------------------------------------------------------------------------------

void TF_ConsoleSolicitacaoCompraProdutos::atualizaStatus() {
    // Recalculates both labels from the whole list at each call, keeping no running totals that
    // could drift from the rows.
    const Query& q = *Q_Principal;
    if (!q.active()) {
        lblStatus->clear();
        lblListaPendente->clear();
        return;
    }
    // Which warehouse the list is of; a warehouse typed and not yet searched is told in red beside
    // its name, so that the rows of the last one are not taken for its own.
    const double daLista = Q_Principal->paramByName("CODIGO_ALMOXARIFADO").value().asFloat();
    // The list's own warehouse is taken from the query's parameter, not from the field. If the
    // list is of 3 and the buyer types 7, the two differ and the warning names 3.
    const double digitado = static_cast<double>(edtAlmoxarifado->Value());
    QString almoxarifado = QString::fromUtf8("Almoxarifado %1").arg(daLista);
    if (!m_nomeAlmoxarifadoDaLista.isEmpty())
        almoxarifado += QString::fromUtf8(" – ") + m_nomeAlmoxarifadoDaLista;
    lblListaPendente->setText(
        digitado == daLista ? QString()
                            : QString::fromUtf8("Não localizado: a lista abaixo é do %1 (clique em Localiza)")
                                  .arg(almoxarifado));
    const int sel = q.fieldByName("SELECIONADO").index();
    const int qtd = q.fieldByName("QUANTIDADE_RECOMENDADA").index();
    const int cmp = q.fieldByName("CUSTO_MEDIO").index();
    int marcados = 0;
    double quantidadeMarcada = 0, valorMarcado = 0;
    for (int r = 0; r < q.recordCount(); ++r) {
        // A null tick counts as not ticked. Rows hidden by the find field are still counted, so
        // the ticked total may exceed the number of rows shown.
        if (ouZero(q.valueAt(r, sel)) != 1) continue;
        ++marcados;
        const double x = ouZero(q.valueAt(r, qtd));
        quantidadeMarcada += x;
        // The value is quantity times average cost, with nulls as zero: 12 at 2.50 adds 30, and a
        // product without a cost adds quantity but no value.
        valorMarcado += x * ouZero(q.valueAt(r, cmp));
    }
    auto numero = [](double v, const char* formato) {
        return QString::fromStdString(dataaccess::formatValue(Value(v), formato));
    };
    // All six texts are passed in a single arg call, which replaces the markers in one pass: a
    // warehouse name containing "%1" is not expanded again. The warehouse is the last argument
    // though its marker comes first.
    lblStatus->setText(
        QString::fromUtf8("%6   |   Exibindo %1 de %2 produtos   |   Marcados: %3   |   Quantidade: %4   "
                          "|   Valor: %5")
            .arg(numero(grdPrincipal->gridModel()->shownRecordCount(), ",0"), numero(q.recordCount(), ",0"),
                 numero(marcados, ",0"), quantidade(quantidadeMarcada), numero(valorMarcado, ",0.00"),
                 almoxarifado));
    lblStatus->setToolTip(lblStatus->text());
}

// --- filling the ticked rows ---------------------------------------------------------------------

void TF_ConsoleSolicitacaoCompraProdutos::b_PreencherMarcadosClick(QObject*) {
    Query& q = *Q_Principal;
    // Stores the row being edited first, so that a tick just made is seen by the loop below.
    if (q.active() && q.state() == dataaccess::DatasetState::Edit) q.post();
    bool algum = false;
    // The -1 is never used as an index, because the loop does not run while the list is closed.
    const int sel = q.active() ? q.fieldByName("SELECIONADO").index() : -1;
    // Looks for one row that is both ticked and visible, the same rule the filling uses. The
    // dialog thus never opens when it would have nothing to fill.
    for (int r = 0; q.active() && r < q.recordCount() && !algum; ++r)
        algum = ouZero(q.valueAt(r, sel)) == 1 && linhaVisivel(r);
    if (!algum) {
        ui::dialogs().warning(QString::fromUtf8("Marque os produtos que deseja preencher!"));
        return;
    }
    TF_PreencheMarcados dialogo(this);
    dialogo.initialize();
    if (dialogo.exec() != QDialog::Accepted) return;
    preencheMarcados(dialogo.previsao, dialogo.observacao);
}

void TF_ConsoleSolicitacaoCompraProdutos::preencheMarcados(
    const std::optional<dataaccess::DateTime>& previsao, const std::optional<QString>& observacao) {
    // Ticked rows the find field hides are not filled: the buyer does not see them.
    recomendacao->preencheMarcados(previsao, observacao, visiveis());
}

// --- leaving -------------------------------------------------------------------------------------

bool TF_ConsoleSolicitacaoCompraProdutos::existemAlteracoes() const {
    return recomendacao->existemAlteracoes();
}

// Esc, "Sair" and the window's close all end here: a buyer's ticks and edits are not thrown away
// by one key without a question.
void TF_ConsoleSolicitacaoCompraProdutos::reject() {
    // An error while asking (a row that cannot be posted) keeps the console open.
    bool sair = false;
    // sair becomes true only in the last statement of the guarded block. The open edit is posted
    // before the question because a change still in the editor would otherwise be missed by
    // existemAlteracoes.
    ui::guard(this, [&] {
        if (Q_Principal->active() && Q_Principal->state() == dataaccess::DatasetState::Edit)
            Q_Principal->post();
        // With nothing ticked or changed the question is skipped and the form closes at once.
        sair = !existemAlteracoes() ||
               ui::dialogs().confirmDefaultNo(QString::fromUtf8(
                   "Existem produtos marcados ou alterados que não geraram solicitação. Deseja sair?"));
    });
    if (sair) TF_Single_Form5::reject();
}
