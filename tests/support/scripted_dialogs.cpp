/*
 * Answers the program's dialogs from queues and keeps a log of what was asked. Each message,
 * question, save dialog and clipboard write is appended to one list of calls, so a test can check
 * their order across kinds. ScriptedDialogsScope swaps the object in through ui::setDialogs and
 * swaps the earlier one back at the end.
 */
#include "support/scripted_dialogs.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace testsupport {

const char* kindName(ScriptedDialogs::Kind kind) {
    switch (kind) {
    case ScriptedDialogs::Kind::Warning:
        return "warning";
    case ScriptedDialogs::Kind::Information:
        return "information";
    case ScriptedDialogs::Kind::Confirm:
        return "confirm";
    case ScriptedDialogs::Kind::Error:
        return "error";
    case ScriptedDialogs::Kind::SaveFileName:
        return "saveFileName";
    case ScriptedDialogs::Kind::SetClipboard:
        return "setClipboardText";
    }
    // Reached only by a value outside the enumeration, since the switch covers each enumerator.
    return "?";
}

// Clearing the recorded calls does not empty the answer queues, so answers left over from before a
// clear are still reported here.
ScriptedDialogs::~ScriptedDialogs() {
    if (!m_confirmAnswers.empty())
        ADD_FAILURE() << m_confirmAnswers.size() << " confirmation answer(s) were never asked for";
    if (!m_saveAnswers.empty())
        ADD_FAILURE() << m_saveAnswers.size() << " save-file answer(s) were never asked for";
}

// Keeps the order in which the calls were made.
QStringList ScriptedDialogs::texts(Kind kind) const {
    QStringList out;
    for (const Call& c : m_calls)
        if (c.kind == kind) out << c.text;
    return out;
}

void ScriptedDialogs::warning(const QString& text) {
    m_calls.push_back({Kind::Warning, text});
}

void ScriptedDialogs::information(const QString& text) {
    m_calls.push_back({Kind::Information, text});
}

void ScriptedDialogs::error(const QString& text) {
    m_calls.push_back({Kind::Error, text});
}

// The question is recorded even when no answer is queued. In that case it returns false, so the
// code under test takes its No path and the test goes on to report the failure.
bool ScriptedDialogs::confirm(const QString& text) {
    m_calls.push_back({Kind::Confirm, text});
    if (m_confirmAnswers.empty()) {
        ADD_FAILURE() << "unexpected confirmation: \"" << text.toStdString() << "\" (answered No)";
        return false;
    }
    const bool yes = m_confirmAnswers.front();
    m_confirmAnswers.pop_front();
    return yes;
}

QString ScriptedDialogs::saveFileName(const QString& title, const QString& filter,
                                      const QString& defaultExtension) {
    m_calls.push_back({Kind::SaveFileName, title});
    // Stored before the queue is looked at, so the details can be checked even for a dialog that
    // ends up cancelled.
    m_lastFilter = filter;
    m_lastDefaultExtension = defaultExtension;
    if (m_saveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save-file dialog: \"" << title.toStdString() << "\" (cancelled)";
        return {};
    }
    const QString name = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    // The dialog's first type is the one chosen.
    const QString escolhida = ui::filterExtension(filter, 0);
    // The extension of the filter's first type takes precedence; defaultExtension is used only
    // when that type yields none.
    return ui::withDefaultExtension(name, escolhida.isEmpty() ? defaultExtension : escolhida);
}

// Not recorded as a call, and an empty path counts as not existing.
bool ScriptedDialogs::fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

void ScriptedDialogs::setClipboardText(const QString& text) {
    m_calls.push_back({Kind::SetClipboard, text});
    m_clipboard = text;
}

ScriptedDialogsScope::ScriptedDialogsScope() {
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // Taken before the move, which leaves the local pointer empty. The scope only borrows the
    // object from here on.
    m_dialogs = dialogs.get();
    m_previous = ui::setDialogs(std::move(dialogs));
}

ScriptedDialogsScope::~ScriptedDialogsScope() {
    // The returned pointer is dropped at once, so when it holds the scripted dialogs, their check
    // for unused answers runs here.
    ui::setDialogs(std::move(m_previous));
}

} // namespace testsupport

namespace testsupport {
void PrintTo(const ScriptedDialogs::Call& call, std::ostream* os) {
    *os << kindName(call.kind) << "(\"" << call.text.toStdString() << "\")";
}
} // namespace testsupport
