/*
 * Counts nested initialise and finalise calls so that shared glyphs and the registered value type
 * are set up once, and passes built-in texts through a replaceable provider. One lazily created
 * state holds the counter and the provider; its destructor reports an unbalanced count at exit.
 */
#include "grid/grid_library.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMetaType>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <mutex>

#include "dataaccess/value.h"
#include "grid/grid_column.h"

namespace grid {

namespace {

struct LibraryState {
    int initCount = 0;
    TextProvider provider;
    std::mutex mutex;
    ~LibraryState() {
        // Plain stderr: at exit the logging machinery may already be gone.
        if (initCount > 0)
            std::fprintf(stderr,
                         "grid: the pack is still initialised at exit (libraryFinalize was not called)\n");
    }
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

} // namespace

void libraryInitialize() {
    LibraryState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.initCount++ > 0) return;
    qRegisterMetaType<dataaccess::Value>();
    detail::createSharedGlyphs();
}

void libraryFinalize() {
    LibraryState& s = state();
    std::lock_guard lock(s.mutex);
    // A surplus call is ignored, so the count stays at zero and the next initialise still does the
    // work.
    if (s.initCount == 0) return;
    if (--s.initCount > 0) return;
    detail::releaseSharedGlyphs();
    s.provider = nullptr;
}

bool libraryInitialized() {
    return state().initCount > 0;
}

void setTextProvider(TextProvider provider) {
    state().provider = std::move(provider);
}

QString text(const QString& key, const QString& builtin) {
    const TextProvider& p = state().provider;
    if (!p) return builtin;
    QString t = p(key, builtin);
    // A provider without a translation can return an empty text to keep the built-in one.
    return t.isEmpty() ? builtin : t;
}

} // namespace grid
