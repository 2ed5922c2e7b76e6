#pragma once
// The module's database side as its statements' translation uses it: the row forms of the
// functions that give kept figures, and the check of the application role's password with bound
// values kept out of the server's log.

#include "dataaccess/oracle_translator.h"

namespace telok {

const dataaccess::ServerConventions& convencoesDoServidor();
// Given to the default session, before its first connection translates a statement.
void adotaConvencoesDoServidor();

} // namespace telok
