#pragma once
// The grid pack's localizer: the pack's own texts (grid menus, group-by box, filter and
// customisation captions) in the language chosen from a translation file.
//
// Translation file (UTF-8, a BOM is allowed):
//
//     ; comment lines start with ';' or '#'
//     [Languages]
//     en=English
//     pt=Português
//
//     [en]
//     GridGroupByThisColumn=Group By This Column
//     [pt]
//     GridGroupByThisColumn=Agrupar por esta coluna
//
// [Languages] lists the file's languages in order (index 0, 1, ...): each key names the section
// that holds the language's texts, each value is the language's display name. Without a
// [Languages] section every section is a language, in file order. Entries are key=text, spaces
// around both are dropped; "\n" in a text is a line break and "\\" a backslash. Section names
// compare without regard to case, keys exactly. A key missing from the active language gets the
// built-in text.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace i18n {

// The pack's texts, with their built-in (untranslated) wording.
struct GridText {
    const char* key;
    const char* builtin;
};
const std::vector<GridText>& gridTexts();

namespace keys {
inline constexpr char GroupByThisColumn[] = "GridGroupByThisColumn";
inline constexpr char GroupByBox[] = "GridGroupByBox";
inline constexpr char GroupByBoxHint[] = "GridGroupByBoxHint";
inline constexpr char SortAscending[] = "GridSortAscending";
inline constexpr char SortDescending[] = "GridSortDescending";
inline constexpr char ClearSorting[] = "GridClearSorting";
inline constexpr char RemoveThisColumn[] = "GridRemoveThisColumn";
inline constexpr char FieldChooser[] = "GridFieldChooser";
inline constexpr char BestFit[] = "GridBestFit";
inline constexpr char BestFitAll[] = "GridBestFitAll";
inline constexpr char Footer[] = "GridFooter";
inline constexpr char GroupFooters[] = "GridGroupFooters";
inline constexpr char AlignLeft[] = "GridAlignLeft";
inline constexpr char AlignRight[] = "GridAlignRight";
inline constexpr char AlignCenter[] = "GridAlignCenter";
inline constexpr char FullExpand[] = "GridFullExpand";
inline constexpr char FullCollapse[] = "GridFullCollapse";
inline constexpr char ClearGrouping[] = "GridClearGrouping";
inline constexpr char Calendar[] = "GridCalendar";
inline constexpr char SummarySum[] = "GridSummarySum";
inline constexpr char SummaryMin[] = "GridSummaryMin";
inline constexpr char SummaryMax[] = "GridSummaryMax";
inline constexpr char SummaryCount[] = "GridSummaryCount";
inline constexpr char SummaryAverage[] = "GridSummaryAverage";
inline constexpr char SummaryNone[] = "GridSummaryNone";
inline constexpr char NoDataToDisplay[] = "GridNoDataToDisplay";
inline constexpr char FilterAll[] = "FilterAll";
inline constexpr char FilterCustom[] = "FilterCustom";
inline constexpr char FilterBlanks[] = "FilterBlanks";
inline constexpr char FilterNonBlanks[] = "FilterNonBlanks";
inline constexpr char FilterDialogCaption[] = "FilterDialogCaption";
inline constexpr char CustomizationCaption[] = "CustomizationCaption";
inline constexpr char CustomizationColumns[] = "CustomizationColumns";
} // namespace keys

class Localizer : public QObject {
    Q_OBJECT
  public:
    explicit Localizer(QObject* parent = nullptr);

    // Reads a translation file (read-only) in place of the texts held; the language index goes
    // back to 0. Throws std::runtime_error when the file cannot be opened.
    void loadFromFile(const QString& path);
    QString fileName() const { return m_fileName; }

    QStringList languages() const; // display names, in file order
    int languageCount() const { return static_cast<int>(m_languages.size()); }

    // Clamped to the languages present: a file with one language always gives 0.
    void setLanguageIndex(int index);
    int languageIndex() const { return m_index; }

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // The active translation of key, or builtinDefault when inactive or not translated.
    QString text(const QString& key, const QString& builtinDefault) const;
    // Same, with the built-in text of gridTexts() (the key itself for an unknown key).
    QString text(const char* key) const;

  signals:
    // Active state, language or texts changed: controls showing pack texts refresh them.
    void changed();

  private:
    struct Language {
        QString section;
        QString name;
        QHash<QString, QString> texts;
    };
    std::vector<Language> m_languages;
    QString m_fileName;
    int m_index = 0;
    bool m_active = false;
};

// The data module's start-up: "traducaodevexpress.ini" in the host executable's folder, when
// present, is loaded, its language index set to 1 (the file's second language, clamped) and the
// localizer activated. Without the file nothing changes. Returns whether a file was loaded.
bool loadGridLocalizer(Localizer& localizer, const QString& hostExecutableDir);

} // namespace i18n
