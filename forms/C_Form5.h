#pragma once
// The base of the ERP's ordinary screens: the "Sair" button, Esc and the context menu that run it,
// and the data-entry habit of Enter moving to the next field.
//
// Handlers are public and virtual; a descendant that overrides one calls the base first. A form
// made with forms::create<T>() gets its FormCreate once it is fully constructed.

#include <QPointer>

#include "forms/C_Global_Form5.h"

class QAction;
class QKeyEvent;
class QMenu;

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* owner = nullptr);
    ~TF_Single_Form5() override;

    QToolButton* B_Sair;
    QMenu* PopupMenu3;
    QAction* Sair1;

    virtual void B_SairClick(QObject* sender);
    virtual void Sair1Click(QObject* sender);
    virtual void FormCreate(QObject* sender);
    virtual void FormDestroy(QObject* sender);
    virtual void FormShow(QObject* sender);
    // The Enter rule; returns true when the key is swallowed.
    virtual bool FormKeyPress(QObject* sender, QKeyEvent* key);

    // Runs FormCreate once (forms::create does it).
    void initialize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_created = false;
};

namespace forms {

// Creates a form and runs its creation handler, as the old framework did when its constructor ended.
template <typename Form, typename... Args> Form* create(QWidget* owner, Args&&... args) {
    auto* f = new Form(owner, std::forward<Args>(args)...);
    f->initialize();
    return f;
}

} // namespace forms
