/*
 * Numbers a sheet's distinct number formats, measures its width, and lets a file be written under
 * a temporary name, then renamed onto its target or discarded.
 */
#include "grid/sheet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace grid::xl {

int Sheet::formatIndex(const std::string& numberFormat) {
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == numberFormat) return static_cast<int>(i);
    formats.push_back(numberFormat);
    return static_cast<int>(formats.size() - 1);
}

std::size_t Sheet::columnCount() const {
    // A row may be wider than the list of widths: 3 widths and a row of 5 cells give 5.
    std::size_t n = columnWidths.size();
    for (const Row& r : rows) n = std::max(n, r.cells.size());
    return n;
}

std::string temporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    fs::path p(path);
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = "." + p.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++) + "-" + std::to_string(stamp % 1000000);
    // Placed in the target's own directory, so the later rename need not cross file systems.
    return (p.parent_path() / name).string();
}

void commitTemporary(const std::string& temporary, const std::string& path) {
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        // The clean-up has its own error code, so ec still holds the rename's failure for the
        // message.
        discardTemporary(temporary);
        throw ExportError("Não foi possível gravar o arquivo " + path + ": " + ec.message());
    }
}

void discardTemporary(const std::string& temporary) noexcept {
    std::error_code ec;
    fs::remove(temporary, ec);
}

} // namespace grid::xl
