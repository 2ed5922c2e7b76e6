#include "errors/U_Erro.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <memory>

#include "dataaccess/query.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui_U_Erro.h"

TF_Erro* F_Erro = nullptr;

namespace {

// The window's frame and background: a white card with a navy border and a soft band on the left
// behind the symbol.
QPixmap moldura(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(1.5, 1.5, size.width() - 3, size.height() - 3), 10, 10);
    p.fillPath(card, Qt::white);
    QLinearGradient band(0, 0, 150, 0);
    band.setColorAt(0, QColor(0xD6, 0xE4, 0xF5));
    band.setColorAt(1, Qt::white);
    p.save();
    p.setClipPath(card);
    p.fillRect(QRectF(0, 0, 150, size.height()), band);
    p.restore();
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.drawPath(card);
    return pm;
}

void executa(const QString& sql) {
    dataaccess::Query q("Data_Base");
    q.setSqlText(sql.toStdString());
    q.execSQL();
}

} // namespace

TF_Erro::TF_Erro(QWidget* owner) : QDialog(owner), m_ui(std::make_unique<Ui::TF_Erro>()) {
    m_ui->setupUi(this);
    setObjectName("F_Erro");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    Image1 = m_ui->Image1;
    Image2 = m_ui->Image2;
    SpeedButton1 = m_ui->SpeedButton1;
    Memo1 = m_ui->Memo1;
    Image1->setPixmap(moldura(Image1->size()));
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    Image1->lower();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QString::fromUtf8("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName("Copiarinformaestcnicas1");
    Fechar1 = PopupMenu1->addAction(QString::fromUtf8("Fechar"));
    Fechar1->setObjectName("Fechar1");
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    addAction(Fechar1);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->mapToGlobal(pos)); });

    ui::connect(SpeedButton1, &QToolButton::clicked, this, &TF_Erro::SpeedButton1Click);
    ui::connect(Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    ui::connect(Copiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
}

TF_Erro::~TF_Erro() = default;

QString TF_Erro::messageOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QString TF_Erro::textoParaTraducao(const std::exception& e) {
    if (const auto* db = dynamic_cast<const dataaccess::DatabaseError*>(&e))
        return QString::fromStdString(db->withFields());
    return messageOf(e);
}

void TF_Erro::Translate(QObject*, const std::exception& e) {
    const QString mensagem = messageOf(e);
    if (mensagem.contains("CTB_ONLINE")) {
        caminhoContabil();
        return;
    }
    m_pendentes.push_back({mensagem, traduz(e)});
    // The window is open already: the message is shown when the user has closed this one.
    if (m_exibindo) return;
    m_exibindo = true;
    const scoped::OnExit fim([this] { m_exibindo = false; });
    while (!m_pendentes.empty()) {
        const Mensagem m = m_pendentes.front();
        m_pendentes.pop_front();
        sMensagemTecnica = m.tecnica;
        Memo1->setPlainText(m.exibida);
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
        exec();
    }
}

// The database writes the user's text from the raw one (with the fields a server error named).
// When it cannot (connection lost, package missing), the raw message is shown instead; the copy
// command still carries it.
QString TF_Erro::traduz(const std::exception& e) {
    // A lost connection cannot ask the database, and the client library's text is no buyer's.
    if (dynamic_cast<const dataaccess::ConnectionLost*>(&e))
        return QString::fromUtf8("A conexão com o banco de dados foi perdida.");
    try {
        auto q = std::make_unique<dataaccess::Query>("Data_Base");
        q->setSqlText("select telok.pkg_erro.mensagem_erro(:1) mensagem from dual");
        q->paramByName("1").setAsString(textoParaTraducao(e).toStdString());
        q->open();
        return QString::fromStdString(q->fieldByName("mensagem").asString());
    } catch (const std::exception&) {
        return messageOf(e);
    }
}

void TF_Erro::caminhoContabil() {
    executa(QString("BEGIN") + "  TELOK_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;" + "END;");
    // The recorded inconsistencies are cleared however the report ends.
    const scoped::OnExit zera([this] {
        executa(QString("BEGIN") + "  TELOK_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;" +
                "  DELETE TELOK_FIS.INCONSISTENCIA_CONTABILIZACAO;" + "END;");
    });
    F_ProcessarContabilizacaoInconsistencia =
        forms::create<TF_ProcessarContabilizacaoInconsistencia>(ui::Application::instance().owner());
    TF_ProcessarContabilizacaoInconsistencia* relatorio = F_ProcessarContabilizacaoInconsistencia;
    const auto libera = ui::releasedAtExit(relatorio);
    relatorio->Q_Inconsistencia->close();
    relatorio->Q_Inconsistencia->open();
    if (!relatorio->Q_Inconsistencia->isEmpty()) relatorio->exec();
}

void TF_Erro::SpeedButton1Click(QObject*) {
    done(QDialog::Accepted);
}

// Enter closes the window wherever the focus is, as the "Fechar" entry's shortcut says; keys the
// read-only message box does not use come here.
void TF_Erro::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Fechar1->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject*) {
    const QString crlf = "\r\n";
    QString exibida = Memo1->toPlainText();
    exibida.replace("\n", crlf);
    const QStringList linhas = {QString::fromUtf8("****** Mensagem Exibida ******"), exibida, QString(),
                                QString::fromUtf8("****** Mensagem Técnica ******"), sMensagemTecnica};
    QString texto;
    for (const QString& l : linhas) texto += l + crlf;
    ui::dialogs().setClipboardText(texto);
}
