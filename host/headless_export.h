#pragma once
// The console's export without a screen, for scheduled jobs: the same recommendation, for one
// warehouse of the session's company, written to the same spreadsheet file the export button
// writes. Nothing is shown and nothing is asked; every message goes to the standard error.

#include <string>

namespace dataaccess {
class Connection;
}

namespace host {

struct HeadlessExport {
    std::string file; // .xlsx or .xls
    double warehouse = 0;
    double months = 3;
    bool minimum = false; // only products that reached their minimum stock
    bool byLine = false;  // grouped by product line instead of family and group
};

// Runs the export on an open connection whose company is set. Returns 0 when the file was
// written; otherwise 1, with the reason on the standard error and no file left behind.
int exportWithoutScreen(dataaccess::Connection& connection, const HeadlessExport& request);

} // namespace host
