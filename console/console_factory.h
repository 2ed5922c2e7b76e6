#pragma once
// The console as the module opens it: a window whose class stays inside the console's folder.

class QWidget;

namespace console {

// A new console form owned by owner, initialised as the ERP's forms are.
QWidget* criaConsole(QWidget* owner);

} // namespace console
