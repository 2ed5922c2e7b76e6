// The report engine prints a sample report to PDF; poppler's pdftotext and pdftoppm read it back.
#include "report/report.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using report::Align;
using report::FontStyle;

constexpr int kRows = 60;
// Zero-based, so the record is DOC-0051; the 50 rows before it take 50 * 3.7 = 185 mm.
constexpr int kLongRow = 50; // starts near the foot of page 1
// Day and month differ, so a swapped date format would show in the footer check.
const QDateTime kPrinted(QDate(2024, 3, 5), QTime(10, 30));

// Padding to three digits keeps one word from being found inside another: 1 gives "ação001", while
// an unpadded "ação1" would also match the start of "ação12".
QString longWord(int i) {
    return QStringLiteral("ação%1").arg(i, 3, 10, QLatin1Char('0'));
}

// 125 words of 7 characters and the spaces between them, plus a full stop: 1,000 characters.
QString longText() {
    QStringList words;
    for (int i = 1; i <= 125; ++i) words << longWord(i);
    return words.join(' ') + '.';
}

// Row 0 gives DOC-0001 and row 59 gives DOC-0060. The fixed width lets the test count a number as
// a plain substring.
QString document(int row) {
    return QStringLiteral("DOC-%1").arg(row + 1, 4, 10, QLatin1Char('0'));
}

// The report's data source: setData receives it with the row count, and it derives a cell from the
// zero-based row and the field name alone. A name it does not know yields a null string.
QString value(int row, const QString& field) {
    if (field == "CODIGO_EMPRESA") return QString::number(1 + row % 3);
    if (field == "DATA") return QStringLiteral("04/03/2024");
    if (field == "CHAVE") return QString::number(70000 + row);
    if (field == "ESPECIE") return row % 2 ? QStringLiteral("Saída") : QStringLiteral("Entrada");
    if (field == "DOCUMENTO") return document(row);
    // The closing bracket after the number matters to the test: "(linha 1)" cannot match "(linha
    // 10)".
    if (field == "DESCRICAO_ERRO")
        return row == kLongRow ? longText()
                               : QStringLiteral("Conta contábil não informada (linha %1)").arg(row + 1);
    return {};
}

// The accounting-inconsistency layout: A4 portrait, Arial, positions in mm.
void buildSample(report::Report& r, int rows) {
    r.name = QStringLiteral("Relatorio");
    r.margins = {6.35, 6.35, 6.35, 19.05};
    r.defaultFontFamily = QStringLiteral("Arial");
    const FontStyle small{8}, label{9, false, true}, title{14, true};

    r.header.height = 38.1;
    r.header.addText(QStringLiteral("Relação Inconsistências Contabilização"), 99.7, 1.0, title, Align::Right,
                     97.2);
    r.header.addRule(9.0);
    r.header.addText(QStringLiteral("Empresa:"), 0, 11.0, label);
    // Left empty here; the name is the key by which beforePrint finds the element and fills it in.
    r.header.addText(QString(), 15.6, 11.0, FontStyle{9}).name = QStringLiteral("pplbEmpresa");
    r.header.addText(QStringLiteral("Período:"), 0, 16.0, label);
    r.header.addText(QString(), 15.6, 16.0, FontStyle{9}).name = QStringLiteral("pplbPeriodo");
    r.header.addRule(22.5);
    const std::pair<const char*, double> headings[] = {{"Empresa", 0.8},    {"Data", 13.2},
                                                       {"Chave", 40.2},     {"Espécie", 49.5},
                                                       {"Documento", 86.5}, {"Descrição", 108.0}};
    for (const auto& [text, x] : headings) r.header.addText(QString::fromUtf8(text), x, 31.0, small);
    r.header.addRule(36.5);

    r.detail.height = 3.7;
    r.detail.addField("CODIGO_EMPRESA", 0.5, 0, small, Align::Right, 11.1);
    r.detail.addField("DATA", 13.2, 0, small);
    // Right-aligned in a box from 31.0 to 48.4 mm, so the digits end below the caption that starts
    // at 40.2.
    r.detail.addField("CHAVE", 31.0, 0, small, Align::Right, 17.4);
    r.detail.addField("ESPECIE", 49.2, 0, small);
    r.detail.addField("DOCUMENTO", 86.5, 0, small);
    // The one field added as a block: its text wraps within 85.5 mm instead of staying on one
    // line.
    r.detail.addBlock("DESCRICAO_ERRO", 108.0, 0, 85.5, small);

    r.footer.height = 5.0;
    r.footer.addRule(0.5);
    r.footer.addText(QStringLiteral("Telok Compras - Solicitações de Compra"), 0, 1.2, small);
    r.footer.addText(QStringLiteral("Emissão:"), 138.4, 1.2, small);
    r.footer.addVariable(report::SystemVariable::PrintDate, 153.0, 1.2, small);
    r.footer.addText(QStringLiteral("Pag.:"), 178.9, 1.2, small);
    // The box runs from 186.0 mm to the right edge of the content, so the number ends flush with
    // it.
    r.footer.addVariable(report::SystemVariable::PageNumber, 186.0, 1.2, small, Align::Right,
                         r.contentWidth() - 186.0);

    r.setData(rows, value);
    r.beforePrint = [](report::Report& rep) {
        rep.element("pplbEmpresa")->text = QStringLiteral("<Todas>");
        rep.element("pplbPeriodo")->text = QStringLiteral("05/03/2024 a 05/03/2024");
    };
}

// Uses EXPECT because ASSERT returns without a value, which a function returning QString cannot
// do. If the program does not start or finish within 60 seconds, the failure is recorded and
// whatever output there is comes back.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page texts of a PDF, as laid out on paper.
QStringList pdfPages(const QString& pdf) {
    // pdftotext ends each page with a form feed, so two pages split into three pieces; the blank
    // last one is dropped below.
    QStringList pages = run("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Counts pages from 1 and returns the first match; 0 means the text is on no page.
int pageOf(const QStringList& pages, const QString& s) {
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i].contains(s)) return i + 1;
    return 0;
}

TEST(Report, SampleReadsBackFromPdf) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    report::Report r;
    buildSample(r, kRows);
    r.fixedPrintDateTime = kPrinted;
    const report::PrintOutcome out = r.printToPdf(tmp.filePath("relatorio.pdf"));
    EXPECT_FALSE(out.toPrinter);
    ASSERT_TRUE(QFile::exists(out.pdfPath));

    const QStringList pages = pdfPages(out.pdfPath);
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(pages.size(), out.pageCount);
    const QString all = pages.join('\f');

    // Every page: the header with its captions, the footer with the print date and its number.
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QString& page = pages[i];
        EXPECT_TRUE(page.contains(QStringLiteral("Relação Inconsistências Contabilização")));
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Empresa:\\s+<Todas>"))));
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Período:\\s+05/03/2024 a 05/03/2024"))));
        EXPECT_TRUE(page.contains(QStringLiteral("Espécie")));
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Emissão:\\s+05/03/2024"))))
            << page.toStdString();
        const auto m = QRegularExpression(QStringLiteral("Pag\\.:\\s+(\\d+)")).match(page);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1).toInt(), i + 1);
    }

    // Every record once, in order.
    qsizetype at = 0;
    for (int row = 0; row < kRows; ++row) {
        EXPECT_EQ(all.count(document(row)), 1) << document(row).toStdString();
        // Searching from the previous match makes a record that comes too early give -1. The
        // position never moves back, so one misplaced record does not upset the checks after it.
        const qsizetype found = all.indexOf(document(row), at);
        EXPECT_GE(found, at) << document(row).toStdString();
        at = std::max(at, found);
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Conta contábil não informada (linha 1)")));
    EXPECT_TRUE(all.contains(QStringLiteral("Saída")));

    // The long description whole, wrapped, running from page 1 onto page 2.
    at = 0;
    for (int i = 1; i <= 125; ++i) {
        const qsizetype found = all.indexOf(longWord(i), at);
        ASSERT_GE(found, 0) << longWord(i).toStdString();
        at = found;
    }
    EXPECT_EQ(pageOf(pages, longWord(1)), 1);
    EXPECT_EQ(pageOf(pages, longWord(125) + '.'), 2);
    EXPECT_EQ(pageOf(pages, document(kRows - 1)), 2);

    // Page 1 as an image.
    const QString png = tmp.filePath("pagina1");
    // With -singlefile the image name gets no page number; pdftoppm adds ".png" to the root it is
    // given.
    run("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", out.pdfPath, png});
    const QImage img(png + ".png");
    ASSERT_FALSE(img.isNull());
    // A4 is 210 mm wide: 210 * 60 / 25.4 is about 496 pixels.
    EXPECT_NEAR(img.width(), 210 * 60 / 25.4, 2);
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 1000);
}

TEST(Report, NoRecordsStillPrintsOnePage) {
    QTemporaryDir tmp;
    report::Report r;
    buildSample(r, 0);
    const report::PrintOutcome out = r.printToPdf(tmp.filePath("vazio.pdf"));
    EXPECT_EQ(out.pageCount, 1);
    const QStringList pages = pdfPages(out.pdfPath);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Relação Inconsistências Contabilização")));
    EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Pag\\.:\\s+1"))));
    // Without a fixed date the print date is the moment of printing.
    const QString today = QLocale().toString(r.printDateTime().date(), QLocale::ShortFormat);
    // The date is read back from the report, so a run across midnight still compares like with
    // like. Escaping keeps the date's punctuation literal in the pattern.
    EXPECT_TRUE(pages[0].contains(QRegularExpression("Emissão:\\s+" + QRegularExpression::escape(today))));
}

TEST(Report, PrinterOutputWithoutPrinterWritesPdfIntoFolder) {
    if (report::Report::hasDefaultPrinter()) GTEST_SKIP() << "a default printer is installed";
    QTemporaryDir tmp;
    // This builds the path without creating the folder, so printing has to create it.
    const QString folder = tmp.filePath("relatorios");
    report::Report r;
    buildSample(r, 3);
    const report::PrintOutcome first = r.printToPrinter(folder);
    // Same report, same folder: the second run must choose a new name and leave the first file
    // alone.
    const report::PrintOutcome second = r.printToPrinter(folder);
    EXPECT_FALSE(first.toPrinter);
    EXPECT_TRUE(first.pdfPath.startsWith(folder + '/'));
    EXPECT_TRUE(first.pdfPath.endsWith(".pdf"));
    EXPECT_NE(first.pdfPath, second.pdfPath);
    QFile f(first.pdfPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_TRUE(pdfPages(first.pdfPath).join('\f').contains(document(2)));

    EXPECT_THROW(r.printToPrinter(QString()), std::runtime_error);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor loads the platform plugin. A value already
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Pins the short date format, so the expected print date does not depend on the machine's
    // locale.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
