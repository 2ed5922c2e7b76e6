#pragma once
// A small banded report: a header band at the top of every page, one detail band per record and a
// footer band at the bottom of every page. Elements sit in millimetres from the left margin and
// from the top of their band. A detail band grows with its text blocks, and a text block that
// does not fit continues on the next page. Output goes to a PDF file or to the default printer;
// with no printer installed, "printer" output writes a PDF into a folder the caller names.

#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>
#include <utility>

class QPainter;
class QPrinter;

namespace report {

enum class Align { Left, Right, Center };

struct FontStyle {
    FontStyle(double size = 10, bool negrito = false, bool italico = false, QString familia = {})
        : pointSize(size), bold(negrito), italic(italico), family(std::move(familia)) {}
    double pointSize;
    bool bold;
    bool italic;
    QString family; // empty: the report's default family
};

enum class SystemVariable {
    PageNumber, // 1, 2, ...
    PrintDate,  // the date the print started, in the locale's short date format
    PrintDateTime,
};

struct Element {
    enum class Kind {
        Text,     // fixed text; `text` can be changed before printing (a label's caption)
        Rule,     // horizontal line at y, `weight` points thick
        Field,    // one line: the value of `field` in the current record
        Block,    // word-wrapped text of `field` (or `text` when no field), `width` wide, that
                  // stretches the band downward and continues on the next page
        Variable, // a system variable
    };
    Kind kind = Kind::Text;
    QString name; // to find it again (report.element("pplbEmpresa"))
    double x = 0, y = 0;
    double width = 0; // box width in mm; 0: as wide as the text (rules: up to the right margin)
    Align align = Align::Left;
    FontStyle font;
    QString text;
    QString field;
    SystemVariable variable = SystemVariable::PageNumber;
    QString format;       // date/time format of a variable; empty: the locale's short format
    double weight = 0.75; // rule thickness in points
};

class Band {
  public:
    double height = 0; // mm; a detail band grows beyond it with its text blocks

    // Each returns the element so that the caller can adjust it; references stay valid.
    Element& addText(const QString& text, double x, double y, FontStyle font = {}, Align align = Align::Left,
                     double width = 0);
    Element& addRule(double y, double x = 0, double width = 0, double weight = 0.75);
    Element& addField(const QString& field, double x, double y, FontStyle font = {},
                      Align align = Align::Left, double width = 0);
    Element& addBlock(const QString& field, double x, double y, double width, FontStyle font = {});
    Element& addVariable(SystemVariable v, double x, double y, FontStyle font = {}, Align align = Align::Left,
                         double width = 0);

    std::deque<Element>& elements() { return m_elements; }
    const std::deque<Element>& elements() const { return m_elements; }

  private:
    std::deque<Element> m_elements;
};

struct Margins {
    double left = 10, top = 10, right = 10, bottom = 10; // mm
};

// Where a print went.
struct PrintOutcome {
    bool toPrinter = false; // false: a PDF file was written
    QString printerName;
    QString pdfPath;
    int pageCount = 0;
};

class Report {
  public:
    // Records: a count and the text of a field of a record.
    using FieldValue = std::function<QString(int row, const QString& field)>;

    QString name = QStringLiteral("Relatorio"); // document name; base of fallback file names
    bool landscape = false;                     // the page is A4
    Margins margins;
    QString defaultFontFamily = QStringLiteral("Arial");

    Band header, detail, footer;

    // Runs once before each print, after the print date is fixed (sets captions and the like).
    std::function<void(Report&)> beforePrint;

    void setData(int rowCount, FieldValue value) {
        m_rowCount = rowCount;
        m_value = std::move(value);
    }
    int rowCount() const { return m_rowCount; }

    // The element of that name in any band, or nullptr.
    Element* element(const QString& name);

    // The print date is the moment the print starts, unless the caller fixes it here.
    QDateTime fixedPrintDateTime;
    // The date and time the last print used.
    QDateTime printDateTime() const { return m_printDateTime; }

    // Page width inside the margins, in mm.
    double contentWidth() const;

    // Writes the report to a PDF file (folders are created). Throws std::runtime_error when the
    // file cannot be written.
    PrintOutcome printToPdf(const QString& filePath);
    // Prints on the default printer. With none installed, writes "<name>-<date>-<time>.pdf" into
    // `fallbackFolder` and says so in the outcome, so the caller can tell the user where it went.
    PrintOutcome printToPrinter(const QString& fallbackFolder);

    // Whether a default printer exists.
    static bool hasDefaultPrinter();

    // Lays the report out on any printer already set up (page size and margins are set here).
    int render(QPrinter& printer);

  private:
    int m_rowCount = 0;
    FieldValue m_value;
    QDateTime m_printDateTime;
};

} // namespace report
