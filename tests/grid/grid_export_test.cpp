// Export to XLSX and XLS, read back by independent readers (openpyxl and xlrd of the system's
// Python): every row with the groups expanded, numbers as numbers, dates as dates, accents intact.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "grid/grid_export.h"
#include "grid_fixture.h"

using namespace grid;
using gridtest::GridFixture;

namespace {

// One line per row, cells joined by '|': s:text, n:number, d:yyyy-mm-dd, e (empty); trailing
// empty cells dropped. Number formats of XLSX cells follow "@" when they are not General.
const char* kReader = R"PY(
import sys, datetime
path = sys.argv[1]
rows = []
if path.lower().endswith('.xlsx'):
    import openpyxl
    ws = openpyxl.load_workbook(path).active
    for row in ws.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if v is None: cells.append('e')
            elif isinstance(v, datetime.datetime): cells.append('d:' + v.strftime('%Y-%m-%d'))
            elif isinstance(v, bool): cells.append('b:%s' % v)
            elif isinstance(v, (int, float)):
                cells.append('n:%g' % v + ('' if c.number_format == 'General' else '@' + c.number_format))
            else: cells.append('s:' + v)
        rows.append(cells)
else:
    import xlrd
    book = xlrd.open_workbook(path)
    sh = book.sheet_by_index(0)
    for r in range(sh.nrows):
        cells = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY: cells.append('e')
            elif cell.ctype == xlrd.XL_CELL_DATE:
                cells.append('d:' + xlrd.xldate_as_datetime(cell.value, book.datemode).strftime('%Y-%m-%d'))
            elif cell.ctype == xlrd.XL_CELL_NUMBER: cells.append('n:%g' % cell.value)
            elif cell.ctype == xlrd.XL_CELL_TEXT: cells.append('s:' + cell.value)
            else: cells.append('?')
        rows.append(cells)
for cells in rows:
    while cells and cells[-1] == 'e': cells.pop()
    sys.stdout.write('|'.join(cells) + '\n')
)PY";

// Writes the Python reader into dir as reader.py, runs it on the exported file and returns what it
// prints, one string per line. Error output is merged into the same stream, so a Python traceback
// turns up in the compared lines instead of vanishing. If the pipe cannot be opened the result is
// empty.
std::vector<std::string> readBack(const QString& file, const QTemporaryDir& dir) {
    QString script = dir.filePath("reader.py");
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kReader);
    f.close();
    std::string cmd = "/usr/bin/python3 '" + script.toStdString() + "' '" + file.toStdString() + "' 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return lines;
    std::string cur;
    for (int ch; (ch = fgetc(p)) != EOF;) {
        if (ch == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(ch);
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    pclose(p);
    return lines;
}

// Without the number formats, which only the XLSX reader reports.
std::vector<std::string> withoutFormats(std::vector<std::string> lines) {
    // Drops a cell's text from '@' up to the next '|': n:3@#,##0|n:99.99@#,##0.00 becomes
    // n:3|n:99.99. The separator survives because skipping ends before the character is appended.
    // A cell whose own text held '@' would be cut as well, so the expected texts must not contain
    // one.
    for (std::string& l : lines) {
        std::string out;
        bool skip = false;
        for (char c : l) {
            if (c == '@')
                skip = true;
            else if (c == '|')
                skip = false;
            if (!skip) out += c;
        }
        l = out;
    }
    return lines;
}

} // namespace

TEST_F(GridFixture, ExportsEveryRowGroupsExpandedToXlsxAndXls) {
    sel->setVisible(false);
    obs->setVisible(false);
    status->setVisible(false);
    familia->setGroupIndex(0);
    grupo->setGroupIndex(1);
    view->fullCollapse(); // the export expands every group whatever the view shows
    // Record 1 is código 2. The new text is posted into the query, whose updates are cached, so
    // finding it in the file shows that the export takes the query's current rows; it also carries
    // quotes and accents through both formats.
    query->moveTo(1);
    query->edit();
    query->fieldByName("DESCRICAO").setAsString("Requeijão \"Cremoso\" ção");
    query->post();

    // Groups come in ascending order and take one row each, ahead of their records. Código 3 has
    // neither date, so its row ends at the value, the trailing empty cells being dropped. Previsão
    // is a text field, yet its 15/03/2024 is expected as a real date cell.
    const std::vector<std::string> expected = {
        "s:Código|s:Descrição|s:Qtd|s:Valor|s:Data|s:Previsão",
        "s:Família : Embutidos",
        "s:Grupo : Curados",
        "n:5|s:Salame Italiano|n:3|n:99.99|d:2024-02-29",
        "s:Grupo : Frescais",
        "n:4|s:Linguiça Toscana|n:12|n:15|d:2024-01-31",
        "s:Família : Laticínios",
        "s:Grupo : Cremes",
        "n:2|s:Requeijão \"Cremoso\" ção|n:5|n:20.25|d:2024-03-06",
        "n:3|s:Iogurte Natural|n:7|n:3.5",
        "s:Grupo : Queijos",
        "n:1|s:Queijo Minas|n:10|n:1234.5|d:2024-03-05|d:2024-03-15",
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (auto format : {ExportFormat::Xlsx, ExportFormat::Xls}) {
        QString file = dir.filePath(format == ExportFormat::Xlsx ? "produtos.xlsx" : "produtos.xls");
        SCOPED_TRACE(file.toStdString());
        exportGrid(*control, file, format);
        std::vector<std::string> lines = readBack(file, dir);
        EXPECT_EQ(withoutFormats(lines), expected);
        // EXPECT_EQ does not stop the test, so the size is checked before indexing. The column
        // formats ,0 and ,0.00 must arrive as #,##0 and #,##0.00; Código has no format and stays
        // General, and the reader reports none for dates.
        if (format == ExportFormat::Xlsx && lines.size() > 3) {
            EXPECT_EQ(lines[3], "n:5|s:Salame Italiano|n:3@#,##0|n:99.99@#,##0.00|d:2024-02-29");
        }
    }
    // Only the written files remain in the folder.
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // readBack left its script here; with it removed, a leftover temporary, hidden or not, would
    // still show up in the comparison.
    files.removeAll("reader.py");
    EXPECT_EQ(files, (QStringList{"produtos.xls", "produtos.xlsx"}));
}

TEST_F(GridFixture, ExportsTheFooterAndTheShownColumnsInDisplayOrder) {
    for (GridColumn* c : {sel, descricao, valor, data, previsao, obs, status}) c->setVisible(false);
    linha->setVisible(true);
    // Linha was created after Código; moving it to index 0 must put it in the first exported
    // column.
    linha->setIndex(0); // first
    // The quantities give 10 + 5 + 7 + 12 + 3 = 37. The literal Total: has to end up in the cell's
    // number format, quoted, so that the cell itself remains the number 37.
    view->addFooterSummary(qtd, SummaryKind::Sum, "Total:,0");
    view->setFooterVisible(true);
    QTemporaryDir dir;
    for (auto format : {ExportFormat::Xlsx, ExportFormat::Xls}) {
        QString file = dir.filePath(format == ExportFormat::Xlsx ? "f.xlsx" : "f.xls");
        exportGrid(*view, file, format);
        std::vector<std::string> lines = readBack(file, dir);
        // A header, five records and the footer make seven lines; the assertion stops the test
        // before lines[6] could run past a shorter result.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "s:Linha|s:Código|s:Qtd");
        EXPECT_EQ(withoutFormats(lines)[4], "s:Carnes|n:4|n:12");
        EXPECT_EQ(withoutFormats(lines)[6], "s:Total geral|e|n:37") << "labelled where it carries no sum";
        if (format == ExportFormat::Xlsx) {
            EXPECT_EQ(lines[6], "s:Total geral|e|n:37@\"Total:\"#,##0");
        }
    }
}

TEST_F(GridFixture, AFileThatCannotBeWrittenRaisesAndLeavesNothing) {
    QTemporaryDir dir;
    // A folder in the way of the file: the temporary is written, the rename fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath("ocupado.xlsx/x"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("ocupado.xls/x"));
    struct Case {
        QString file;
        ExportFormat format;
    };
    // Each format meets both failures: a parent folder that does not exist, and a target name
    // taken by a folder.
    const std::vector<Case> cases = {
        {dir.filePath("nao-existe/planilha.xlsx"), ExportFormat::Xlsx},
        {dir.filePath("nao-existe/planilha.xls"), ExportFormat::Xls},
        {dir.filePath("ocupado.xlsx"), ExportFormat::Xlsx},
        {dir.filePath("ocupado.xls"), ExportFormat::Xls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_THROW(exportGrid(*view, c.file, c.format), ExportError);
    }
    EXPECT_FALSE(QDir(dir.filePath("nao-existe")).exists());
    // Hidden entries are listed too, so a temporary left behind by the failed rename would break
    // the match. entryList sorts by name, which puts ocupado.xls first.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"ocupado.xls", "ocupado.xlsx"}));
}
