#pragma once
// A worksheet as the export writes it: rows of typed cells with number formats. Kept free of Qt
// so that the XLS writer, which includes glib through libgsf, can use it.

#include <stdexcept>
#include <string>
#include <vector>

namespace grid::xl {

enum class CellKind { Empty, Number, Date, Text };
// Band and Header rows are the column headings (bold); Group and the footers carry labels.
enum class RowKind { Band, Header, Group, Data, GroupFooter, Footer };

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0; // a date is a serial day number (days since 1899-12-30)
    std::string text;  // UTF-8
    int format = 0;    // index into Sheet::formats; 0 is the general format
};

struct Row {
    RowKind kind = RowKind::Data;
    int level = 0; // group depth of the row
    std::vector<Cell> cells;
};

// Cells joined into one, bounds included (0-based).
struct Merge {
    int firstRow, firstColumn, lastRow, lastColumn;
};

struct Sheet {
    std::string name = "Plan1";
    std::vector<double> columnWidths; // in characters
    std::vector<std::string> formats{std::string()};
    std::vector<Row> rows;
    std::vector<Merge> merges;
    int frozenRows = 0; // rows that stay in view at the top
    int filterRow =
        -1; // row of the autofilter's headings (over every column, down to the last row); -1: none

    // Index of a number format, added on first use ("" is the general format).
    int formatIndex(const std::string& numberFormat);
    // The number of columns the rows and the widths use.
    std::size_t columnCount() const;
};

// "dd/mm/yyyy hh:mm:ss": the format of date-time cells.
inline constexpr const char* kDateTimeFormat = "dd/mm/yyyy hh:mm:ss";

// "dd/mm/yyyy": the format of date cells.
inline constexpr const char* kDateFormat = "dd/mm/yyyy";

class ExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Both writers write a workbook of one sheet or more to a temporary file beside the target and rename it on
// success; a failure raises ExportError and leaves neither the temporary nor a partial target behind.
void writeXlsx(const std::vector<Sheet>& sheets, const std::string& path);
void writeXls(const std::vector<Sheet>& sheets, const std::string& path);

// Temporary name in the folder of path; moves it over path, or removes it.
std::string temporaryPathFor(const std::string& path);
void commitTemporary(const std::string& temporary, const std::string& path);
void discardTemporary(const std::string& temporary) noexcept;

} // namespace grid::xl
