// TNumEdit driven through real key and mouse events on a shown window, in the pt_BR locale.
#include "forms/NumEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Tests the numeric edit by typing into it and by calling its conversions directly. This subclass
// counts beeps and focus events instead of sounding or showing them, and the screen fixture sets
// two such edits side by side so that focus can move between them. Tables of cases cover typing,
// text to value, value to text and the range check on leaving; single tests cover painting,
// pasting and the key handler. The expected texts use a decimal comma and dots for thousands, so
// main sets the Brazilian locale before any test runs.
class CountingNumEdit : public TNumEdit {
  public:
    int beeps = 0;
    int enters = 0, exits = 0, outOfRange = 0;
    CountingNumEdit() {
        OnEnter = [this](TNumEdit*) { ++enters; };
        OnExit = [this](TNumEdit*) { ++exits; };
    }

  protected:
    void beep() override { ++beeps; }
};

// Gives each test a window with two edits, the first one focused. The second is there so that Tab
// has somewhere to go.
class NumEditScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        num = new CountingNumEdit;
        other = new CountingNumEdit;
        layout->addWidget(num);
        layout->addWidget(other);
        window->resize(200, 80);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        num->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(num->hasFocus());
        // Setting the focus above has already raised OnEnter, so the counter is cleared and tests
        // count only their own events.
        num->enters = 0;
    }

    // Types a key script into the control: plain characters, or {BS}, {LEFT}, {HOME}, {END},
    // {^X} for control+letter and {ALT+x}, {META+x}, {ALTGR+x} for characters typed with them.
    void type(const QString& script) {
        for (qsizetype i = 0; i < script.size(); ++i) {
            if (script[i] == '{') {
                // Takes the name between the braces and moves i to the closing one, so the loop
                // continues behind it. A control letter must be written in upper case, since its
                // key is found by its distance from 'A': {^V} gives Key_V.
                const qsizetype end = script.indexOf('}', i);
                const QString k = script.mid(i + 1, end - i - 1);
                i = end;
                if (k == "BS")
                    QTest::keyClick(num, Qt::Key_Backspace);
                else if (k == "LEFT")
                    QTest::keyClick(num, Qt::Key_Left);
                else if (k == "HOME")
                    QTest::keyClick(num, Qt::Key_Home);
                else if (k == "END")
                    QTest::keyClick(num, Qt::Key_End);
                else if (k.contains('+')) { // {ALT+a}, {META+a}, {ALTGR+a}: a character typed with modifiers
                    // Splits at the plus sign: {ALTGR+5} gives the modifier ALTGR, sent as Ctrl
                    // and Alt together, and the character 5. A plus sign outside braces is typed
                    // as an ordinary character.
                    const QString mod = k.section('+', 0, 0);
                    const Qt::KeyboardModifiers mods = mod == "ALT" ? Qt::AltModifier
                                                       : mod == "META"
                                                           ? Qt::MetaModifier
                                                           : Qt::ControlModifier | Qt::AltModifier;
                    QTest::keyClick(num, k.section('+', 1).at(0).toLatin1(), mods);
                } else if (k.startsWith('^'))
                    QTest::keyClick(num, Qt::Key(Qt::Key_A + (k[1].unicode() - 'A')), Qt::ControlModifier);
                else
                    ADD_FAILURE() << "unknown key " << k.toStdString();
            } else {
                QTest::keyClick(num, script[i].toLatin1());
            }
        }
    }

    std::unique_ptr<QWidget> window;
    CountingNumEdit* num = nullptr;
    CountingNumEdit* other = nullptr;
};

// ---------------------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    int decimals;
    const char* text;
    // Counts characters from 0, so in "12,5" position 3 lies behind the comma.
    int caret;
    int selLen; // > 0: select selLen characters from caret
    const char* keys;
    const char* expText;
    int expCaret;
    // One beep for each refused key. A key that is accepted but changes nothing, such as a minus
    // on zero, gives none.
    int expBeeps;
};

// GoogleTest finds this through the type's namespace and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class NumEditKeys : public NumEditScreen, public ::testing::WithParamInterface<KeyCase> {};

// The decimals are set before the text, because changing them rewrites a text already present. The
// keys then go through the same events as real typing, and the text, the caret and the beeps are
// checked together.
TEST_P(NumEditKeys, TypesTextCaretAndBeeps) {
    const KeyCase& c = GetParam();
    num->setDecimals(c.decimals);
    num->setText(QString::fromUtf8(c.text));
    if (c.selLen > 0)
        num->setSelection(c.caret, c.selLen);
    else
        num->setCursorPosition(c.caret);
    type(QString::fromUtf8(c.keys));
    EXPECT_EQ(num->text().toStdString(), c.expText);
    EXPECT_EQ(num->cursorPosition(), c.expCaret);
    EXPECT_EQ(num->beeps, c.expBeeps);
}

// With two decimals, a comma typed behind the 1 of "12345" gives "1,23" and the digits beyond are
// dropped. A 9 typed at position 3 of "1,23" pushes the 3 out and gives "1,29", but at the end it
// has no room and beeps. A minus works from any position and moves the caret with the text:
// "12,50" at 2 becomes "-12,50" at 3. In "a +x/{^A}{^Z}" all seven keys are refused, hence 7
// beeps.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumEditKeys,
    ::testing::Values(
        KeyCase{"TypedFromEmpty", 2, "", 0, 0, "123.45", "123,45", 6, 0},
        KeyCase{"ThirdDecimalAtEndRefused", 2, "", 0, 0, "123.456", "123,45", 6, 1},
        KeyCase{"FullStopBecomesComma", 2, "12", 2, 0, ".", "12,", 3, 0},
        KeyCase{"SecondSeparatorJumpsBehindFirst", 2, "12,5", 1, 0, ".", "12,5", 3, 0},
        KeyCase{"SecondCommaJumpsBehindFirst", 2, "12,5", 0, 0, ",", "12,5", 3, 0},
        KeyCase{"SeparatorCutsDigitsBeyondDecimals", 2, "12345", 1, 0, ",", "1,23", 2, 0},
        KeyCase{"MinusInMiddleMakesNegative", 2, "12,50", 2, 0, "-", "-12,50", 3, 0},
        KeyCase{"MinusTwiceRestores", 2, "12,50", 2, 0, "--", "12,50", 2, 0},
        KeyCase{"MinusOnNegativeDropsSign", 2, "-12,5", 3, 0, "-", "12,5", 2, 0},
        KeyCase{"MinusOnZeroDoesNothing", 2, "0,00", 2, 0, "-", "0,00", 2, 0},
        KeyCase{"MinusOverWholeSelectionStartsNewNumber", 2, "12,50", 0, 5, "-5", "-5", 2, 0},
        KeyCase{"DigitOverWholeSelectionReplaces", 2, "12,50", 0, 5, "7", "7", 1, 0},
        KeyCase{"DigitInFrontOfMinusRefused", 2, "-5", 0, 0, "7", "-5", 0, 1},
        KeyCase{"MinusInFrontOfMinusToggles", 2, "-5", 0, 0, "-", "5", 0, 0},
        KeyCase{"FullDecimalsShiftRight", 2, "1,23", 3, 0, "9", "1,29", 4, 0},
        KeyCase{"FullDecimalsAfterComma", 2, "1,23", 2, 0, "9", "1,92", 3, 0},
        KeyCase{"FullDecimalsAtEndRefused", 2, "1,23", 4, 0, "9", "1,23", 4, 1},
        KeyCase{"BackspaceAtEndOfFullDecimals", 2, "1,23", 4, 0, "{BS}", "1,2", 3, 0},
        KeyCase{"IntegerPartStillGrows", 2, "1,23", 0, 0, "{HOME}45", "451,23", 2, 0},
        KeyCase{"NoDecimalsRefusesSeparators", 0, "12", 2, 0, ".,", "12", 2, 2},
        KeyCase{"LettersBlanksPunctuationControlKeysRefused", 2, "12", 2, 0, "a +x/{^A}{^Z}", "12", 2, 7},
        KeyCase{"ArrowsMoveFreely", 2, "12,5", 4, 0, "{LEFT}{LEFT}3", "123,5", 3, 0},
        KeyCase{"LettersWithAltMetaOrAltGrRefused", 2, "12", 2, 0, "{ALT+a}{META+a}{ALTGR+a}", "12", 2, 3},
        KeyCase{"DigitWithAltGrFiltered", 2, "12", 2, 0, "{ALTGR+5}{ALT+.}", "125,", 4, 0}));

// ---------------------------------------------------------------------------------------------

TEST(NumEditText, TextToValue) {
    // Characters that do not belong to a number are skipped, dots included. The first comma is the
    // decimal one and later ones are ignored, so "1,2,3" reads as 1.23. A minus counts in front
    // but not behind, as in "5-", and a text without digits gives 0.
    struct {
        const char* text;
        long double value;
    } cases[] = {
        {"", 0},           {"R$ 1.234,5 reais", 1234.5L},
        {"5-", 5},         {"-3,5", -3.5L},
        {",5", 0.5L},      {"1,2,3", 1.23L},
        {"abc", 0},        {"-", 0},
        {"-0,25", -0.25L},
    };
    // Compared with a small tolerance, because a fraction such as 1.23 has no exact binary form.
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(TNumEdit::textToValue(QString::fromUtf8(c.text))),
                    static_cast<double>(c.value), 1e-12)
            << c.text;
}

// Ties are rounded up: 2.5 gives "3" and 0.125 gives "0,13", both values that binary holds
// exactly. Rounding can carry into the thousands, so 999.996 becomes "1.000,00". A negative value
// that rounds to zero loses its sign, as -0.001 does, while -0.5 with one decimal keeps it.
TEST(NumEditText, ValueToText) {
    struct {
        long double value;
        int decimals;
        bool grouping;
        const char* text;
    } cases[] = {
        {1234.5L, 2, false, "1234,50"},   {1234.5L, 2, true, "1.234,50"},
        {-1234.5L, 2, true, "-1.234,50"}, {1234567.891L, 2, true, "1.234.567,89"},
        {3.75L, 0, false, "4"},           {2.5L, 0, false, "3"},
        {0.125L, 2, false, "0,13"},       {-0.001L, 2, false, "0,00"},
        {-0.5L, 1, false, "-0,5"},        {0, 0, true, "0"},
        {999.996L, 2, true, "1.000,00"},  {123, 3, true, "123,000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TNumEdit::valueToText(c.value, c.decimals, c.grouping).toStdString(), c.text)
            << static_cast<double>(c.value) << " / " << c.decimals;
}

// A text equal to the object's own name counts as no number. Skipping the letters alone would
// leave the 1 of "NumEdit1" as the value.
TEST(NumEditText, OwnNameAsTextReadsZero) {
    TNumEdit e;
    e.setObjectName("NumEdit1");
    e.setText("NumEdit1");
    EXPECT_EQ(e.Value(), 0);
    e.setText("");
    // An empty text is painted as zero with the two decimals that a new edit has.
    EXPECT_EQ(e.paintedText(), "0,00");
}

// The text is rounded and not just shortened: 3,75 becomes 4, where dropping the decimals would
// give 3.
TEST(NumEditText, FewerDecimalsRecutTheText) {
    TNumEdit e;
    e.setText("3,75");
    e.setDecimals(0);
    EXPECT_EQ(e.text(), "4");
}

// ---------------------------------------------------------------------------------------------

TEST_F(NumEditScreen, UnfocusedPaintsGroupedValueFocusedEditsPlainText) {
    num->setValue(1234.5L);
    other->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(num->hasFocus());
    EXPECT_TRUE(num->paintsValue());
    EXPECT_EQ(num->paintedText(), "1.234,50");

    // The text returned by paintedText does not prove that anything is drawn, so the widget is
    // rendered and its dark pixels are counted.
    const QImage withValue = num->grab().toImage();
    int dark = 0;
    for (int y = 0; y < withValue.height(); ++y)
        for (int x = 0; x < withValue.width(); ++x)
            if (qGray(withValue.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 20) << "the number is painted";
    num->setValue(0);
    // The picture must change with the value. This rules out that the dark pixels come only from
    // the frame.
    EXPECT_NE(num->grab().toImage(), withValue);

    num->setShowSeparator(false);
    num->setValue(1234.5L);
    EXPECT_EQ(num->paintedText(), "1234,50");
    num->setShowSeparator(true);

    // A click brings the focus: the plain number, wholly selected.
    QTest::mouseClick(num, Qt::LeftButton, {}, QPoint(5, num->height() / 2));
    ASSERT_TRUE(num->hasFocus());
    EXPECT_FALSE(num->paintsValue());
    EXPECT_EQ(num->text(), "1234,50");
    EXPECT_EQ(num->selectedText(), "1234,50");
    // Only the click is counted, since the fixture cleared the counter after its own focus change.
    EXPECT_EQ(num->enters, 1);
}

// Pasting does not go through the filter for typed characters, so the stray ones stay in the text
// as long as the focus does, though Value already reads the number. Leaving paints the grouped
// number, and coming back replaces the text with the plain one.
TEST_F(NumEditScreen, FocusEnterDropsStrayCharactersOfPastedText) {
    QApplication::clipboard()->setText("R$ 1.234,5 reais");
    num->setText("");
    type("{^V}");
    EXPECT_EQ(num->text(), "R$ 1.234,5 reais");
    EXPECT_EQ(num->Value(), 1234.5L);
    QTest::keyClick(num, Qt::Key_Tab);
    ASSERT_TRUE(other->hasFocus());
    EXPECT_EQ(num->paintedText(), "1.234,50");
    QTest::keyClick(other, Qt::Key_Backtab);
    ASSERT_TRUE(num->hasFocus());
    EXPECT_EQ(num->text(), "1234,50");
    EXPECT_EQ(num->selectedText(), "1234,50");
}

// The handler gets the character by reference and may change it before the filter sees it. The x,
// which would be refused with a beep, arrives as a 7.
TEST_F(NumEditScreen, KeyPressHandlerSeesTheCharacterFirst) {
    num->OnKeyPress = [](TNumEdit*, QChar& key) {
        if (key == 'x') key = '7';
    };
    num->setText("");
    type("1x");
    EXPECT_EQ(num->text(), "17");
    EXPECT_EQ(num->beeps, 0);
}

// ---------------------------------------------------------------------------------------------

struct RangeCase {
    double min, max, value;
    // With a handler the range error is reported to it and there is no beep; without one the
    // control beeps.
    bool handler;
    // True when the value is refused and the focus must come back.
    bool stays;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "min " << c.min << " max " << c.max << " value " << c.value << (c.handler ? " handler" : " beep");
}

class NumEditRange : public NumEditScreen, public ::testing::WithParamInterface<RangeCase> {};

// Tab tries to leave the edit with the value already set. A refused value must look as if the
// focus had never moved; an accepted one must raise one exit here and one enter at the neighbour.
TEST_P(NumEditRange, LeavingChecksTheRange) {
    const RangeCase& c = GetParam();
    num->setMinValue(c.min);
    num->setMaxValue(c.max);
    if (c.handler)
        num->OnOutOfRange = [this](TNumEdit* sender) {
            EXPECT_EQ(sender, num);
            ++num->outOfRange;
        };
    // The neighbour is out of its own range too: it must not bounce the focus back.
    other->setMinValue(1);
    other->setMaxValue(10);
    other->OnOutOfRange = [this](TNumEdit*) { ++other->outOfRange; };
    num->setValue(c.value);
    QTest::keyClick(num, Qt::Key_Tab);

    if (c.stays) {
        EXPECT_TRUE(num->hasFocus());
        // The whole text is selected again, so the next digit replaces the refused number.
        EXPECT_EQ(num->selectedText(), num->text());
        EXPECT_EQ(num->exits, 0);
        EXPECT_EQ(num->outOfRange, c.handler ? 1 : 0);
        EXPECT_EQ(num->beeps, c.handler ? 0 : 1);
        // Neither edit may raise OnEnter when the focus bounces back, or handlers would see a
        // visit that did not take place.
        EXPECT_EQ(num->enters, 0);
        EXPECT_EQ(other->enters, 0);
        EXPECT_EQ(other->outOfRange, 0);
        EXPECT_EQ(other->exits, 0);
    } else {
        EXPECT_TRUE(other->hasFocus());
        EXPECT_EQ(num->exits, 1);
        EXPECT_EQ(num->outOfRange, 0);
        EXPECT_EQ(num->beeps, 0);
        EXPECT_EQ(other->enters, 1);
    }
}

// Both limits belong to the range, so 1 and 10 pass while 0 and 11 do not. Limits of 0 and 0 mean
// no check, and -5 passes. With a minimum of 1 and a maximum of 0 the check stays on, and since no
// number satisfies both, 0, 1 and 5 are all refused.
INSTANTIATE_TEST_SUITE_P(Cases, NumEditRange,
                         ::testing::Values(RangeCase{1, 10, 0, true, true}, RangeCase{1, 10, 11, true, true},
                                           RangeCase{1, 10, 0, false, true}, RangeCase{1, 10, 1, true, false},
                                           RangeCase{1, 10, 10, true, false}, RangeCase{1, 0, 0, true, true},
                                           RangeCase{1, 0, 1, true, true}, RangeCase{1, 0, 5, false, true},
                                           RangeCase{0, 0, -5, false, false}));

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this must come first. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tests expect the decimal comma whatever the machine's own locale is.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
