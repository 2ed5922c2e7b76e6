#pragma once
// The base of the ERP's ordinary screens: the "Sair" button, Esc and the context menu that run it,
// and the data-entry habit of Enter moving to the next field.
//
// Handlers are public and virtual; a descendant that overrides one calls the base first. A form
// made with forms::create<T>() gets its FormCreate once it is fully constructed and its FormDestroy
// before its destruction starts, so that both reach the descendant's overrides. Errors of every
// grid view on the form go, as thrown, to the application object.

#include <QPointer>

#include "forms/C_Global_Form5.h"

#include <exception>

class QAction;
class QKeyEvent;
class QMenu;
namespace grid {
class TableView;
}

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
    // Runs FormDestroy once, while the descendant still exists (forms::create arranges it).
    void finalize();

    // Where an error of a grid view's own events (posting a cell, moving the row) goes: to the
    // application object, as thrown. A screen that must also restore its grid extends it.
    virtual void gridError(grid::TableView* view, std::exception_ptr error);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void routeGridErrors();
    bool m_created = false;
    bool m_destroyed = false;
};

namespace forms {

// Set to true on a control that moves its own way on Enter (a grid going to the next cell): the
// form's Enter-as-Tab rule then leaves it the key.
inline constexpr const char* ConsumesEnterProperty = "telokConsumesEnter";

namespace detail {
// The most derived class of a form made by create(): its destructor runs first, while every
// override of the form is still in place.
template <typename Form> class Created final : public Form {
  public:
    using Form::Form;
    ~Created() override { this->finalize(); }
};
} // namespace detail

// Creates a form and runs its creation handler, as the old framework did when its constructor
// ended; however the form is later deleted (delete, deferred release, its owner going), its
// destruction handler runs first.
template <typename Form, typename... Args> Form* create(QWidget* owner, Args&&... args) {
    Form* f = new detail::Created<Form>(owner, std::forward<Args>(args)...);
    f->initialize();
    return f;
}

} // namespace forms
