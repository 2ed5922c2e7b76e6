/*
 * Builds reports from bands of positioned elements and paints them page by page through a
 * QPrinter. Both print methods end in render(), which fixes the print time, runs the caller's
 * hook, sets the page up and hands over to a Renderer. That object walks the records, keeps the
 * current vertical position, and closes a page with the footer and opens the next with the header
 * whenever a detail band runs out of room. Positions are millimetres in the elements and device
 * pixels while painting, measured from the margins.
 */
#include "report/report.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace report {

// ---------------------------------------------------------------------------------------------
// Bands

Element& Band::addText(const QString& text, double x, double y, FontStyle font, Align align, double width) {
    // Appending to a deque does not move the elements already in it, which keeps references handed
    // out earlier usable.
    Element& e = m_elements.emplace_back();
    e.kind = Element::Kind::Text;
    e.text = text;
    e.x = x;
    e.y = y;
    e.font = std::move(font);
    e.align = align;
    e.width = width;
    return e;
}

// Takes y before x, unlike the other add methods.
Element& Band::addRule(double y, double x, double width, double weight) {
    Element& e = m_elements.emplace_back();
    e.kind = Element::Kind::Rule;
    e.x = x;
    e.y = y;
    e.width = width;
    e.weight = weight;
    return e;
}

Element& Band::addField(const QString& field, double x, double y, FontStyle font, Align align, double width) {
    // Shares the placement code of addText() and then switches the kind; the text stays empty
    // because the value is fetched while printing.
    Element& e = addText(QString(), x, y, std::move(font), align, width);
    e.kind = Element::Kind::Field;
    e.field = field;
    return e;
}

Element& Band::addBlock(const QString& field, double x, double y, double width, FontStyle font) {
    Element& e = addText(QString(), x, y, std::move(font), Align::Left, width);
    e.kind = Element::Kind::Block;
    e.field = field;
    return e;
}

Element& Band::addVariable(SystemVariable v, double x, double y, FontStyle font, Align align, double width) {
    Element& e = addText(QString(), x, y, std::move(font), align, width);
    e.kind = Element::Kind::Variable;
    e.variable = v;
    return e;
}

// ---------------------------------------------------------------------------------------------
// Report

Element* Report::element(const QString& elementName) {
    // The first match wins, searching header, detail, then footer. Elements start with an empty
    // name, so an empty argument finds the first unnamed one.
    for (Band* b : {&header, &detail, &footer})
        for (Element& e : b->elements())
            if (e.name == elementName) return &e;
    return nullptr;
}

double Report::contentWidth() const {
    // A4 is 210 by 297 mm, so with the default 10 mm margins this gives 190 in portrait and 277 in
    // landscape.
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return (landscape ? a4.height() : a4.width()) - margins.left - margins.right;
}

bool Report::hasDefaultPrinter() {
    return !QPrinterInfo::defaultPrinter().isNull();
}

namespace {

// One page-by-page pass over the report.
class Renderer {
  public:
    Renderer(Report& r, QPrinter& printer, QPainter& p, const QDateTime& printed)
        : m_r(r), m_printer(printer), m_p(p), m_printed(printed) {
        // Resolution and page size are read once, so the printer's page layout must be set before
        // a Renderer is made.
        m_dpi = printer.resolution();
        const QRectF page = printer.pageRect(QPrinter::DevicePixel);
        m_pageHeight = page.height();
        m_pageWidth = page.width();
    }

    int run(const Report::FieldValue& value, int rows) {
        m_value = value;
        const double detailTop = px(m_r.header.height);
        const double footerTop = m_pageHeight - px(m_r.footer.height);
        // Header fields on the first page show record 0; with no records, row -1 makes every field
        // empty.
        startPage(rows > 0 ? 0 : -1);
        for (int row = 0; row < rows; ++row) {
            m_row = row;
            // The text is wrapped before anything is drawn, because the page decision below needs
            // the band's full height.
            std::vector<Block> blocks = layBlocks(row);
            const double fixed = px(m_r.detail.height);
            double full = fixed;
            // With a fixed height of 100 px, a block at 40 px that is 90 px high makes the band
            // 130 px.
            for (const Block& b : blocks) full = std::max(full, px(b.e->y) + b.height);

            // A band already at the top of the detail area is not moved, since the next page would
            // offer no more room.
            if (full > footerTop - m_y && m_y > detailTop) {
                // The band splits here only when its fixed part and the first line of every block
                // fit on this page; otherwise it starts on the next one.
                const double avail = footerTop - m_y;
                bool startsHere = fixed <= avail;
                for (const Block& b : blocks)
                    if (b.layout->lineCount() > 0 && px(b.e->y) + b.layout->lineAt(0).height() > avail)
                        startsHere = false;
                if (!startsHere) nextPage(row);
            }

            // Each pass places what fits on one page. Fixed elements are drawn in the first pass
            // only; later passes carry on with the unfinished blocks.
            for (bool first = true;; first = false) {
                const double avail = footerTop - m_y;
                const bool freshPage = m_y <= detailTop;
                double used = 0;
                if (first) {
                    for (const Element& e : m_r.detail.elements())
                        if (e.kind != Element::Kind::Block) draw(e, m_y);
                    used = fixed;
                }
                bool done = true;
                for (Block& b : blocks) {
                    // A continued block starts directly below the header, without its original
                    // offset in the band.
                    const double top = first ? px(b.e->y) : 0;
                    double h = top;
                    while (b.next < b.layout->lineCount()) {
                        QTextLine line = b.layout->lineAt(b.next);
                        // A line taller than a whole page still goes somewhere.
                        if (h + line.height() > avail && !(freshPage && h == top)) break;
                        // QTextLine::draw() adds the line's own position in its layout, so that is
                        // subtracted: a line laid out at 60 px still lands exactly at m_y + h.
                        line.draw(&m_p, QPointF(px(b.e->x), m_y + h - line.y()));
                        h += line.height();
                        ++b.next;
                    }
                    // The tallest block decides how far the band reaches; shorter ones leave blank
                    // space beside it.
                    used = std::max(used, h);
                    if (b.next < b.layout->lineCount()) done = false;
                }
                m_y += used;
                if (done) break;
                // Ends, because on a fresh page every unfinished block draws at least one line.
                nextPage(row);
            }
        }
        // The last page still lacks its footer. A report without records also gets here, with one
        // page of header and footer.
        endPage();
        return m_page;
    }

  private:
    struct Block {
        // Points into the detail band, so its elements must stay in place during the pass.
        const Element* e;
        // Held by pointer because a QTextLayout can be neither copied nor moved, while blocks are
        // moved into a vector.
        std::unique_ptr<QTextLayout> layout;
        double height = 0;
        // Index of the first line not yet drawn; it carries the block's progress across pages.
        int next = 0;
    };

    // At 600 dpi, 25.4 mm gives 600 pixels.
    double px(double mm) const { return mm * m_dpi / 25.4; }

    QFont font(const FontStyle& f) const {
        QFont font(f.family.isEmpty() ? m_r.defaultFontFamily : f.family);
        font.setPointSizeF(f.pointSize);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        return font;
    }

    QString fieldText(const Element& e) const {
        // Lets a block without a field print its fixed text.
        if (e.field.isEmpty()) return e.text;
        return m_value && m_row >= 0 ? m_value(m_row, e.field) : QString();
    }

    QString variableText(const Element& e) const {
        const QLocale loc;
        switch (e.variable) {
        case SystemVariable::PageNumber:
            // The count is raised before the header is drawn, so header and footer show the same
            // number.
            return QString::number(m_page);
        case SystemVariable::PrintDate:
            return e.format.isEmpty() ? loc.toString(m_printed.date(), QLocale::ShortFormat)
                                      : loc.toString(m_printed.date(), e.format);
        case SystemVariable::PrintDateTime:
            return e.format.isEmpty() ? loc.toString(m_printed, QLocale::ShortFormat)
                                      : loc.toString(m_printed, e.format);
        }
        return {};
    }

    std::vector<Block> layBlocks(int row) {
        m_row = row;
        std::vector<Block> blocks;
        for (const Element& e : m_r.detail.elements()) {
            if (e.kind != Element::Kind::Block) continue;
            QString text = fieldText(e);
            // CRLF is replaced first, or a stray carriage return would remain. QTextLayout breaks
            // lines at the line separator character, not at a newline.
            text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
            text.replace(QChar('\n'), QChar::LineSeparator);
            Block b{&e, std::make_unique<QTextLayout>(text, font(e.font), &m_printer)};
            QTextOption opt;
            // A word wider than the box is broken inside rather than running past its edge.
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            b.layout->setTextOption(opt);
            b.layout->beginLayout();
            for (;;) {
                QTextLine line = b.layout->createLine();
                if (!line.isValid()) break;
                // The width has to be set before the height is read, since it decides which text
                // the line holds. Each line is placed below the sum of the earlier heights.
                line.setLineWidth(px(e.width));
                line.setPosition(QPointF(0, b.height));
                b.height += line.height();
            }
            b.layout->endLayout();
            blocks.push_back(std::move(b));
        }
        return blocks;
    }

    void draw(const Element& e, double bandTop) {
        const double x = px(e.x), y = bandTop + px(e.y);
        if (e.kind == Element::Kind::Rule) {
            // The page width excludes the margins, so a rule without a width stops at the right
            // margin.
            const double w = e.width > 0 ? px(e.width) : m_pageWidth - x;
            // Points become pixels here: 0.75 at 600 dpi is 6.25 pixels.
            m_p.setPen(QPen(Qt::black, e.weight * m_dpi / 72.0));
            m_p.drawLine(QPointF(x, y), QPointF(x + w, y));
            return;
        }
        const QString s = e.kind == Element::Kind::Variable ? variableText(e)
                          : e.kind == Element::Kind::Text   ? e.text
                                                            : fieldText(e);
        const QFont f = font(e.font);
        // Measured for the printer, so the ascent and height match its resolution rather than the
        // screen's.
        const QFontMetricsF fm(f, &m_printer);
        m_p.setFont(f);
        m_p.setPen(Qt::black);
        // Without a box the alignment has no effect. This drawText() takes a baseline, so the
        // ascent is added to make y the top of the text.
        if (e.width <= 0) {
            m_p.drawText(QPointF(x, y + fm.ascent()), s);
            return;
        }
        // One line aligned in its box. Record values are clipped to the box so that a long value
        // never covers the next column; fixed texts and variables are ours and may overflow (a
        // substitute font wider than the designed one must not cut a title).
        const Qt::Alignment h = e.align == Align::Right    ? Qt::AlignRight
                                : e.align == Align::Center ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
        int flags = int(h | Qt::AlignTop) | Qt::TextSingleLine;
        if (e.kind != Element::Kind::Field) flags |= Qt::TextDontClip;
        m_p.drawText(QRectF(x, y, px(e.width), fm.height() + 1), flags, s);
    }

    void drawBand(const Band& b, double top) {
        for (const Element& e : b.elements()) draw(e, top);
    }

    void startPage(int row) {
        // Starting the painter already provides the first page; calling newPage() for it would
        // leave a blank sheet in front.
        if (m_page > 0) m_printer.newPage();
        ++m_page;
        m_row = row;
        drawBand(m_r.header, 0);
        m_y = px(m_r.header.height);
    }

    void endPage() { drawBand(m_r.footer, m_pageHeight - px(m_r.footer.height)); }

    void nextPage(int row) {
        endPage();
        startPage(row);
    }

    Report& m_r;
    QPrinter& m_printer;
    QPainter& m_p;
    QDateTime m_printed;
    Report::FieldValue m_value;
    double m_dpi = 72, m_pageHeight = 0, m_pageWidth = 0;
    // Top of the free space on the current page, in device pixels.
    double m_y = 0;
    // 0 until the first page starts, and the total page count at the end.
    int m_page = 0;
    int m_row = -1;
};

// Keeps ASCII letters, digits, '-' and '_' and drops the rest: "Relação 1" becomes "Relao1". A
// name with nothing left gets a fixed replacement.
QString fileSafe(const QString& s) {
    QString out;
    for (QChar c : s)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_')
            out += c;
    return out.isEmpty() ? QStringLiteral("relatorio") : out;
}

} // namespace

int Report::render(QPrinter& printer) {
    m_printDateTime = fixedPrintDateTime.isValid() ? fixedPrintDateTime : QDateTime::currentDateTime();
    // Runs before the layout and data are used, so changes the hook makes to the name, margins,
    // orientation or records count for this print.
    if (beforePrint) beforePrint(*this);

    printer.setDocName(name);
    // Puts the painter's origin at the margins, from which element positions are measured.
    printer.setFullPage(false);
    printer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(margins.left, margins.top, margins.right, margins.bottom), QPageLayout::Millimeter));
    QPainter painter;
    // The layout above has to be in place by now, as it applies from the first page on.
    if (!painter.begin(&printer))
        throw std::runtime_error("cannot start printing " + name.toStdString() +
                                 (printer.outputFileName().isEmpty()
                                      ? std::string()
                                      : " to " + printer.outputFileName().toStdString()));
    Renderer r(*this, printer, painter, m_printDateTime);
    const int pages = r.run(m_value, m_rowCount);
    painter.end();
    return pages;
}

PrintOutcome Report::printToPdf(const QString& filePath) {
    const QFileInfo fi(filePath);
    // The result is not looked at here; if the folder is missing, starting the painter fails in
    // render() and throws.
    QDir().mkpath(fi.absolutePath());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fi.absoluteFilePath());
    PrintOutcome out;
    out.pageCount = render(printer);
    out.pdfPath = fi.absoluteFilePath();
    return out;
}

PrintOutcome Report::printToPrinter(const QString& fallbackFolder) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        PrintOutcome out;
        out.toPrinter = true;
        out.printerName = info.printerName();
        out.pageCount = render(printer);
        return out;
    }
    if (fallbackFolder.isEmpty())
        throw std::runtime_error("no printer is installed and no folder is set for the PDF of " +
                                 name.toStdString());
    // The file name is ours (report name and time), so nothing outside can steer where it goes.
    const QDir dir(fallbackFolder);
    const QString base = fileSafe(name) + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = dir.filePath(base + QStringLiteral(".pdf"));
    // A second file with the same name and second ends in "-2", the next in "-3", so an existing
    // PDF is not overwritten.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".pdf"));
    return printToPdf(path);
}

} // namespace report
