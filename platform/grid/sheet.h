#pragma once
// A worksheet as the export writes it: rows of typed cells with number formats. Kept free of Qt
// so that the XLS writer, which includes glib through libgsf, can use it.

#include <stdexcept>
#include <string>
#include <vector>

namespace grid::xl {

enum class CellKind { Empty, Number, Date, Text };
enum class RowKind { Header, Group, Data, GroupFooter, Footer };

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0;  // a date is a serial day number (days since 1899-12-30)
    std::string text;   // UTF-8
    int format = 0;     // index into Sheet::formats; 0 is the general format
};

struct Row {
    RowKind kind = RowKind::Data;
    int level = 0; // group depth of the row
    std::vector<Cell> cells;
};

struct Sheet {
    std::string name = "Plan1";
    std::vector<double> columnWidths; // in characters
    std::vector<std::string> formats{std::string()};
    std::vector<Row> rows;

    // Index of a number format, added on first use ("" is the general format).
    int formatIndex(const std::string& numberFormat);
};

// "dd/mm/yyyy": the format of date cells.
inline constexpr const char* kDateFormat = "dd/mm/yyyy";

class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both writers write to a temporary file beside the target and rename it on success; a failure
// raises ExportError and leaves neither the temporary nor a partial target behind.
void writeXlsx(const Sheet& sheet, const std::string& path);
void writeXls(const Sheet& sheet, const std::string& path);

// Temporary name in the folder of path; moves it over path, or removes it.
std::string temporaryPathFor(const std::string& path);
void commitTemporary(const std::string& temporary, const std::string& path);
void discardTemporary(const std::string& temporary) noexcept;

} // namespace grid::xl
