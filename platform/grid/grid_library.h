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

// Keys of the pack's texts; the translation file of the localizer uses the same keys.
namespace textkey {
inline constexpr const char* GroupByBox = "GridGroupByBoxHint";       // hint of the empty group-by box
inline constexpr const char* GroupByColumn = "GridGroupByThisColumn"; // header menu
inline constexpr const char* ClearGrouping = "GridClearGrouping";
inline constexpr const char* FullExpand = "GridFullExpand";
inline constexpr const char* FullCollapse = "GridFullCollapse";
inline constexpr const char* HideColumn = "GridRemoveThisColumn";
inline constexpr const char* ShowFooter = "GridFooter";
inline constexpr const char* NoData = "GridNoDataToDisplay"; // empty view
inline constexpr const char* Calendar = "GridCalendar";
inline constexpr const char* MoveLeft = "GridMoveLeft"; // header menu
inline constexpr const char* MoveRight = "GridMoveRight";
inline constexpr const char* DefaultLayout = "GridDefaultLayout";
inline constexpr const char* Yes = "GridYes"; // exported ticks
inline constexpr const char* No = "GridNo";
inline constexpr const char* Total = "GridGroupTotal";                          // exported group footers
inline constexpr const char* GrandTotal = "GridGrandTotal";                     // exported view footer
inline constexpr const char* UnsupportedExtension = "GridUnsupportedExtension"; // export file name
} // namespace textkey

} // namespace grid
