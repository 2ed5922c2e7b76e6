#include "forms/C_Form5.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>

#include "grid/data_grid.h"
#include "grid/grid_view.h"
#include "ui/application.h"
#include "ui/guard.h"

TF_Single_Form5::TF_Single_Form5(QWidget* owner) : TF_Global_Form5(owner) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);

    B_Sair = addToolButton("B_Sair", QString::fromUtf8("&Sair"), QString::fromUtf8("Fechar a tela"),
                           style()->standardIcon(QStyle::SP_DialogCloseButton));
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    Sair1 = PopupMenu3->addAction(QString::fromUtf8("&Sair"));
    Sair1->setObjectName("Sair1");
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    addAction(Sair1); // the shortcut works without the menu showing

    ui::connect(B_Sair, &QToolButton::clicked, this, &TF_Single_Form5::B_SairClick);
    ui::connect(Sair1, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);
    // Key preview: the form sees every key before the focused control.
    qApp->installEventFilter(this);
}

TF_Single_Form5::~TF_Single_Form5() {
    qApp->removeEventFilter(this);
}

void TF_Single_Form5::initialize() {
    if (m_created) return;
    m_created = true;
    routeGridErrors();
    ui::guard(this, [this] { FormCreate(this); });
}

void TF_Single_Form5::finalize() {
    if (m_destroyed) return;
    m_destroyed = true;
    qApp->removeEventFilter(this);
    ui::guard(this, [this] { FormDestroy(this); });
}

// One route for every grid view of the form: the error goes on as it was thrown, so the silent
// abort stays silent and a database error keeps its type for the exception handler.
void TF_Single_Form5::routeGridErrors() {
    for (grid::TableView* view : findChildren<grid::TableView*>()) {
        if (view->onError) continue;
        view->onError = [this, view](std::exception_ptr error) { gridError(view, error); };
    }
}

void TF_Single_Form5::gridError(grid::TableView*, std::exception_ptr error) {
    ui::Application::instance().handleException(this, error);
}

void TF_Single_Form5::B_SairClick(QObject*) {
    close();
}

// Esc and the menu entry run exactly what the button runs, a descendant's extension included.
void TF_Single_Form5::Sair1Click(QObject*) {
    B_Sair->click();
}

void TF_Single_Form5::FormCreate(QObject*) {
    QCoreApplication::processEvents();
}

void TF_Single_Form5::FormDestroy(QObject*) {}

void TF_Single_Form5::FormShow(QObject*) {}

bool TF_Single_Form5::FormKeyPress(QObject*, QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    QWidget* focused = focusWidget();
    if (auto* grid = qobject_cast<grid::DataGrid*>(focused)) {
        grid->setSelectedIndex(grid->selectedIndex() < grid->fieldCount() - 1 ? grid->selectedIndex() + 1
                                                                              : 0);
        return false; // the grid still gets its Enter
    }
    if (qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QTextEdit*>(focused)) return false;
    // A control that moves its own way on Enter (a grid set to go to the next cell) keeps the key.
    for (QWidget* w = focused; w && w != this; w = w->parentWidget())
        if (w->property(forms::ConsumesEnterProperty).toBool()) return false;
    focusNextChild();
    return true;
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this || !isActiveWindow()) return false;
    // Once per key: an event a child ignores travels up to its parents.
    if (w != (focusWidget() ? focusWidget() : static_cast<QWidget*>(this))) return false;
    // A modal window opened over the form keeps its keys.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != this) return false;
    bool swallowed = false;
    ui::guard(this, [&] { swallowed = FormKeyPress(this, static_cast<QKeyEvent*>(event)); });
    return swallowed;
}

void TF_Single_Form5::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    // A window restored by the window system is not shown anew.
    if (event->spontaneous()) return;
    routeGridErrors(); // views a screen built after its creation
    ui::guard(this, [this] { FormShow(this); });
}

void TF_Single_Form5::keyPressEvent(QKeyEvent* event) {
    // Enter never works as the dialog's default button here: it belongs to the Enter rule.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    TF_Global_Form5::keyPressEvent(event);
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu3->popup(event->globalPos());
}
