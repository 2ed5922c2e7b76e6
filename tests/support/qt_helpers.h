#pragma once
// Qt for tests: a QApplication on the offscreen platform and a way to drive modal loops.
//
// A test program that needs widgets ends one of its files with TELOK_QT_TEST_MAIN() and links
// GTest::gtest (not gtest_main).

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <functional>
#include <ostream>

namespace testsupport {

// The process's QApplication, made on first use with QT_QPA_PLATFORM=offscreen unless the variable
// is already set.
QApplication& ensureQApplication();

// Runs callback on the next modal widget that becomes active (one other than the modal active now),
// from inside its modal loop: call it before the code that opens the dialog with exec(), and close
// the dialog in the callback. Polls with single-shot timers, so it only acts while an event loop runs;
// when no modal widget shows within timeoutMs of running loops, it records a test failure.
void whenModal(std::function<void(QWidget* modal)> callback, int timeoutMs = 10000);

// The button of a widget (a message box, say) whose text is text, mnemonic '&' ignored; nullptr when none.
QAbstractButton* findButton(QWidget* parent, const QString& text);

// gtest main body: QApplication, tests, then the application object before the QApplication goes.
int runQtTests(int argc, char** argv);

} // namespace testsupport

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

#define TELOK_QT_TEST_MAIN()                                                                                 \
    int main(int argc, char** argv) {                                                                        \
        return testsupport::runQtTests(argc, argv);                                                          \
    }
