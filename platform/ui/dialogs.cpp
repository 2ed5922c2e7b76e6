#include "ui/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace ui {

namespace {

std::unique_ptr<Dialogs> g_replacement;

QtDialogs& defaultDialogs() {
    static QtDialogs d;
    return d;
}

QWidget* dialogParent() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

QString boxTitle(const char* kindTitle) {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QString::fromUtf8(kindTitle) : name;
}

void okBox(QMessageBox::Icon icon, const char* kindTitle, const QString& text) {
    QMessageBox box(icon, boxTitle(kindTitle), text, QMessageBox::NoButton, dialogParent());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

Dialogs& dialogs() {
    return g_replacement ? *g_replacement : defaultDialogs();
}

std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement) {
    std::swap(g_replacement, replacement);
    return replacement;
}

void QtDialogs::warning(const QString& text) {
    okBox(QMessageBox::Warning, "Aviso", text);
}

void QtDialogs::information(const QString& text) {
    okBox(QMessageBox::Information, "Informação", text);
}

void QtDialogs::error(const QString& text) {
    okBox(QMessageBox::NoIcon, "Erro", text);
}

namespace {
bool ask(const QString& text, bool defaultYes) {
    QMessageBox box(QMessageBox::Question, boxTitle("Confirmação"), text, QMessageBox::NoButton,
                    dialogParent());
    QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    box.setDefaultButton(defaultYes ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
} // namespace

bool QtDialogs::confirm(const QString& text) {
    return ask(text, true);
}

bool QtDialogs::confirmDefaultNo(const QString& text) {
    return ask(text, false);
}

QString QtDialogs::saveFileName(const QString& title, const QString& filter,
                                const QString& defaultExtension) {
    QFileDialog dialog(dialogParent(), title);
    dialog.setObjectName("SaveDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The caller asks about overwriting in its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = qtNameFilters(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return {};
    return withDefaultExtension(files.first(), defaultExtension);
}

bool QtDialogs::fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

void QtDialogs::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString QtDialogs::clipboardText() {
    return QGuiApplication::clipboard()->text();
}

QStringList qtNameFilters(const QString& pipeFilter) {
    QStringList result;
    const QStringList parts = pipeFilter.split('|');
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            for (const QString& variant : {pattern, pattern.toLower()})
                if (!variant.isEmpty() && !patterns.contains(variant)) patterns << variant;
        }
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        result << description.trimmed() + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
    }
    return result;
}

QString withDefaultExtension(const QString& name, const QString& defaultExtension) {
    if (name.isEmpty() || defaultExtension.isEmpty()) return name;
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf('.');
    if (dot >= 0 && dot + 1 < file.size()) return name;
    return name.endsWith('.') ? name + defaultExtension : name + '.' + defaultExtension;
}

} // namespace ui
