// Any text through the Oracle-dialect translator and the parameter scanner: a translation or a
// TranslationError, never a crash, undefined behaviour or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dataaccess/oracle_translator.h"
#include "dataaccess/sql_tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dataaccess::PackageCatalog catalog{{"telok__pkg_telok", "telok_mat__pkg_ordem_compra"},
                                                    {"telok_mat.custo_medio"},
                                                    {"__em_linha", "telok.set_role_identified",
                                                     "telok.oculta_parametros_no_log",
                                                     "telok.restaura_parametros_no_log"}};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dataaccess::sql::bindNames(text);
    try {
        const dataaccess::Translation t = dataaccess::translateOracle(text, catalog);
        for (const dataaccess::PgStatement& st : t.statements)
            if (st.sql.find('\0') != std::string::npos) __builtin_trap(); // libpq would cut it short
    } catch (const dataaccess::TranslationError&) {
    }
    return 0;
}
