/*
 * Holds the server-side names that statement translation uses and assigns them to the default
 * session.
 */
#include "dbhelpers/convencoes.h"

#include "dataaccess/database.h"

namespace telok {

const dataaccess::ServerConventions& convencoesDoServidor() {
    // Built on the first call; later calls return the same object.
    static const dataaccess::ServerConventions c{"__em_linha", "telok.set_role_identified",
                                                 "telok.oculta_parametros_no_log",
                                                 "telok.restaura_parametros_no_log"};
    return c;
}

void adotaConvencoesDoServidor() {
    dataaccess::Session::defaultSession().conventions = convencoesDoServidor();
}

} // namespace telok
