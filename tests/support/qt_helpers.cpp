/*
 * Sets up Qt for a test process and lets a test act on a dialog while its modal loop is running.
 * whenModal starts a chain of single-shot timers, each of which looks once for a new modal widget
 * and either runs the callback, gives up or schedules the next look. The chain shares one
 * ModalWatch, kept alive by the timer lambdas.
 */
#include "support/qt_helpers.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "ui/application.h"

namespace testsupport {

namespace {

void useOffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

QApplication& ensureQApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    useOffscreenUnlessSet();
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these have
    // to be static.
    static int argc = 1;
    static char name[] = "telok-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    return *new QApplication(argc, argv);
}

namespace {

struct ModalWatch {
    std::function<void(QWidget*)> callback;
    // Becomes null when the widget is deleted, so a new dialog allocated at the same address still
    // counts as new.
    QPointer<QWidget> before;
    bool hadBefore;
    QElapsedTimer elapsed;
    int timeoutMs;
};

void poll(std::shared_ptr<ModalWatch> watch) {
    if (!watch->elapsed.isValid()) watch->elapsed.start(); // counts from the first running loop
    QWidget* modal = QApplication::activeModalWidget();
    const bool isNew = modal && modal->isVisible() && (!watch->hadBefore || modal != watch->before.data());
    if (isNew) {
        // No further timer is set on this path, so the callback runs at most once per whenModal
        // call.
        watch->callback(modal);
        return;
    }
    if (watch->elapsed.elapsed() > watch->timeoutMs) {
        ADD_FAILURE() << "no modal widget showed up";
        return;
    }
    QTimer::singleShot(10, [watch] { poll(watch); });
}

} // namespace

void whenModal(std::function<void(QWidget* modal)> callback, int timeoutMs) {
    auto watch = std::make_shared<ModalWatch>();
    watch->callback = std::move(callback);
    watch->before = QApplication::activeModalWidget();
    watch->hadBefore = watch->before;
    watch->timeoutMs = timeoutMs;
    QTimer::singleShot(0, [watch] { poll(watch); });
}

QAbstractButton* findButton(QWidget* parent, const QString& text) {
    if (!parent) return nullptr;
    for (QAbstractButton* b : parent->findChildren<QAbstractButton*>())
        if (QString(b->text()).remove('&') == text) return b;
    return nullptr;
}

int runQtTests(int argc, char** argv) {
    useOffscreenUnlessSet();
    // Settings a test writes (the user's grid layouts) stay with its own process.
    static QTemporaryDir config;
    // Set before the QApplication and the tests, so that settings paths looked up later already
    // lead to the temporary folder.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Must come before the return, which destroys app.
    ui::Application::destroyInstance();
    return rc;
}

} // namespace testsupport
