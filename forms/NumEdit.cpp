#include "forms/NumEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

QChar decimalSeparator() {
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? QChar(',') : s.at(0);
}

QString groupSeparator() {
    return QLocale().groupSeparator();
}

// Control characters the filter knows by code, as the keyboard delivers them.
constexpr char16_t kBackspace = 8, kCopy = 3, kPaste = 22, kCut = 24;

// The control that is taking the focus back after a failed range check. While it does, the
// control the focus was heading for gets a focus-out it never had a focus-in for: that one is
// not a real exit, and checking it could bounce the focus between two out-of-range boxes.
TNumEdit* s_refocusing = nullptr;

bool isWindowSwitch(Qt::FocusReason r) {
    return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason;
}

} // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
    QLineEdit::setAlignment(m_alignment | Qt::AlignVCenter);
    // Typing goes through the key filter only: no input-method composition, no dropped text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(this);
    });
}

TNumEdit::~TNumEdit() {
    if (s_refocusing == this) s_refocusing = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Number <-> text

long double TNumEdit::textToValue(const QString& text) {
    const QChar sep = decimalSeparator();
    std::string digits = "0"; // an empty text reads as 0, a leading separator as a fraction
    bool haveSep = false;
    for (QChar c : text) {
        if (c == sep && !haveSep) {
            digits += '.';
            haveSep = true;
        } else if (c >= QChar('0') && c <= QChar('9')) {
            digits += static_cast<char>(c.unicode());
        }
    }
    long double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
    if (digits != "0" && text.startsWith(QChar('-'))) v = -v;
    return v;
}

QString TNumEdit::valueToText(long double x, int decimals, bool grouping) {
    const QChar sep = decimalSeparator();
    if (std::isnan(x)) return QStringLiteral("NAN");
    if (std::isinf(x)) return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = std::clamp(decimals, 0, 255);

    // 20 significant digits, correctly rounded from the binary value.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 19);
    const std::string sci(buf, res.ptr);
    const std::size_t e = sci.find('e');
    std::string d = sci.substr(0, 1) + sci.substr(2, e - 2); // the 20 digits
    const int exp = std::stoi(sci.substr(e + 1));
    const bool negative = std::signbit(x);

    if (x != 0 && exp >= 20) {
        // More integer digits than the precision holds: scientific, like the old formatting.
        std::string m = d;
        while (m.size() > 1 && m.back() == '0') m.pop_back();
        QString out = negative ? QStringLiteral("-") : QString();
        out += QChar(m[0]);
        if (m.size() > 1) out += sep + QString::fromLatin1(m.c_str() + 1);
        out += QStringLiteral("E+") + QString::number(exp);
        return out;
    }

    int point = x == 0 ? 1 : exp + 1; // digits before the decimal point (may be <= 0)
    if (x == 0) d.assign(20, '0');
    int keep = point + decimals; // digits of d that remain
    if (keep < 0) {
        d.clear();
        keep = 0;
    } else if (keep < static_cast<int>(d.size())) {
        // Halves go away from zero: the digit string is rounded, not the binary value.
        const bool up = d[keep] >= '5';
        d.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && d[i] == '9') d[i--] = '0';
            if (i >= 0) {
                ++d[i];
            } else {
                d.insert(d.begin(), '1');
                ++point;
            }
        }
    } else {
        d.append(keep - d.size(), '0');
    }

    std::string intPart, fracPart;
    if (point <= 0) {
        intPart = "0";
        fracPart = std::string(-point, '0') + d;
    } else {
        intPart = d.substr(0, point);
        fracPart = d.substr(point);
    }
    fracPart.resize(decimals, '0');
    while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);

    const bool zero = intPart.find_first_not_of('0') == std::string::npos &&
                      fracPart.find_first_not_of('0') == std::string::npos;
    QString out = negative && !zero ? QStringLiteral("-") : QString();
    if (grouping) {
        const QString g = groupSeparator();
        const int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) out += g;
            out += QChar(intPart[i]);
        }
    } else {
        out += QString::fromLatin1(intPart.c_str());
    }
    if (decimals > 0) out += sep + QString::fromLatin1(fracPart.c_str());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Properties

long double TNumEdit::Value() const {
    // A control named at run time may still show its name as the initial text.
    if (!objectName().isEmpty() && text() == objectName()) return 0;
    return textToValue(text());
}

void TNumEdit::retext(long double x) {
    setText(valueToText(x, m_decimals));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::setValue(long double x) {
    retext(x);
}

void TNumEdit::setDecimals(int n) {
    m_decimals = std::clamp(n, 0, 255);
    retext(Value());
}

void TNumEdit::setAlignment(Qt::Alignment a) {
    Qt::Alignment h = a & Qt::AlignHCenter ? Qt::AlignHCenter
                      : a & Qt::AlignRight ? Qt::AlignRight
                                           : Qt::AlignLeft;
    if (h == m_alignment) return;
    m_alignment = h;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::setShowSeparator(bool b) {
    if (b == m_showSeparator) return;
    m_showSeparator = b;
    update();
}

QString TNumEdit::paintedText() const {
    return valueToText(Value(), m_decimals, m_showSeparator);
}

bool TNumEdit::RangeOk() const {
    if (m_minValue == 0 && m_maxValue == 0) return true;
    const long double v = Value();
    return m_minValue <= v && v <= m_maxValue;
}

void TNumEdit::beep() {
    QApplication::beep();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TNumEdit::wholeSelected() const {
    return selectedText().length() == text().length();
}

int TNumEdit::caret() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TNumEdit::typeChar(QChar ch) {
    switch (ch.unicode()) {
    case kBackspace:
        backspace();
        break;
    case kCopy:
        copy();
        break;
    case kPaste:
        paste();
        break;
    case kCut:
        cut();
        break;
    default:
        insert(QString(ch));
        break;
    }
}

// Which character a key types, if any; null for keys that type none (arrows, Home, Delete,
// function keys).
QChar TNumEdit::typedChar(const QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = e->key();
    if (key == Qt::Key_Backspace && !(mods & (Qt::AltModifier | Qt::MetaModifier)))
        return mods & Qt::ControlModifier ? QChar(127) : QChar(kBackspace);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !mods) return QChar(13);
    if (key == Qt::Key_Escape && !mods) return QChar(27);
    if (mods == Qt::ControlModifier && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(static_cast<char16_t>(key - Qt::Key_A + 1));
    if (mods != Qt::ControlModifier && !e->text().isEmpty() && e->text().at(0).isPrint())
        return e->text().at(0); // also with Alt, Meta or AltGr: the character goes through the filter
    return {};
}

bool TNumEdit::passesFilter(QChar ch) const {
    const char16_t u = ch.unicode();
    bool ok = u == kBackspace || u == kCopy || u == kPaste || u == kCut || ch == QChar(',') ||
              ch == QChar('-') || ch == QChar('.') || (u >= '0' && u <= '9');
    // Nothing may be typed in front of the minus sign.
    if (ok && caret() == 0 && !hasSelectedText() && Value() < 0) ok = ch == QChar('-');
    if (ok && m_decimals == 0 && ch == decimalSeparator()) ok = false;
    return ok;
}

// Minus sign: starts a new number over a full selection, toggles the sign otherwise.
void TNumEdit::typeMinus() {
    if (wholeSelected()) {
        typeChar(QChar('-'));
        return;
    }
    const QString t = text();
    const long double v = Value();
    if (v == 0) return;
    const int c = caret();
    const QString n = v > 0 ? QChar('-') + t : t.mid(1);
    setText(n);
    setCursorPosition(std::max(0, c + static_cast<int>(n.length() - t.length())));
}

// Decimal separator: one only, and no more than Decimals digits after it. True when the key is
// used up (the caret moved behind the separator there is).
bool TNumEdit::placeSeparator() {
    if (wholeSelected()) return false;
    const QString t = text();
    const int p = t.indexOf(decimalSeparator());
    if (p >= 0) {
        deselect();
        setCursorPosition(p + 1);
        return true;
    }
    const int c = caret();
    if (c + m_decimals < t.length()) {
        setText(t.left(c + m_decimals));
        setCursorPosition(c);
    }
    return false;
}

// Decimal part full: typing inside it pushes the last decimal out; at its end it is refused
// (false).
bool TNumEdit::roomForDecimal() {
    const QString t = text();
    const int p = t.indexOf(decimalSeparator()) + 1; // 1-based; 0 when there is none
    const int c = caret();
    if (p == 0 || c < p || t.length() - p < m_decimals || hasSelectedText()) return true;
    if (c == t.length()) return false;
    setText(t.left(t.length() - 1));
    setCursorPosition(c);
    return true;
}

void TNumEdit::keyPressEvent(QKeyEvent* e) {
    QChar ch = typedChar(e);
    if (ch.isNull()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept();
    // The handler sees the character first and may change it.
    if (OnKeyPress) OnKeyPress(this, ch);
    if (ch == QChar(',') || ch == QChar('.')) ch = decimalSeparator();
    if (!passesFilter(ch)) {
        beep();
        return;
    }
    // A read-only box only copies; the sign toggle and the decimal trimming would rewrite it.
    if (isReadOnly()) {
        if (ch.unicode() == kCopy) copy();
        return;
    }
    if (ch == QChar('-')) {
        typeMinus();
        return;
    }
    if (ch == decimalSeparator() && placeSeparator()) return;
    if (ch.unicode() != kBackspace && !roomForDecimal()) {
        beep();
        return;
    }
    typeChar(ch);
}

// ---------------------------------------------------------------------------------------------
// Focus, mouse, paint

void TNumEdit::focusInEvent(QFocusEvent* e) {
    if (isWindowSwitch(e->reason())) {
        QLineEdit::focusInEvent(e);
        return;
    }
    // Separators and stray characters vanish; the user edits the plain number.
    setText(valueToText(Value(), m_decimals));
    QLineEdit::focusInEvent(e);
    m_selectOnClick = e->reason() == Qt::MouseFocusReason;
    if (s_refocusing != this && OnEnter) OnEnter(this);
    selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* e) {
    if (isWindowSwitch(e->reason()) || (s_refocusing && s_refocusing != this)) {
        QLineEdit::focusOutEvent(e);
        return;
    }
    m_selectOnClick = false;
    QWidget* next = QApplication::focusWidget();
    if (!RangeOk() && isVisible() && isEnabled() && next && next != this && next->window() == window()) {
        // Take the focus back at once, so the control it was heading for never acts on it.
        s_refocusing = this;
        setFocus(Qt::OtherFocusReason);
        s_refocusing = nullptr;
        selectAll();
        if (OnOutOfRange)
            OnOutOfRange(this);
        else
            beep();
        return;
    }
    update();
    QLineEdit::focusOutEvent(e);
    if (OnExit) OnExit(this);
}

void TNumEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    // A click that brings the focus selects the whole number.
    if (m_selectOnClick && e->button() == Qt::LeftButton) selectAll();
    m_selectOnClick = false;
}

void TNumEdit::paintEvent(QPaintEvent* e) {
    if (!paintsValue()) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);

    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    // The edit's own text margins, so the number does not move when the focus comes or goes.
    const QRect line = r.adjusted(2, 1, -2, -1);
    const QString s = paintedText();
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(s);
    int x = line.left();
    if (m_alignment == Qt::AlignRight)
        x = line.left() + line.width() - w - 2;
    else if (m_alignment == Qt::AlignHCenter)
        x = (line.left() + line.left() + line.width() - w) / 2;
    const int top = line.top() + (line.height() - fm.height() + 1) / 2;

    p.setClipRect(r);
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::Text)
                         : palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(QPoint(x, top + fm.ascent()), s);
}
