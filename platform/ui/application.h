#pragma once
// The module's application object: one per process, living on the host's QApplication.
//
// It owns the module's forms and data modules through a hidden owner widget: whatever is created
// with owner() as parent is freed with the application object. It is also the one place where an
// exception that leaves an event handler ends (see handleException and ui/guard.h).

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include "core/scoped.h"

namespace ui {

using ExceptionHandler = std::function<void(QObject* sender, const std::exception& e)>;

class Application : public QObject {
    Q_OBJECT
  public:
    // The instance, created on first use. Throws std::runtime_error when the process has no
    // QApplication (the host creates it before it loads the module).
    static Application& instance();
    static bool exists();
    // Frees the instance and everything it owns. Also runs on its own when the QApplication is
    // destroyed first; a later instance() starts afresh.
    static void destroyInstance();

    // Parent of every form and data module that belongs to the module. Never shown. Forms that are
    // plain QWidgets add Qt::Window themselves; QDialogs are windows by nature.
    QWidget* owner() const { return m_owner; }

    // The hidden window: the owner widget's platform window, made on the first call only.
    QWidget* createHiddenWindow();
    bool hasHiddenWindow() const { return m_hiddenWindow; }

    // Creates a form owned by the application object (freed with it unless released earlier).
    template <typename Form, typename... Args> Form* createForm(Args&&... args) {
        return new Form(m_owner, std::forward<Args>(args)...);
    }

    // Deferred release: the object goes when control is back in the event loop, so a form may
    // release itself from one of its own handlers.
    void release(QObject* object);

    void setExceptionHandler(ExceptionHandler handler);
    void clearExceptionHandler();
    const ExceptionHandler& exceptionHandler() const { return m_handler; }

    // Where an exception that left an event handler ends: the silent abort is dropped; anything
    // else goes to the installed handler, or to a plain message box while none is installed. An
    // exception thrown by the handler itself is shown the plain way. Never throws.
    void handleException(QObject* sender, std::exception_ptr error) noexcept;

  private:
    Application();
    ~Application() override;

    void showPlain(const char* text) noexcept;

    QPointer<QWidget> m_owner;
    bool m_hiddenWindow = false;
    ExceptionHandler m_handler;
};

// Releases a form (deferred, see Application::release) however the scope is left.
inline auto releasedAtExit(QObject* object) {
    return scoped::OnExit([object] { Application::instance().release(object); });
}

} // namespace ui
