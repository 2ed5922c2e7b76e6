// The language dispatcher and the grid localizer with translation files written by the test.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "i18n/language_dispatcher.h"
#include "i18n/localizer.h"

using i18n::LanguageDispatcher;
using i18n::Localizer;

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Written byte for byte, so the file is UTF-8 whatever the reader makes of it.
void writeFile(const std::filesystem::path& path, const std::string& utf8) {
    // Binary mode keeps the line endings exactly as given, so the single CRLF in the text below
    // reaches the loader unchanged. The stream closes on return, which means the file is complete
    // before a test loads it.
    std::ofstream out(path, std::ios::binary);
    out << utf8;
}

// Each irregularity here is one the loader has to cope with: a byte order mark, a comment line, a
// section [PT] for the listed code pt, spaces around one equals sign, a line break spelled as
// backslash and n, and a CRLF on the last line.
const std::string twoLanguages =
    "\xEF\xBB\xBF"
    "; grid texts\n"
    "[Languages]\n"
    "en=English\n"
    "pt=Português\n"
    "\n"
    "[en]\n"
    "GridGroupByThisColumn=Group by this column\n"
    "[PT]\n"
    "GridGroupByThisColumn = Agrupar por esta coluna\n"
    "GridGroupByBoxHint=Arraste o cabeçalho de uma coluna para cá\\npara agrupar\n"
    "FilterNonBlanks=(Não vazios)\r\n";

const std::string oneLanguage = "[Languages]\n"
                                "es=Español\n"
                                "[es]\n"
                                "GridFooter=Pie de página\n";

// Each test gets its own temporary directory, removed with the fixture, so a translation file from
// one test can't be found by the next.
class LocalizerTest : public ::testing::Test {
  protected:
    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    QTemporaryDir dir;
};

} // namespace

TEST(LanguageDispatcher, ThreeLanguagesPortugueseFirst) {
    LanguageDispatcher d;
    EXPECT_EQ(d.objectName(), "siLangDispatcher_Main");
    EXPECT_EQ(d.activeLanguage(), 1);
    EXPECT_EQ(d.languageName(), "Portuguese");
    EXPECT_EQ(d.languageNames(), (QStringList{"Portuguese", "Spanish", "English"}));
    QSignalSpy changed(&d, &LanguageDispatcher::activeLanguageChanged);
    struct Case {
        int number;
        const char* name;
    };
    // The order matters for the count below. The dispatcher starts at 1, so 3, 2, 1, 0, 7 changes
    // the number at each step and gives five signals; starting the list with 1 would give four.
    // Unknown numbers such as 0 and 7 are stored and signalled too, but have an empty name.
    for (const Case c :
         {Case{3, "English"}, Case{2, "Spanish"}, Case{1, "Portuguese"}, Case{0, ""}, Case{7, ""}}) {
        d.setActiveLanguage(c.number);
        EXPECT_EQ(d.activeLanguage(), c.number);
        EXPECT_EQ(d.languageName(), c.name) << c.number;
        EXPECT_EQ(d.isKnownLanguage(c.number), *c.name != '\0');
    }
    EXPECT_EQ(changed.count(), 5);
    d.setActiveLanguage(7); // unchanged: no signal
    EXPECT_EQ(changed.count(), 5);
    // The signal carries the new number, so the first emission holds 3.
    EXPECT_EQ(changed.at(0).at(0).toInt(), 3);
}

TEST_F(LocalizerTest, TwoLanguagesTakeTheSecondAccentsIntact) {
    writeFile(path("traducaodevexpress.ini"), twoLanguages);
    Localizer loc;
    QSignalSpy changed(&loc, &Localizer::changed);
    ASSERT_TRUE(i18n::loadGridLocalizer(loc, dir.path()));
    EXPECT_TRUE(loc.isActive());
    EXPECT_EQ(loc.languages(), (QStringList{"English", "Português"}));
    // With two languages listed, loading picks index 1, the second one, without being asked.
    EXPECT_EQ(loc.languageIndex(), 1);
    // Only a lower bound: the test doesn't fix how many signals one load sends.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(loc.text(i18n::keys::GroupByThisColumn), "Agrupar por esta coluna");
    // The backslash and n in the file come back as a real line break.
    EXPECT_EQ(loc.text(i18n::keys::GroupByBoxHint),
              "Arraste o cabeçalho de uma coluna para cá\npara agrupar");
    // The carriage return before the line feed must not end up in the value.
    EXPECT_EQ(loc.text(i18n::keys::FilterNonBlanks), "(Não vazios)");
    // Not translated: the built-in text.
    EXPECT_EQ(loc.text(i18n::keys::Footer), "Footer");
    // A key that is in neither language section falls back to the text passed by the caller.
    EXPECT_EQ(loc.text("ChaveNova", "Texto próprio"), "Texto próprio");

    loc.setLanguageIndex(0);
    EXPECT_EQ(loc.text(i18n::keys::GroupByThisColumn), "Group by this column");
    // Index 9 is out of range for two languages. It isn't ignored, which would leave 0 from the
    // call above, but ends at 1.
    loc.setLanguageIndex(9);
    EXPECT_EQ(loc.languageIndex(), 1);
    loc.setActive(false);
    // The capitals tell the built-in text from the file's English one, "Group by this column", so
    // this shows that switching off bypasses the file altogether.
    EXPECT_EQ(loc.text(i18n::keys::GroupByThisColumn), "Group By This Column");
}

TEST_F(LocalizerTest, OneLanguageIsIndexZero) {
    writeFile(path("traducaodevexpress.ini"), oneLanguage);
    Localizer loc;
    ASSERT_TRUE(i18n::loadGridLocalizer(loc, dir.path()));
    EXPECT_EQ(loc.languageIndex(), 0);
    EXPECT_TRUE(loc.isActive());
    EXPECT_EQ(loc.text(i18n::keys::Footer), "Pie de página");
}

TEST_F(LocalizerTest, MissingFileLeavesTheBuiltInTexts) {
    writeFile(path("outro.ini"), twoLanguages); // wrong name: not looked at
    Localizer loc;
    QSignalSpy changed(&loc, &Localizer::changed);
    EXPECT_FALSE(i18n::loadGridLocalizer(loc, dir.path()));
    // A missing directory is reported by the return value as well, unlike loadFromFile, which
    // throws for a missing file.
    EXPECT_FALSE(i18n::loadGridLocalizer(loc, dir.path() + "/nao-existe"));
    EXPECT_FALSE(loc.isActive());
    EXPECT_EQ(loc.languageCount(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(loc.text(i18n::keys::GroupByThisColumn), "Group By This Column");
    // The caller's default is returned here even though this key has a built-in text, "Footer".
    EXPECT_EQ(loc.text("GridFooter", "Rodapé"), "Rodapé");
}

TEST_F(LocalizerTest, SectionsAreLanguagesWithoutAList) {
    // Without a [Languages] section the section names themselves become the language names, in
    // file order.
    writeFile(path("t.ini"), "[Deutsch]\nGridFooter=Fußzeile\n[Português]\nGridFooter=Rodapé\n");
    Localizer loc;
    loc.loadFromFile(QString::fromStdString(path("t.ini").string()));
    EXPECT_EQ(loc.languages(), (QStringList{"Deutsch", "Português"}));
    // loadFromFile is called directly here, so the test chooses the language and switches the
    // localizer on itself.
    loc.setLanguageIndex(1);
    loc.setActive(true);
    EXPECT_EQ(loc.text(i18n::keys::Footer), "Rodapé");
    EXPECT_THROW(loc.loadFromFile(QString::fromStdString(path("nada.ini").string())), std::runtime_error);
}

TEST(ShippedTranslation, LoadsPortugueseAsTheSecondLanguage) {
    Localizer loc;
    ASSERT_TRUE(i18n::loadGridLocalizer(loc, TELOK_I18N_DIR));
    EXPECT_EQ(loc.languages().value(loc.languageIndex()), "Português");
    for (const i18n::GridText& t : i18n::gridTexts()) {
        const QString text = loc.text(t.key);
        EXPECT_FALSE(text.isEmpty()) << t.key;
        // A text counts as translated only if it differs from the built-in one, so an entry whose
        // Portuguese wording equals the built-in text fails here.
        EXPECT_NE(text, QString::fromUtf8(t.builtin)) << t.key << " is not translated";
    }
    EXPECT_EQ(loc.text(i18n::keys::GroupByThisColumn), "Agrupar por esta coluna");
}
