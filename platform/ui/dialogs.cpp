/*
 * Provides the message boxes, the save dialog and the clipboard access behind one replaceable
 * Dialogs object. Callers reach it through dialogs(), which hands out the installed replacement or
 * else a shared Qt implementation. Message boxes take their title and parent from common helpers
 * and carry Portuguese buttons. The save dialog translates a pipe-separated filter into Qt's form,
 * shows a Portuguese listing and completes the chosen name with an extension drawn from the
 * selected filter.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>

namespace ui {

namespace {

// Null means that no replacement is installed and the Qt dialogs are used.
std::unique_ptr<Dialogs> g_replacement;

QtDialogs& defaultDialogs() {
    static QtDialogs d;
    return d;
}

// A modal window comes first, so a box opened from within a dialog belongs to that dialog; the
// result may be null when no window is active.
QWidget* dialogParent() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

// The application name wins; the kind of message titles the box only when the name is empty.
QString boxTitle(const char* kindTitle) {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QString::fromUtf8(kindTitle) : name;
}

void okBox(QMessageBox::Icon icon, const char* kindTitle, const QString& text) {
    QMessageBox box(icon, boxTitle(kindTitle), text, QMessageBox::NoButton, dialogParent());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

// The save dialog's listing: Qt names a folder "Folder" and dates the files in the system's
// locale, whatever language the module speaks.
class PortugueseFileListing : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // The cast gives null for any other source model, and the base class then answers
        // unchanged, as it does for roles such as icons.
        auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !fs || !index.isValid()) return QIdentityProxyModel::data(index, role);
        // The file system model understands only its own indexes, so the proxy's index is mapped
        // back before fs is asked.
        const QModelIndex origem = mapToSource(index);
        // QFileSystemModel keeps the type in column 2 and the modification date in column 3. A
        // file "Notas.TXT" is listed as "Arquivo txt", one without a suffix as plain "Arquivo".
        if (index.column() == 2) {
            const QFileInfo info = fs->fileInfo(origem);
            if (info.isDir()) return QString::fromUtf8("Pasta");
            return info.suffix().isEmpty() ? QString::fromUtf8("Arquivo")
                                           : QString::fromUtf8("Arquivo %1").arg(info.suffix().toLower());
        }
        if (index.column() == 3)
            return QLocale(QLocale::Portuguese, QLocale::Brazil)
                .toString(fs->lastModified(origem), QStringLiteral("dd/MM/yyyy HH:mm"));
        return QIdentityProxyModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const titulos[] = {"Nome", "Tamanho", "Tipo", "Data de modificação"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromUtf8(titulos[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

Dialogs& dialogs() {
    return g_replacement ? *g_replacement : defaultDialogs();
}

// The swap leaves the former replacement in the parameter, so the caller gets it back and can
// reinstall it later. Passing null returns to the Qt dialogs.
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
    // Escape or closing the window counts as "Não", whichever button is the default, so dismissing
    // the question never confirms it.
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

// Returns an empty string when the user cancels. The chosen file is neither created nor checked
// for existence here.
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
    // Types and dates of the listing in the module's language and format ("Pasta", 17/12/2026).
    auto* listagem = new PortugueseFileListing(&dialog);
    // The proxy is set before the tree view's header is adjusted, so the column setting applies to
    // the model the user sees.
    dialog.setProxyModel(listagem);
    // The date column as wide as its dates: a date cut short hides its year.
    if (auto* lista = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        lista->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return {};
    // The Qt filters keep the order of the pipe pairs, so the selected one's position also finds
    // its pair. An unknown filter gives -1, hence no extension, and the caller's default applies.
    const QString escolhida =
        filterExtension(filter, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    return withDefaultExtension(files.first(), escolhida.isEmpty() ? defaultExtension : escolhida);
}

QString filterExtension(const QString& pipeFilter, int index) {
    const QStringList parts = pipeFilter.split('|');
    // Pair i has its description at 2i and its patterns at 2i + 1; both must exist.
    if (index < 0 || 2 * index + 1 >= parts.size()) return {};
    static const QRegularExpression extensao(QStringLiteral("^\\*\\.([A-Za-z0-9]+)$"));
    const QString primeiro = parts[2 * index + 1].split(';').first().trimmed();
    const auto m = extensao.match(primeiro);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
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

// Converts "description|patterns" pairs to Qt's form: "Planilha (*.XLS)|*.XLS" becomes "Planilha
// (*.XLS *.xls)". A last piece without a partner is ignored.
QStringList qtNameFilters(const QString& pipeFilter) {
    QStringList result;
    const QStringList parts = pipeFilter.split('|');
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        // Patterns already written in the description are cut off, since they are appended again
        // below and would show twice.
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            // Each pattern is listed as written and in lower case; when both are the same, the
            // second is dropped.
            for (const QString& variant : {pattern, pattern.toLower()})
                if (!variant.isEmpty() && !patterns.contains(variant)) patterns << variant;
        }
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        result << description.trimmed() + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
    }
    return result;
}

// Appends the extension only where the name has none: "dados" and "dados." both become
// "dados.xls", while "dados.txt" stays as it is.
QString withDefaultExtension(const QString& name, const QString& defaultExtension) {
    if (name.isEmpty() || defaultExtension.isEmpty()) return name;
    // Only the last path component is searched, so the dot in "v1.2/dados" is not taken for an
    // extension.
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf('.');
    if (dot >= 0 && dot + 1 < file.size()) return name;
    return name.endsWith('.') ? name + defaultExtension : name + '.' + defaultExtension;
}

} // namespace ui
