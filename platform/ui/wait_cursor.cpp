/*
 * Pushes the wait cursor on construction and pops it on destruction, but only where a
 * QGuiApplication existed to take it.
 */
#include "ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {

WaitCursor::WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

WaitCursor::~WaitCursor() {
    if (m_set && QCoreApplication::instance()) QGuiApplication::restoreOverrideCursor();
}

} // namespace ui
