/*
 * Shows a buyer the purchase recommendation of one warehouse in a banded grid, where rows can be
 * ticked and edited. The constructor builds the grid over Q_Principal, a pointer into the
 * Recomendacao the form owns, and wires the handlers. The first show, the months field and the
 * minimum-stock box all search through btnLocalizaClick, which checks the fields and pending edits
 * before it calls recomendacao->localiza, then regroups the rows and refreshes the status.
 * Handlers give up through ui::silentAbort, and the code after such a call relies on it not
 * returning. Three flags keep startup, focus changes and the closing grouping list from running a
 * handler at the wrong moment.
 */
#include "console/U_ConsoleSolicitacaoCompraProdutos.h"

#include "console_sql/pesquisa_almoxarifado.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "console/colunas_recomendacao.h"
#include "console/console_factory.h"
#include "dbhelpers/db_helpers.h"
#include "dbhelpers/settings.h"
#include "forms/NumEdit.h"
#include "grid/grid_view.h"
#include "gridexcel/exporta_grid.h"
#include "search/C_PesquisaGlobal5.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui_U_ConsoleSolicitacaoCompraProdutos.h"

using dataaccess::Query;
using dataaccess::Value;

namespace {

// The four 16 by 16 pictures of the console, by their index in its image list (the status column
// stores the index).
enum Imagem : int {
    EstoqueNoMinimo = 0,   // stock at or below the minimum
    CoberturaCurta = 1,    // coverage below the lead time
    CoberturaNoLimite = 2, // coverage equal to the lead time
    Lupa = 3,              // the glyph of the search and list buttons
};

// Draws the picture in code on a transparent 16 by 16 pixmap, so the console needs no image
// resource for it. Each case sets its own pen and brush, because drawText and the outlines use the
// pen while the discs are filled by the brush.
QIcon icone(Imagem qual) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    switch (qual) {
    case EstoqueNoMinimo: // red disc with "!"
        p.setBrush(QColor(0xD3, 0x2F, 0x2F));
        // Without a pen the disc gets no outline; the white pen set after it is for the text
        // alone.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "!");
        break;
    case CoberturaCurta: { // orange triangle with "!"
        QPainterPath tri;
        tri.moveTo(8, 1);
        tri.lineTo(15, 15);
        tri.lineTo(1, 15);
        tri.closeSubpath();
        p.fillPath(tri, QColor(0xF5, 0x7C, 0x00));
        p.setPen(Qt::white);
        // The text box starts 3 pixels down and is 13 high, so the mark is centred at 9.5 instead
        // of 8, in the wider lower part of the triangle.
        p.drawText(QRect(0, 3, 16, 13), Qt::AlignCenter, "!");
        break;
    }
    case CoberturaNoLimite: // amber disc with "="
        p.setBrush(QColor(0xF9, 0xA8, 0x25));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "=");
        break;
    case Lupa: // magnifying glass
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    }
    return QIcon(pm);
}

QColor cor(const char* hex) {
    return QColor(QString::fromLatin1(hex));
}

} // namespace

// The order of the steps matters: first the designed widgets, then the image list and the
// recommendation, which montaGrade uses, then the stored layout, which needs the finished columns,
// and the connections last.
TF_ConsoleSolicitacaoCompraProdutos::TF_ConsoleSolicitacaoCompraProdutos(QWidget* owner)
    : TF_Single_Form5(owner), m_ui(std::make_unique<Ui::TF_ConsoleSolicitacaoCompraProdutosBody>()) {
    setObjectName("F_ConsoleSolicitacaoCompraProdutos");
    setWindowTitle(QString::fromUtf8("Console de Solicitação de Compras de Produtos"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1046, 666);
    // Maximised by design: also when the startup stops at a message before maximising it.
    setWindowState(windowState() | Qt::WindowMaximized);

    B_Sair->setFixedWidth(72);
    btnLocaliza =
        addToolButton("btnLocaliza", QString::fromUtf8("&Localiza"), QString::fromUtf8("Atualiza Tela"),
                      style()->standardIcon(QStyle::SP_BrowserReload), 72);
    btnSugerir =
        addToolButton("btnSugerir", QString::fromUtf8("Su&gerir"),
                      QString::fromUtf8("Marcar os produtos com Sugestão Líquida e preencher a Quantidade"),
                      style()->standardIcon(QStyle::SP_DialogYesButton), 110);

    auto* layout = new QVBoxLayout(Panel_Body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(Panel_Body);
    m_ui->setupUi(body);
    layout->addWidget(body);
    // These members are plain pointers to widgets that setupUi created under body, so Qt's parent
    // chain deletes them, not this class. They have no value before this point.
    pnlTop = m_ui->pnlTop;
    Label1 = m_ui->Label1;
    edtAlmoxarifado = m_ui->edtAlmoxarifado;
    B_Almoxarifado = m_ui->B_Almoxarifado;
    txtAlmoxarifado = m_ui->txtAlmoxarifado;
    lblListaPendente = m_ui->lblListaPendente;
    Panel1 = m_ui->Panel1;
    chkEstoqueMinimo = m_ui->chkEstoqueMinimo;
    Label2 = m_ui->Label2;
    cmbAgrupamento = m_ui->cmbAgrupamento;
    Label3 = m_ui->Label3;
    edtMeses = m_ui->edtMeses;
    Label4 = m_ui->Label4;
    Label5 = m_ui->Label5;
    edtLocalizar = m_ui->edtLocalizar;
    btnGeraSolicitacoes = m_ui->btnGeraSolicitacoes;
    cxGrid1 = m_ui->cxGrid1;
    Panel2 = m_ui->Panel2;
    b_SelecionarTodos = m_ui->b_SelecionarTodos;
    b_DesmarcarTodos = m_ui->b_DesmarcarTodos;
    b_InverterSelecao = m_ui->b_InverterSelecao;
    b_Expandir = m_ui->b_Expandir;
    b_Retrair = m_ui->b_Retrair;
    btnExportaExcel = m_ui->btnExportaExcel;
    b_PreencherMarcados = m_ui->b_PreencherMarcados;
    lblStatus = m_ui->lblStatus;
    edtAlmoxarifado->setAlignment(Qt::AlignRight);
    edtMeses->setAlignment(Qt::AlignRight);
    setTabOrder(edtAlmoxarifado, chkEstoqueMinimo);

    // Glyphs of the small buttons.
    B_Almoxarifado->setIcon(icone(Lupa));
    const std::pair<QToolButton*, QStyle::StandardPixmap> glifos[] = {
        {b_SelecionarTodos, QStyle::SP_DialogApplyButton},
        {b_DesmarcarTodos, QStyle::SP_DialogCancelButton},
        {b_InverterSelecao, QStyle::SP_BrowserReload},
        {b_Expandir, QStyle::SP_ArrowDown},
        {b_Retrair, QStyle::SP_ArrowUp},
        {btnExportaExcel, QStyle::SP_DialogSaveButton},
        {b_PreencherMarcados, QStyle::SP_FileDialogDetailedView}};
    for (const auto& [b, pix] : glifos) {
        b->setIcon(style()->standardIcon(pix));
        b->setFixedSize(28, 27);
        b->setAutoRaise(true);
    }

    cxImageList1 = new grid::ImageList("cxImageList1", this);
    // Must follow the order of Imagem: the status column and the edit buttons refer to a picture
    // by its position in this list, so a new picture goes at the end of both.
    for (Imagem i : {EstoqueNoMinimo, CoberturaCurta, CoberturaNoLimite, Lupa}) cxImageList1->add(icone(i));

    recomendacao = std::make_unique<console::Recomendacao>();
    // Set before any search can run, so the first one, started by FormShow, already has the limit.
    // When it is exceeded, localiza throws TempoEsgotado, which btnLocalizaClick handles.
    recomendacao->defineTempoLimite(telok::loadDeploymentSettings().tempoLimitePesquisa);
    // Borrowed from recomendacao, which owns the query: the pointer holds only while that object
    // lives, and replacing the object would mean setting this, the callback and the grid's query
    // again.
    Q_Principal = &recomendacao->linhas();
    recomendacao->aposAbrir = [this] { Q_PrincipalAfterOpen(*Q_Principal); };

    montaGrade();
    // The buyer's own layout of the grid, over the designed one (which the header menu restores).
    grdPrincipal->markDefaultLayout();
    // Read after montaGrade because the key contains the grid's name and the saved entries apply
    // to columns that must already exist. With nothing stored, an empty list is passed.
    grdPrincipal->applyColumnLayout(configuracoes().value(chaveDoLayout()).toStringList());

    ui::connect(btnLocaliza, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::btnLocalizaClick);
    ui::connect(B_Almoxarifado, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::B_AlmoxarifadoClick);
    ui::connect(chkEstoqueMinimo, &QCheckBox::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::chkEstoqueMinimoClick);
    // The list closing, chosen or not, applies the grouping; a choice made with the keys on the
    // closed list applies it too.
    cmbAgrupamento->view()->parentWidget()->installEventFilter(this);
    // With the flag set, the list has just closed and the timer started in eventFilter will do the
    // grouping, so this call is skipped. With arrow keys on the closed list nothing hides, the
    // flag stays false and the grouping is applied here.
    ui::connect(cmbAgrupamento, qOverload<int>(&QComboBox::activated), this, [this](QObject* sender) {
        if (!m_listaDeAgrupamentoFechada) cmbAgrupamentoPropertiesCloseUp(sender);
    });
    ui::connect(btnGeraSolicitacoes, &QPushButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::btnGeraSolicitacoesClick);
    ui::connect(b_SelecionarTodos, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::b_SelecionarTodosClick);
    ui::connect(b_DesmarcarTodos, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::b_DesmarcarTodosClick);
    ui::connect(b_InverterSelecao, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::b_InverterSelecaoClick);
    ui::connect(b_Expandir, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::b_ExpandirClick);
    ui::connect(b_Retrair, &QToolButton::clicked, this, &TF_ConsoleSolicitacaoCompraProdutos::b_RetrairClick);
    ui::connect(btnExportaExcel, &QToolButton::clicked, this,
                &TF_ConsoleSolicitacaoCompraProdutos::btnExportaExcelClick);
    // These exits are callbacks, not signals, so they are put under ui::guard by hand, as are the
    // cell buttons in ligaEventos.
    edtAlmoxarifado->OnExit = [this](TNumEdit* s) { ui::guard(s, [&] { edtAlmoxarifadoExit(s); }); };
    edtMeses->OnExit = [this](TNumEdit* s) { ui::guard(s, [&] { edtMesesExit(s); }); };
    edtAlmoxarifado->installEventFilter(this);
    montaAssistentes();
}

// Defined here although empty: the header only forward-declares the Ui class, and the unique_ptr
// that holds it needs the complete type to delete it.
TF_ConsoleSolicitacaoCompraProdutos::~TF_ConsoleSolicitacaoCompraProdutos() {}

// Lets callers open the console through the factory header, as a plain QWidget, without including
// this class.
QWidget* console::criaConsole(QWidget* owner) {
    return forms::create<TF_ConsoleSolicitacaoCompraProdutos>(owner);
}

// The user's settings of the module, in the user's configuration folder.
QSettings& TF_ConsoleSolicitacaoCompraProdutos::configuracoes() {
    // One object shared by all forms of this class, created on the first call. The INI format
    // keeps the settings in a file on each platform, also where the native store would be the
    // registry.
    static QSettings s(QSettings::IniFormat, QSettings::UserScope, "Telok", "compras");
    return s;
}

// Gives "layout/F_ConsoleSolicitacaoCompraProdutos/" followed by the grid's object name. Changing
// either name makes layouts already saved unreachable, and the grid then opens as designed. Needs
// grdPrincipal to exist.
QString TF_ConsoleSolicitacaoCompraProdutos::chaveDoLayout() const {
    return QStringLiteral("layout/") + objectName() + QLatin1Char('/') + grdPrincipal->objectName();
}

void TF_ConsoleSolicitacaoCompraProdutos::FormDestroy(QObject* sender) {
    TF_Single_Form5::FormDestroy(sender);
    configuracoes().setValue(chaveDoLayout(), grdPrincipal->columnLayout());
    // Writes the file now instead of leaving it to a later moment chosen by QSettings, whose
    // static object lives until the program ends.
    configuracoes().sync();
}

// Styles come first because montaColunas measures texts with the content font; columns come before
// editors and events, which use the column pointers it fills. The query is attached last, to a
// view that is already complete.
void TF_ConsoleSolicitacaoCompraProdutos::montaGrade() {
    grdPrincipal = cxGrid1->createView<grid::BandedTableView>("grdPrincipal");
    grid::BandedTableView* v = grdPrincipal;
    v->options.cellHints = true;
    v->options.tabMovesBetweenCells = true;
    v->options.enterMovesToNextCell = true;
    v->options.deleting = false;
    v->options.inserting = false;
    v->options.columnAutoWidth = true;
    v->options.immediatePost = true;
    v->options.assignGroupValuesOnInsert = true;
    v->options.restoreExpansionOnReload = true;
    v->options.sorting = true;
    // The grid moves between its cells on Enter; the form's Enter rule leaves it the key.
    v->setProperty(forms::ConsumesEnterProperty, true);
    v->styles.content = QFont("Verdana", 8);
    v->styles.contentColor = Qt::white;
    // grdPrincipalCustomDrawCell recognises the striped rows by comparing the background with this
    // very colour. Change it in both places, or the striped rows get the light tones too.
    v->styles.oddColor = cor("#F4F4F4");
    v->applyStyles();
    montaColunas(v);
    montaEditores();
    ligaEventos(v);
    v->setQuery(Q_Principal);
}

// The designed grid, and what only the screen has: the columns the form keeps, headings in white.
void TF_ConsoleSolicitacaoCompraProdutos::montaColunas(grid::BandedTableView* v) {
    console::montaGradeDaRecomendacao(*v, *recomendacao);
    // Holds the address of each member, not its value, so the loop below can fill the members
    // themselves.
    const std::pair<grid::GridColumn**, const char*> guardadas[] = {
        {&grdPrincipalColumnSELECIONADO, "grdPrincipalColumnSELECIONADO"},
        {&grdPrincipalFamilia, "grdPrincipalFamilia"},
        {&grdPrincipalGrupo, "grdPrincipalGrupo"},
        {&grdPrincipalLinha, "grdPrincipalLinha"},
        {&grdPrincipalColumn11, "grdPrincipalColumn11"},
        {&grdPrincipalColumn12, "grdPrincipalColumn12"},
        {&grdPrincipalColumnSUGESTAOLIQUIDA, "grdPrincipalColumnSUGESTAOLIQUIDA"},
        {&grdPrincipalColumnQUANTIDADE, "grdPrincipalColumnQUANTIDADE"},
        {&grdPrincipalColumnPREVISAOENTREGA, "grdPrincipalColumnPREVISAOENTREGA"},
        {&grdPrincipalColumnOBS, "grdPrincipalColumnOBS"},
        {&grdPrincipalColumn22, "grdPrincipalColumn22"}};
    for (const auto& [membro, nome] : guardadas) *membro = v->column(QString::fromLatin1(nome));
    for (const char* branco : {"grdPrincipalColumn10", "grdPrincipalColumn14"}) {
        v->column(branco)->headerTextColor = Qt::white;
        v->column(branco)->headerBold = true;
    }
    // The tick, the code and the status stay readable however narrow the view: the other columns
    // share what is left.
    grdPrincipalColumnSELECIONADO->minWidth = 39;
    v->column("grdPrincipalColumn2")->minWidth = 61;
    grdPrincipalColumn22->minWidth = 30;
    // Figures of the usual size, and whole dates, fit however narrow the window; a larger one
    // shows "###" rather than cut digits.
    const QFontMetrics fm(v->styles.content);
    // Minimum width for a sample text: its width in the grid's font plus 10 for margins, plus any
    // extra. A sample 50 pixels wide gives 60, or 78 with an extra of 18. Measuring instead of
    // fixing numbers keeps the floors right when the font changes.
    const auto piso = [&](const char* amostra, int extra = 0) {
        return fm.horizontalAdvance(amostra) + 10 + extra;
    };
    for (const char* c : {"grdPrincipalColumn5", "grdPrincipalColumn6", "grdPrincipalColumn8",
                          "grdPrincipalColumn10", "grdPrincipalColumn13", "grdPrincipalColumn14",
                          "grdPrincipalColumn15", "grdPrincipalColumn16", "grdPrincipalColumn17"})
        v->column(c)->minWidth = piso("9.999,99");
    for (const char* c : {"grdPrincipalColumn7", "grdPrincipalColumn9"})
        v->column(c)->minWidth = piso("9.999");
    // The extra 18 leaves room for the button these two cells carry, which montaEditores keeps
    // visible at all times.
    for (grid::GridColumn* c : {grdPrincipalColumn11, grdPrincipalColumn12})
        c->minWidth = piso("9.999,5", 18);
    for (grid::GridColumn* c : {grdPrincipalColumnSUGESTAOLIQUIDA, grdPrincipalColumnQUANTIDADE})
        c->minWidth = piso("9.999,5");
    for (grid::GridColumn* c : {v->column("grdPrincipalColumn18"), grdPrincipalColumnPREVISAOENTREGA})
        c->minWidth = piso("00/00/0000");
    // The description names the product: enough of it stays readable beside the figures.
    v->column("grdPrincipalColumn3")->minWidth = piso("Queijo Minas Fres");
}

// The pictures of the status and the buttons of the requested and ordered cells.
void TF_ConsoleSolicitacaoCompraProdutos::montaEditores() {
    for (auto [col, dica] : {std::pair{grdPrincipalColumn11, "Visualizar Solicitação de Compras"},
                             std::pair{grdPrincipalColumn12, "Visualizar Ordem de Compra"}}) {
        col->editor = grid::EditorKind::ButtonEdit;
        col->buttonEdit.images = cxImageList1;
        // The figure itself cannot be typed over; the cell is there to be read and to have its
        // button clicked.
        col->buttonEdit.readOnlyText = true;
        col->buttonEdit.alwaysShowButtons = true;
        col->buttonEdit.buttons = {grid::EditButton{Lupa, QString(), QString::fromUtf8(dica), true}};
    }
    grdPrincipalColumn22->imageList.images = cxImageList1;
    // The stored status 0, 1 or 2 picks the picture of the same index; a null status gets -1,
    // which is no position in the list, so the cell has no picture. A new status value needs a
    // line here as well as a picture.
    grdPrincipalColumn22->imageList.items = {{Value(0.0), EstoqueNoMinimo, {}},
                                             {Value(1.0), CoberturaCurta, {}},
                                             {Value(2.0), CoberturaNoLimite, {}},
                                             {Value(), -1, {}}};
}

// The view's events go to the form's handlers.
void TF_ConsoleSolicitacaoCompraProdutos::ligaEventos(grid::BandedTableView* v) {
    v->onCustomDrawCell = [this](grid::CustomDrawCell& cell) { grdPrincipalCustomDrawCell(cell); };
    grdPrincipalColumn11->onGetCellHint = [this](grid::GridColumn&, int r, const Value& val,
                                                 grid::CellHint& h) {
        grdPrincipalColumn11GetCellHint(r, val, h);
    };
    grdPrincipalColumn12->onGetCellHint = [this](grid::GridColumn&, int r, const Value& val,
                                                 grid::CellHint& h) {
        grdPrincipalColumn12GetCellHint(r, val, h);
    };
    grdPrincipalColumn22->onGetCellHint = [this](grid::GridColumn&, int r, const Value& val,
                                                 grid::CellHint& h) {
        grdPrincipalColumn22GetCellHint(r, val, h);
    };
    grdPrincipalColumnOBS->onGetDisplayText = [this](grid::GridColumn&, int r, QString& text) {
        grdPrincipalColumnOBSGetDisplayText(r, text);
    };
    grdPrincipalColumn11->onButtonClick = [this](grid::GridColumn& c, int, int) {
        ui::guard(&c, [&] { grdPrincipalColumn11PropertiesButtonClick(&c); });
    };
    grdPrincipalColumn12->onButtonClick = [this](grid::GridColumn& c, int, int) {
        ui::guard(&c, [&] { grdPrincipalColumn12PropertiesButtonClick(&c); });
    };
}

// Sees events before the watched object does: returning true stops them there, and whatever is not
// handled goes on to the base form. The Hide branch does not return, so the list still closes in
// the normal way.
bool TF_ConsoleSolicitacaoCompraProdutos::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == cmbAgrupamento->view()->parentWidget() &&
        !m_listaDeAgrupamentoFechada) {
        // The list closes before the row chosen becomes current: the grouping is applied once
        // that is done, and activated, which comes in between, leaves it to this.
        m_listaDeAgrupamentoFechada = true;
        // A delay of 0 runs this once control is back in the event loop, when currentIndex already
        // holds the new choice. Sequence for a click on a row: Hide sets the flag, activated finds
        // it set and does nothing, the timer clears it and groups once. With this as context, the
        // call is dropped if the form is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_listaDeAgrupamentoFechada = false;
            ui::guard(cmbAgrupamento, [&] { cmbAgrupamentoPropertiesCloseUp(cmbAgrupamento); });
        });
    }
    // Qt sends ShortcutOverride before a key can fire a shortcut. Accepting it claims the key,
    // which then arrives as an ordinary KeyPress. The branches below therefore accept on both
    // events but act only on KeyPress, or the action would run twice.
    const bool tecla = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    auto* k = tecla ? static_cast<QKeyEvent*>(event) : nullptr;
    // Esc in the find field clears it; the form's Esc ("Sair") does not see it.
    if (k && watched == edtLocalizar && k->key() == Qt::Key_Escape) {
        event->accept();
        if (event->type() == QEvent::KeyPress) edtLocalizar->clear();
        return event->type() == QEvent::KeyPress;
    }
    // Alt+S is "Gerar Solicitações" on this screen ("Sair" shares the letter; Esc leaves).
    if (k && k->key() == Qt::Key_S && k->modifiers() == Qt::AltModifier) {
        auto* w = qobject_cast<QWidget*>(watched);
        // An ignored key event travels from the focused widget up through its parents, and the
        // filter may meet it more than once. Matching only the widget with the focus, or the form
        // when there is none, makes one key press give one click. Other windows are left out.
        if (w && w->window() == this && isActiveWindow() && w == (focusWidget() ? focusWidget() : this)) {
            event->accept();
            if (event->type() == QEvent::KeyPress) btnGeraSolicitacoes->animateClick();
            return event->type() == QEvent::KeyPress;
        }
    }
    if (watched == edtAlmoxarifado && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        ui::guard(edtAlmoxarifado, [&] { edtAlmoxarifadoKeyDown(edtAlmoxarifado, key); });
        // F3 has already opened the search through the handler, so the field must not receive it.
        // Other keys pass on and are typed as usual.
        if (key == Qt::Key_F3) return true;
    }
    return TF_Single_Form5::eventFilter(watched, event);
}

void TF_ConsoleSolicitacaoCompraProdutos::FormShow(QObject* sender) {
    TF_Single_Form5::FormShow(sender);
    // The startup belongs to the first show only: showing the form again (restored, un-hidden)
    // must keep the buyer's warehouse, ticks and edits.
    if (m_iniciado) return;
    // Set before the steps below, since two of them can stop at a message: a startup that was cut
    // short is not repeated on the next show.
    m_iniciado = true;
    edtAlmoxarifado->setValue(console::Recomendacao::almoxarifadoPadrao());
    // Called directly because setting the value does not leave the field. It fills in the name,
    // and for an unknown warehouse it aborts here, so no search is attempted.
    edtAlmoxarifadoExit(edtAlmoxarifado);
    btnLocalizaClick(btnLocaliza);
    showMaximized();
}

// Checks the typed warehouse and shows its name. A 0 means nothing was typed: the name is cleared
// and no message appears, as the search gives its own. An unknown number warns, takes the focus
// back and aborts, leaving the earlier name on screen.
void TF_ConsoleSolicitacaoCompraProdutos::edtAlmoxarifadoExit(QObject*) {
    const double almoxarifado = static_cast<double>(edtAlmoxarifado->Value());
    if (almoxarifado == 0) {
        txtAlmoxarifado->clear();
        return;
    }
    const std::optional<std::string> nome = console::Recomendacao::nomeDoAlmoxarifado(almoxarifado);
    if (!nome) {
        ui::dialogs().warning(
            QString::fromUtf8("Almoxarifado inexistente ou não pertence a empresa selecionada!"));
        // The focus goes back without the field it had reached reacting to being left.
        m_devolvendoFoco = true;
        edtAlmoxarifado->setFocus();
        m_devolvendoFoco = false;
        ui::silentAbort();
    }
    // Reached only with a name found, because silentAbort above does not come back; that is what
    // makes reading the optional valid.
    txtAlmoxarifado->setText(QString::fromStdString(*nome));
}

void TF_ConsoleSolicitacaoCompraProdutos::edtAlmoxarifadoKeyDown(QObject*, int key) {
    // Goes through the button instead of its handler, so F3 does nothing while the button is
    // disabled.
    if (key == Qt::Key_F3) B_Almoxarifado->click();
}

void TF_ConsoleSolicitacaoCompraProdutos::B_AlmoxarifadoClick(QObject*) {
    const Value escolhido = F_PesquisaGlobal5->Open(QString::fromUtf8(::pesquisa_almoxarifado).trimmed(), 1,
                                                    2, 3, pgWordSearch, "");
    // Null means that nothing was chosen: the field and its name stay as they were.
    if (escolhido.isNull()) return;
    edtAlmoxarifado->setValue(escolhido.asFloat());
    // Runs the same check as typing the number would. The list is not searched here; it keeps
    // showing the previous warehouse until the next search.
    edtAlmoxarifadoExit(edtAlmoxarifado);
}

void TF_ConsoleSolicitacaoCompraProdutos::edtMesesExit(QObject*) {
    // edtAlmoxarifadoExit is giving the focus back after an error, and moving it makes this field
    // report an exit. Searching now would put a second message on top of the first.
    if (m_devolvendoFoco) return;
    // Without a warehouse a search could only warn, so passing through the field stays silent.
    if (edtAlmoxarifado->Value() <= 0) return;
    // Passing through the field reloads only when the list on screen was not searched with these
    // months and this warehouse: a reload drops the buyer's ticks and edits.
    if (Q_Principal->active() &&
        Q_Principal->paramByName("MESES").value().asFloat() == static_cast<double>(edtMeses->Value()) &&
        Q_Principal->paramByName("CODIGO_ALMOXARIFADO").value().asFloat() ==
            static_cast<double>(edtAlmoxarifado->Value()))
        return;
    btnLocaliza->click();
}

// Connected to clicked, which Qt emits for the user's click but not for setChecked. That lets
// btnLocalizaClick put the box back without starting another search.
void TF_ConsoleSolicitacaoCompraProdutos::chkEstoqueMinimoClick(QObject*) {
    btnLocaliza->click();
}

void TF_ConsoleSolicitacaoCompraProdutos::cmbAgrupamentoPropertiesCloseUp(QObject*) {
    AplicaAgrupamento();
}

// Reads the fields as they stand now, which can differ from the search behind the list on screen.
// For the latter, edtMesesExit and btnLocalizaClick read the parameters of Q_Principal.
console::Pedido TF_ConsoleSolicitacaoCompraProdutos::pedidoDigitado() const {
    return {static_cast<double>(edtAlmoxarifado->Value()), static_cast<double>(edtMeses->Value()),
            chkEstoqueMinimo->isChecked()};
}

console::Agrupamento TF_ConsoleSolicitacaoCompraProdutos::agrupamento() const {
    // Only index 1 groups by product line; index 0, and -1 for no choice, fall to family and
    // group. The order of the items in the designed list must agree with this.
    return cmbAgrupamento->currentIndex() == 1 ? console::Agrupamento::Linha
                                               : console::Agrupamento::FamiliaGrupo;
}

// Runs its checks from cheapest to most intrusive: warehouse, months, open editor, then the
// question about unsaved work. Each refusal aborts before localiza, so the list on screen and its
// edits survive.
void TF_ConsoleSolicitacaoCompraProdutos::btnLocalizaClick(QObject*) {
    if (edtAlmoxarifado->Value() <= 0) {
        ui::dialogs().warning(QString::fromUtf8("É Necessário informar o Almoxarifado!"));
        if (edtAlmoxarifado->isEnabled() && edtAlmoxarifado->isVisible()) edtAlmoxarifado->setFocus();
        ui::silentAbort();
    }
    // The server would refuse 0 with its own text and 100000 with a date out of range, and take
    // 1,5 or -1 for a period no buyer meant.
    if (!console::Recomendacao::mesesValidos(edtMeses->Value())) {
        ui::dialogs().warning(console::Recomendacao::mensagemMesesInvalidos());
        if (edtMeses->isEnabled() && edtMeses->isVisible()) {
            m_devolvendoFoco = true;
            edtMeses->setFocus();
            m_devolvendoFoco = false;
        }
        ui::silentAbort();
    }
    // A new list drops the ticks and edits of this one: as on leaving, the buyer says so first.
    if (Q_Principal->active()) {
        // A cell whose text is refused keeps its editor open, and the search waits for it.
        if (!grdPrincipal->commitOpenEditor()) ui::silentAbort();
        // Must come before existemAlteracoes: the text of an open editor and a row still in Edit
        // would otherwise not count yet, and the last thing the buyer typed could be dropped
        // without a question.
        if (Q_Principal->state() == dataaccess::DatasetState::Edit) Q_Principal->post();
        if (existemAlteracoes() &&
            !ui::dialogs().confirmDefaultNo(QString::fromUtf8(
                "Existem produtos marcados ou alterados que não geraram solicitação. Deseja descartá-los "
                "e localizar novamente?"))) {
            // The filter and the period go back to those of the list on screen.
            chkEstoqueMinimo->setChecked(Q_Principal->paramByName("ESTOQUE_MINIMO").value().asFloat() == 1);
            edtMeses->setValue(Q_Principal->paramByName("MESES").value().asFloat());
            ui::silentAbort();
        }
    }
    // Keeps the name as it was at this search, since txtAlmoxarifado changes as soon as another
    // warehouse is typed.
    m_nomeAlmoxarifadoDaLista = txtAlmoxarifado->text();
    try {
        recomendacao->localiza(pedidoDigitado());
    } catch (const console::TempoEsgotado& e) {
        atualizaStatus();
        ui::dialogs().warning(QString::fromStdString(e.what()));
        ui::silentAbort();
    }
    // A new list has to be grouped again by the current choice; the focus moves to the first row
    // after that, as grouping decides which row comes first.
    AplicaAgrupamento();
    grdPrincipal->focusFirstRow();
    atualizaStatus();
}

// Regroups the rows already loaded, without a search, so ticks and edits stay. The lock holds back
// the display while the groups change and is ended by hand, before the scope closes, so that the
// expansion works on the new groups.
void TF_ConsoleSolicitacaoCompraProdutos::AplicaAgrupamento() {
    grid::UpdateLock atualizacao(*grdPrincipal);
    console::agrupaRecomendacao(*grdPrincipal, agrupamento());
    atualizacao.end();
    grdPrincipal->fullExpand();
}

// Walks every row shown with the display suspended: 0 ticks, 1 clears, 2 inverts.
void TF_ConsoleSolicitacaoCompraProdutos::percorreSelecao(int modo) {
    if (!Q_Principal->active()) return;
    const dataaccess::DisabledControls suspenso(*Q_Principal);
    for (Q_Principal->first(); !Q_Principal->eof(); Q_Principal->next()) {
        dataaccess::Field& sel = Q_Principal->fieldByName("SELECIONADO");
        // A null tick counts as not ticked, so inverting it gives 1.
        const std::int64_t atual = sel.isNull() ? 0 : sel.asInteger();
        // Skips rows already in the wanted state, so they are not edited and posted for nothing:
        // ticking passes over rows at 1, clearing passes over 0 and null. Inverting has no such
        // case and reaches each row shown.
        if ((modo == 0 && atual != 0) || (modo == 1 && atual != 1)) continue;
        // Rows the find field hides are left as they are: the buttons act on what is shown.
        if (!linhaVisivel(Q_Principal->recNo())) continue;
        if (Q_Principal->state() != dataaccess::DatasetState::Edit) Q_Principal->edit();
        // Ticking writes 1 and clearing 0; inverting turns 1 into 0 and anything else into 1. The
        // row is posted at once, before the walk moves to the next.
        sel.setAsFloat(modo == 0 ? 1 : modo == 1 ? 0 : (atual == 1 ? 0 : 1));
        Q_Principal->post();
    }
}

void TF_ConsoleSolicitacaoCompraProdutos::b_SelecionarTodosClick(QObject*) {
    percorreSelecao(0);
}
void TF_ConsoleSolicitacaoCompraProdutos::b_DesmarcarTodosClick(QObject*) {
    percorreSelecao(1);
}
void TF_ConsoleSolicitacaoCompraProdutos::b_InverterSelecaoClick(QObject*) {
    percorreSelecao(2);
}
void TF_ConsoleSolicitacaoCompraProdutos::b_ExpandirClick(QObject*) {
    grdPrincipal->fullExpand();
}
void TF_ConsoleSolicitacaoCompraProdutos::b_RetrairClick(QObject*) {
    grdPrincipal->fullCollapse();
}
void TF_ConsoleSolicitacaoCompraProdutos::btnExportaExcelClick(QObject*) {
    // The sheet is passed as a function, so it is built when the export asks for it, from the
    // fields as they are then. exportaPara, which already has its file name, builds it up front.
    telok::ExportaGridExcel(*cxGrid1, [this] { return std::vector<grid::xl::Sheet>{parametrosDoExporte()}; });
}

void TF_ConsoleSolicitacaoCompraProdutos::exportaPara(const QString& arquivo) {
    telok::ExportaGridPara(*cxGrid1, arquivo, {parametrosDoExporte()});
}

grid::xl::Sheet TF_ConsoleSolicitacaoCompraProdutos::parametrosDoExporte() {
    return recomendacao->parametrosDoExporte(pedidoDigitado(), agrupamento());
}

void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalCustomDrawCell(grid::CustomDrawCell& cell) {
    // Built on the first call and kept, because this handler runs for each cell drawn. The key is
    // the column's object name; the pair holds the tone for plain rows, then the darker one for
    // striped rows.
    static const std::map<QString, std::pair<QColor, QColor>> tons = [] {
        std::map<QString, std::pair<QColor, QColor>> m;
        auto par = [](const char* claro, const char* escuro) { return std::pair{cor(claro), cor(escuro)}; };
        for (const char* c : {"grdPrincipalColumnSELECIONADO", "grdPrincipalColumnQUANTIDADE",
                              "grdPrincipalColumnPREVISAOENTREGA", "grdPrincipalColumnOBS"})
            m[c] = par("#FFF4CC", "#FEE789");
        for (const char* c : {"grdPrincipalColumn11", "grdPrincipalColumn12"})
            m[c] = par("#FFD9B3", "#FFBB77");
        for (const char* c : {"grdPrincipalColumn8", "grdPrincipalColumn9", "grdPrincipalColumn10"})
            m[c] = par("#D9ECFF", "#9FCFFF");
        for (const char* c : {"grdPrincipalColumn13", "grdPrincipalColumn14", "grdPrincipalColumn15",
                              "grdPrincipalColumn16", "grdPrincipalColumn17"})
            m[c] = par("#E1FFE1", "#B9FFB9");
        return m;
    }();
    if (!cell.column) return;
    auto it = tons.find(cell.column->objectName());
    // A quantity cell on a striped row (#F4F4F4) becomes #FEE789, and on any other background
    // #FFF4CC. Columns not in the map keep their background, but the text colour below applies to
    // them as well.
    if (it != tons.end())
        cell.background = cell.background == cor("#F4F4F4") ? it->second.second : it->second.first;
    cell.textColor = palette().color(QPalette::WindowText);
}

void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalColumn11GetCellHint(int, const Value& value,
                                                                          grid::CellHint& hint) {
    // Offers the hint only where there is something to open: for null, 0 or less the hint is left
    // as it came. The ordered column follows the same rule.
    if (!value.isNull() && value.asFloat() > 0) {
        hint.text = QString::fromUtf8("Clique na coluna para visualizar as Solicitações");
        hint.multiLine = true;
    }
}

void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalColumn12GetCellHint(int, const Value& value,
                                                                          grid::CellHint& hint) {
    if (!value.isNull() && value.asFloat() > 0) {
        hint.text = QString::fromUtf8("Clique na coluna para visualizar as Compras");
        hint.multiLine = true;
    }
}

void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalColumn22GetCellHint(int, const Value& value,
                                                                          grid::CellHint& hint) {
    // The wording for each status comes from the console rules, not from the form. An empty text
    // means the status has nothing to explain, and the hint stays untouched.
    const QString dica = console::dicaDoStatus(value);
    if (dica.isEmpty()) return;
    hint.text = dica;
    hint.multiLine = true;
}

// Replaces only the text shown, so the narrow column marks that a note exists while the field
// keeps the note itself. A note made of spaces counts as empty and gets no mark.
void TF_ConsoleSolicitacaoCompraProdutos::grdPrincipalColumnOBSGetDisplayText(int, QString& text) {
    if (!text.trimmed().isEmpty()) text = "*";
}

// Called through aposAbrir each time the list opens. The search keys are kept by record, so those
// of the previous list would be matched against the wrong products; clearing the flag marks them
// as out of date.
void TF_ConsoleSolicitacaoCompraProdutos::Q_PrincipalAfterOpen(dataaccess::Query&) {
    // A new search: new rows to find in, and nothing of the last suggestion left to undo.
    m_chavesValidas = false;
    if (btnSugerir) btnSugerir->setText(QString::fromUtf8("Su&gerir"));
}
