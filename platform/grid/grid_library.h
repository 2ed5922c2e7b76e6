#pragma once
// Library-wide calls of the grid pack: initialisation and finalisation for use inside a loaded
// library, and the text provider through which every built-in text of the pack passes.

#include <QString>
#include <functional>

namespace grid {

// Prepares the pack for use: registers the value types its models carry and creates the shared
// painting resources (check marks, drop-down and calendar glyphs). Calls nest; the first one does
// the work. Call it before creating any view; a library that hosts views calls it when it loads.
void libraryInitialize();
// Counterpart of libraryInitialize: the last balancing call releases the shared resources and puts
// the built-in texts back. Every view must be gone by then. A process that ends with the pack still
// initialised reports the missing call on stderr.
void libraryFinalize();
bool libraryInitialized();

// Replaces the texts of the pack (group-by hints, menu items, footers...). The provider receives a
// stable key and the built-in Portuguese text and returns the text to show; an empty function
// restores the built-in texts.
using TextProvider = std::function<QString(const QString& key, const QString& builtin)>;
void setTextProvider(TextProvider provider);
QString text(const QString& key, const QString& builtin);

// Keys of the pack's texts.
namespace textkey {
inline constexpr const char* GroupByBox = "grid.groupByBox";         // hint of the empty group-by box
inline constexpr const char* GroupByColumn = "grid.menu.groupBy";    // header menu
inline constexpr const char* ClearGrouping = "grid.menu.clearGrouping";
inline constexpr const char* FullExpand = "grid.menu.fullExpand";
inline constexpr const char* FullCollapse = "grid.menu.fullCollapse";
inline constexpr const char* HideColumn = "grid.menu.hideColumn";
inline constexpr const char* ShowFooter = "grid.menu.showFooter";
inline constexpr const char* NoData = "grid.noData";                 // empty view
inline constexpr const char* Calendar = "grid.calendar";
} // namespace textkey

} // namespace grid
