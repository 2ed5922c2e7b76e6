#pragma once
// A scripted stand-in for ui::Dialogs: records every message and question in order and answers
// questions from queues the test fills beforehand. A question without a queued answer fails the
// test; answers left unused when it is destroyed fail it too.

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <ostream>
#include <vector>

#include "ui/dialogs.h"

namespace testsupport {

class ScriptedDialogs : public ui::Dialogs {
  public:
    enum class Kind { Warning, Information, Confirm, Error, SaveFileName, SetClipboard };
    struct Call {
        Kind kind;
        QString text; // message or question; the title for SaveFileName; the text put on the clipboard
        bool operator==(const Call&) const = default;
    };

    ~ScriptedDialogs() override;

    // Answers, used in order.
    void answerConfirm(bool yes) { m_confirmAnswers.push_back(yes); }
    void answerSaveFileName(const QString& name) { m_saveAnswers.push_back(name); }

    const std::vector<Call>& calls() const { return m_calls; }
    QStringList texts(Kind kind) const;
    void clear() { m_calls.clear(); }

    // Details of the last save dialog asked for.
    QString lastFilter() const { return m_lastFilter; }
    QString lastDefaultExtension() const { return m_lastDefaultExtension; }

    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    void error(const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& defaultExtension) override;
    bool fileExists(const QString& path) override; // the real file system
    void setClipboardText(const QString& text) override;
    QString clipboardText() override { return m_clipboard; }

  private:
    std::vector<Call> m_calls;
    std::deque<bool> m_confirmAnswers;
    std::deque<QString> m_saveAnswers;
    QString m_clipboard;
    QString m_lastFilter;
    QString m_lastDefaultExtension;
};

const char* kindName(ScriptedDialogs::Kind kind);

// Installs a ScriptedDialogs for its lifetime and puts back what was installed before.
class ScriptedDialogsScope {
  public:
    ScriptedDialogsScope();
    ~ScriptedDialogsScope();
    ScriptedDialogsScope(const ScriptedDialogsScope&) = delete;
    ScriptedDialogsScope& operator=(const ScriptedDialogsScope&) = delete;

    ScriptedDialogs& operator*() const { return *m_dialogs; }
    ScriptedDialogs* operator->() const { return m_dialogs; }

  private:
    ScriptedDialogs* m_dialogs;
    std::unique_ptr<ui::Dialogs> m_previous;
};

} // namespace testsupport

namespace testsupport {
void PrintTo(const ScriptedDialogs::Call& call, std::ostream* os);
} // namespace testsupport
