/*
 * Builds the frame shared by the screens from its designer form and publishes the frame's widgets
 * as plain pointers for descendants. addToolButton then gives each screen's buttons one look and
 * keeps them in the order they were added.
 */
#include "forms/C_Global_Form5.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <algorithm>

#include <QHBoxLayout>
#include <QToolButton>

#include "ui_C_Global_Form5.h"

TF_Global_Form5::TF_Global_Form5(QWidget* owner)
    : QDialog(owner), m_ui(std::make_unique<Ui::TF_Global_Form5>()) {
    // setupUi creates the widgets, so the pointers can only be copied after it.
    m_ui->setupUi(this);
    Panel_ToolBar = m_ui->Panel_ToolBar;
    Bevel_Panel = m_ui->Bevel_Panel;
    Panel_TopToolBar = m_ui->Panel_TopToolBar;
    ToolBar1 = m_ui->ToolBar1;
    Panel_Separator_1 = m_ui->Panel_Separator_1;
    Panel_Body = m_ui->Panel_Body;
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

TF_Global_Form5::~TF_Global_Form5() = default;

QToolButton* TF_Global_Form5::addToolButton(const QString& objectName, const QString& caption,
                                            const QString& hint, const QIcon& glyph, int width) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(glyph);
    b->setIconSize(QSize(14, 14));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A click leaves the keyboard focus in the field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    QFont bf = b->font();
    bf.setBold(true);
    b->setFont(bf);
    // The designed width, or the bold caption's when that is wider: a label is never clipped.
    QString visivel = caption;
    // Drops the shortcut marker before measuring: "&Sair" becomes "Sair", and a doubled "&&"
    // leaves the one that is displayed.
    visivel.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    // With the default width of 65, a caption 60 pixels wide gives 74, while one of 40 stays at
    // 65.
    b->setFixedSize(std::max(width, QFontMetrics(bf).horizontalAdvance(visivel) + 14), 26 + 10);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(p);
    // Before the trailing spacer: the new button comes after every earlier one.
    auto* layout = static_cast<QHBoxLayout*>(ToolBar1->layout());
    layout->insertWidget(layout->count() - 1, b);
    return b;
}
