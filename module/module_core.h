#pragma once
// Load, session hand-off, console display and unload of the module, as C++ routines; the C
// exports of the shared library call them.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "dataaccess/value.h"

namespace telok {

// Creates the module-wide singletons in their order and sets the short date format.
void LibInit();
// Frees the singletons (all but the report search dialog) and finalises the grid pack.
void LibExit();
// At unload: whatever the application object still owns (the report search dialog, modeless
// consoles) goes before the module's code does.
void LibUnload();

void DBSync(std::intptr_t handle);
// The session rows of the hand-off table as NAME=VALUE lines; the rows are deleted.
std::string LeParametrosSessao();

// Creates a console form, shows it (see ExibeConsole) and returns.
void Ex_F_ConsoleSolicitacaoCompraProdutos(bool modal);
// Modal: shows the form unless the server and local clocks differ by more than three hours, then
// frees it. Modeless: shows it and leaves it to the application object.
void ExibeConsole(QWidget* form, bool modal);
// Whether the clocks are at most 0.125 day (three hours) apart.
bool relogiosCompativeis(const dataaccess::DateTime& servidor, const dataaccess::DateTime& local);

// The computer's clock and the console factory; tests replace them.
extern std::function<dataaccess::DateTime()> relogioLocal;
extern std::function<QWidget*(QWidget* owner)> criaConsole;

} // namespace telok

extern QPointer<QWidget> F_ConsoleSolicitacaoCompraProdutos;
