/*
 * Reads a sectioned key=text file into a list of languages and answers text lookups from the one
 * selected. Parsing first collects all sections, then turns them into languages, because the list
 * section may stand anywhere in the file. A lookup uses the loaded texts only while the localizer
 * is active, and otherwise returns the built-in wording. Loading puts the index back to 0, so a
 * language has to be chosen after the file is loaded.
 */
#include "i18n/localizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace i18n {

const std::vector<GridText>& gridTexts() {
    static const std::vector<GridText> texts = {
        {keys::GroupByThisColumn, "Group By This Column"},
        {keys::GroupByBox, "Group By Box"},
        {keys::GroupByBoxHint, "Drag a column header here to group by that column"},
        {keys::SortAscending, "Sort Ascending"},
        {keys::SortDescending, "Sort Descending"},
        {keys::ClearSorting, "Clear Sorting"},
        {keys::RemoveThisColumn, "Remove This Column"},
        {keys::FieldChooser, "Field Chooser"},
        {keys::BestFit, "Best Fit"},
        {keys::BestFitAll, "Best Fit (all columns)"},
        {keys::Footer, "Footer"},
        {keys::GroupFooters, "Group Footers"},
        {keys::AlignLeft, "Align Left"},
        {keys::AlignRight, "Align Right"},
        {keys::AlignCenter, "Center"},
        {keys::FullExpand, "Full Expand"},
        {keys::FullCollapse, "Full Collapse"},
        {keys::ClearGrouping, "Clear Grouping"},
        {keys::Calendar, "Calendar"},
        {keys::SummarySum, "Sum"},
        {keys::SummaryMin, "Min"},
        {keys::SummaryMax, "Max"},
        {keys::SummaryCount, "Count"},
        {keys::SummaryAverage, "Average"},
        {keys::SummaryNone, "None"},
        {keys::NoDataToDisplay, "<No data to display>"},
        {keys::FilterAll, "(All)"},
        {keys::FilterCustom, "(Custom...)"},
        {keys::FilterBlanks, "(Blanks)"},
        {keys::FilterNonBlanks, "(NonBlanks)"},
        {keys::FilterDialogCaption, "Custom Filter"},
        {keys::CustomizationCaption, "Customization"},
        {keys::CustomizationColumns, "Columns"},
    };
    return texts;
}

namespace {

// Works in one pass from left to right, so an escaped backslash is used up before the character
// after it is looked at: two backslashes and an n give one backslash and an n, not a line break.
// An unknown escape or a lone backslash at the end is kept as written.
QString unescape(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const QChar next = raw[i + 1];
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += raw[i];
    }
    return out;
}

} // namespace

Localizer::Localizer(QObject* parent) : QObject(parent) {
    setObjectName("cxLocalizer");
}

void Localizer::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Não foi possível abrir o arquivo de tradução " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    QString content = QString::fromUtf8(file.readAll());
    // A mark left in front would keep a first line such as "[Languages]" from being seen as a
    // section, since trimmed() does not remove it.
    if (content.startsWith(QChar(0xFEFF))) content.remove(0, 1);

    // Section name (lower case) -> its entries, in file order.
    QStringList sectionOrder;
    QHash<QString, QString> sectionName;
    QHash<QString, std::vector<std::pair<QString, QString>>> entries;
    QString current;
    for (const QString& rawLine : content.split('\n')) {
        // Trimming also drops the carriage return that a CRLF file leaves after the split.
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = name.toLower();
            // A section that appears twice keeps its first spelling and position; its later
            // entries are added to the same list.
            if (!sectionName.contains(current)) {
                sectionOrder << current;
                sectionName.insert(current, name);
            }
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Skips lines without '=', with an empty key, or ahead of the first section. Only the
        // first '=' separates, so "a=b=c" gives key "a" and text "b=c".
        if (eq <= 0 || current.isEmpty()) continue;
        entries[current].emplace_back(line.left(eq).trimmed(), unescape(line.mid(eq + 1).trimmed()));
    }

    std::vector<Language> languages;
    auto addLanguage = [&](const QString& section, const QString& name) {
        Language lang{section, name, {}};
        // Insertion replaces, so the last of several equal keys wins. A listed section that the
        // file lacks still becomes a language, with no texts of its own.
        for (const auto& [key, text] : entries.value(section.toLower())) lang.texts.insert(key, text);
        languages.push_back(std::move(lang));
    };
    const QString list = QStringLiteral("languages");
    if (sectionName.contains(list)) {
        for (const auto& [section, name] : entries.value(list))
            addLanguage(section, name.isEmpty() ? section : name);
    } else {
        for (const QString& s : sectionOrder) addLanguage(sectionName.value(s), sectionName.value(s));
    }

    // The members change only here, after the whole file is parsed, so a failed open leaves the
    // earlier texts and index in place.
    m_languages = std::move(languages);
    m_fileName = path;
    m_index = 0;
    emit changed();
}

QStringList Localizer::languages() const {
    QStringList names;
    for (const Language& l : m_languages) names << l.name;
    return names;
}

void Localizer::setLanguageIndex(int index) {
    // The empty list is a case of its own because std::clamp needs an upper bound not below the
    // lower, and the count minus 1 would be -1. With two languages, index 5 becomes 1.
    const int clamped = m_languages.empty() ? 0 : std::clamp(index, 0, languageCount() - 1);
    if (clamped == m_index) return;
    m_index = clamped;
    emit changed();
}

void Localizer::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    emit changed();
}

QString Localizer::text(const QString& key, const QString& builtinDefault) const {
    // With nothing loaded the count is 0, so index 0 already fails this test and the vector is not
    // touched.
    if (!m_active || m_index < 0 || m_index >= languageCount()) return builtinDefault;
    const auto& texts = m_languages[static_cast<size_t>(m_index)].texts;
    const auto it = texts.constFind(key);
    return it == texts.cend() ? builtinDefault : it.value();
}

QString Localizer::text(const char* key) const {
    const QString k = QString::fromLatin1(key);
    for (const GridText& t : gridTexts())
        if (k == QLatin1String(t.key)) return text(k, QString::fromUtf8(t.builtin));
    // A key outside the table can still be translated by the file.
    return text(k, k);
}

bool loadGridLocalizer(Localizer& localizer, const QString& hostExecutableDir) {
    const QString path = QDir(hostExecutableDir).filePath(QStringLiteral("traducaodevexpress.ini"));
    if (!QFileInfo(path).isFile()) return false;
    // The order matters: loading resets the index, and activating last means the earlier signals
    // reach listeners while lookups still give built-in texts, if the localizer was inactive
    // before. An exception from loading leaves both later steps undone.
    localizer.loadFromFile(path);
    localizer.setLanguageIndex(1);
    localizer.setActive(true);
    return true;
}

} // namespace i18n
