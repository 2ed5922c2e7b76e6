#pragma once
// Message boxes, the save-file dialog and the clipboard, behind an interface that tests replace.
//
// The default implementation uses QMessageBox with the Portuguese button texts "OK", "Sim" and
// "Não", a QFileDialog (Qt's own, not the desktop's, so it behaves the same everywhere) and the
// application clipboard. Message boxes are titled with QCoreApplication::applicationName() (Qt
// gives the executable's name when the host sets none); should that be empty, with "Aviso",
// "Informação", "Confirmação" or "Erro" after their kind.

#include <QString>
#include <QStringList>
#include <memory>

namespace ui {

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual void warning(const QString& text) = 0;     // warning icon, OK
    virtual void information(const QString& text) = 0; // information icon, OK
    virtual bool confirm(const QString& text) = 0;     // question, Yes/No; true for Yes
    // The same question with "Não" as the default button, where a stray Enter or Space must not
    // answer Yes (work would be lost).
    virtual bool confirmDefaultNo(const QString& text) { return confirm(text); }
    virtual void error(const QString& text) = 0; // plain box for errors nobody translated

    // filter in the pipe form "Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS" (description and
    // patterns alternate). Returns the chosen name, or empty text when cancelled; a name without
    // extension comes back with the extension of the type chosen in the dialog ("planilha" with
    // "Excel XLS" chosen: "planilha.xls"), or "." + defaultExtension when the type gives none.
    virtual QString saveFileName(const QString& title, const QString& filter,
                                 const QString& defaultExtension) = 0;
    virtual bool fileExists(const QString& path) = 0;

    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;
};

// The implementation in use.
Dialogs& dialogs();
// Replaces the implementation (nullptr restores the default) and returns the one replaced
// (nullptr when that was the default).
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement);

// The default implementation, for code that wants the real dialogs whatever is installed.
class QtDialogs : public Dialogs {
  public:
    void warning(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmDefaultNo(const QString& text) override;
    void error(const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& defaultExtension) override;
    bool fileExists(const QString& path) override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
};

// The pipe-form filter as Qt name filters: "Excel XLSX (*.xlsx)|*.XLSX" becomes
// "Excel XLSX (*.XLSX *.xlsx)", so that either case of the extension is listed.
QStringList qtNameFilters(const QString& pipeFilter);
// The extension of the index-th type of a pipe-form filter, in lower case ("xlsx"); empty when
// its pattern names none.
QString filterExtension(const QString& pipeFilter, int index);
// name + "." + defaultExtension when the file part of name has no extension; name otherwise.
QString withDefaultExtension(const QString& name, const QString& defaultExtension);

} // namespace ui
