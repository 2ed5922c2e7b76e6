#include "ui/application.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <QApplication>
#include <QtGlobal>
#include <stdexcept>

#include "ui/abort.h"
#include "ui/dialogs.h"

namespace ui {

namespace {

Application* g_instance = nullptr;

// Runs inside ~QApplication, while widgets can still be destroyed.
void destroyAtQuit() {
    Application::destroyInstance();
}

// Should the library go before the QApplication, the post routine must not outlive it.
struct PostRoutineGuard {
    ~PostRoutineGuard() {
        if (g_instance && QCoreApplication::instance()) qRemovePostRoutine(destroyAtQuit);
    }
} g_postRoutineGuard;

} // namespace

Application& Application::instance() {
    if (!g_instance) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw std::runtime_error("ui::Application: the host must create its QApplication before the "
                                     "module is loaded");
        g_instance = new Application();
        qAddPostRoutine(destroyAtQuit);
    }
    return *g_instance;
}

bool Application::exists() {
    return g_instance != nullptr;
}

void Application::destroyInstance() {
    if (!g_instance) return;
    Application* app = g_instance;
    g_instance = nullptr;
    qRemovePostRoutine(destroyAtQuit);
    delete app;
}

Application::Application() {
    setObjectName("Application");
    // Qt's own dialogs and buttons (the save dialog, Yes/No) speak the module's language.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    m_owner = new QWidget();
    m_owner->setObjectName("ApplicationOwner");
    m_owner->setAttribute(Qt::WA_DontShowOnScreen);
}

Application::~Application() {
    // Owned forms and data modules go with the owner widget.
    delete m_owner.data();
}

QWidget* Application::createHiddenWindow() {
    if (!m_hiddenWindow) {
        m_owner->winId(); // makes the platform window without showing it
        m_hiddenWindow = true;
    }
    return m_owner;
}

void Application::release(QObject* object) {
    if (object) object->deleteLater();
}

void Application::setExceptionHandler(ExceptionHandler handler) {
    m_handler = std::move(handler);
}

void Application::clearExceptionHandler() {
    m_handler = nullptr;
}

void Application::handleException(QObject* sender, std::exception_ptr error) noexcept {
    if (!error) return;
    try {
        try {
            std::rethrow_exception(error);
        } catch (const Abort&) {
            return;
        } catch (const std::exception& e) {
            if (!m_handler) {
                showPlain(e.what());
                return;
            }
            // A copy: the handler may replace itself while it runs.
            ExceptionHandler handler = m_handler;
            handler(sender, e);
        } catch (...) {
            const std::runtime_error unknown("Erro desconhecido.");
            if (!m_handler) {
                showPlain(unknown.what());
                return;
            }
            ExceptionHandler handler = m_handler;
            handler(sender, unknown);
        }
    } catch (const Abort&) {
        // The handler ended its own command silently.
    } catch (const std::exception& e) {
        showPlain(e.what());
    } catch (...) {
        showPlain("Erro desconhecido.");
    }
}

void Application::showPlain(const char* text) noexcept {
    try {
        dialogs().error(QString::fromUtf8(text));
    } catch (...) {
        qWarning("ui::Application: %s", text);
    }
}

} // namespace ui
