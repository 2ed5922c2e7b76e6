#pragma once
// TNumEdit: a single-line edit box for one number. The number lives only in the text; keys are
// filtered so that only a well-formed number can be typed, the decimal part is capped at
// `Decimals` digits, leaving the box can be refused while the value is out of range, and while
// the box has no focus it paints the value itself (fixed decimals, optional thousands grouping).
// Separators come from the process-wide default QLocale (decimal comma and '.' grouping in pt_BR).

#include <QLineEdit>

#include <functional>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

class TNumEdit : public QLineEdit {
    Q_OBJECT
    // Form resources set these by name; Value goes through double because the meta-type system
    // has no extended float.
    Q_PROPERTY(double Value READ valueAsDouble WRITE setValueAsDouble)
    Q_PROPERTY(int Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE setShowSeparator)
    Q_PROPERTY(double MinValue READ minValueAsDouble WRITE setMinValueAsDouble)
    Q_PROPERTY(double MaxValue READ maxValueAsDouble WRITE setMaxValueAsDouble)

  public:
    using Notify = std::function<void(TNumEdit* Sender)>;
    using KeyPress = std::function<void(TNumEdit* Sender, QChar& Key)>;

    explicit TNumEdit(QWidget* parent = nullptr);
    ~TNumEdit() override;

    // --- published properties ---
    long double Value() const;
    void setValue(long double x);
    int Decimals() const { return m_decimals; }
    void setDecimals(int n); // 0..255
    // Horizontal alignment only (Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter); hides
    // QLineEdit::setAlignment so that the edit and the own painting stay in step.
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    bool ShowSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool b);
    long double MinValue() const { return m_minValue; }
    void setMinValue(long double v) { m_minValue = v; }
    long double MaxValue() const { return m_maxValue; }
    void setMaxValue(long double v) { m_maxValue = v; }

    // --- events ---
    Notify OnOutOfRange; // focus leaves while out of range; when empty the control beeps
    Notify OnEnter;      // after the focus came in (text already normalised)
    Notify OnExit;       // after the focus left with the range check passed
    Notify OnChange;     // any change of the text, typed or set
    KeyPress OnKeyPress; // sees every typed character first; may replace it

    // --- number <-> text, with the default locale's separators ---
    // Reads the digits, the first decimal separator and a leading '-' of `text`; the rest is
    // ignored, so an empty or foreign text reads as 0.
    static long double textToValue(const QString& text);
    // Fixed point, exactly `decimals` digits, 20 significant digits at most, halves rounded away
    // from zero; grouped with the thousands separator when `grouping` is true.
    static QString valueToText(long double x, int decimals, bool grouping = false);

    // What the control shows while it has no focus; the paint uses it.
    QString paintedText() const;
    // True when the control paints the value itself rather than the text being edited.
    bool paintsValue() const { return !hasFocus(); }

    bool RangeOk() const;

  protected:
    // Every beep of the control goes through here.
    virtual void beep();

    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void retext(long double x); // text from a value; selects all when focused; repaints
    bool wholeSelected() const;
    int caret() const; // start of the selection, or the cursor when nothing is selected
    void typeChar(QChar ch);
    // The steps of a typed key.
    static QChar typedChar(const QKeyEvent* e);
    bool passesFilter(QChar ch) const;
    void typeMinus();
    bool placeSeparator();
    bool roomForDecimal();

    double valueAsDouble() const { return static_cast<double>(Value()); }
    void setValueAsDouble(double v) { setValue(v); }
    double minValueAsDouble() const { return static_cast<double>(m_minValue); }
    void setMinValueAsDouble(double v) { m_minValue = v; }
    double maxValueAsDouble() const { return static_cast<double>(m_maxValue); }
    void setMaxValueAsDouble(double v) { m_maxValue = v; }

    int m_decimals = 2;
    Qt::Alignment m_alignment = Qt::AlignRight;
    bool m_showSeparator = true;
    long double m_minValue = 0;
    long double m_maxValue = 0;
    bool m_selectOnClick = false; // the focus came with a mouse press not yet delivered
};
