#pragma once
// Translation of the module's Oracle-dialect statements into PostgreSQL (with orafce).
// A tokenizer plus structural rewrites; the result of a statement text is cached by the caller.

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/translation_error.h"

namespace dataaccess {

// What the application's database side offers the translation, by names the platform does not
// know: the application gives them (Session::conventions), the translation reads them from the
// catalog. Empty names offer nothing.
struct ServerConventions {
    // A function "<schema>.<name>" whose row form "<schema>.<name><rowFormSuffix>" the server has:
    // same arguments, plain SQL, one row of the function's type. A call of the function in a
    // statement is translated as a subquery over the row form, which the server inlines instead
    // of running the function's body on its own for every row.
    std::string rowFormSuffix;
    // "SET ROLE r IDENTIFIED BY :password" becomes "SELECT <setRoleIdentified>('r', $1)", a function
    // that checks the password on the server, between calls of hideBoundValues and
    // restoreBoundValues, which keep bound values out of the server's statement log. Without
    // them that form is refused.
    std::string setRoleIdentified, hideBoundValues, restoreBoundValues;
};

// Oracle packages exist on the server as schemas named "<owner>__<package>" (lower case).
struct PackageCatalog {
    std::set<std::string> packageSchemas; // e.g. "telok_mat__pkg_ordem_compra"
    std::set<std::string> rowForms;       // functions with a row form, e.g. "telok_mat.custo_medio"
    ServerConventions conventions;
    bool isPackage(std::string_view owner, std::string_view package) const;
};

struct PgStatement {
    std::string sql;                 // PostgreSQL text with $1..$n
    std::vector<std::string> params; // params[i] is the Oracle name bound to $(i+1), as written, without ':'
    // A plain query whose condition is a false constant ("WHERE 1 = 2", the idiom for an empty
    // record to insert into): it never returns rows, only its columns.
    bool neverReturnsRows = false;
    // A query: its first word, inside any parentheses, is SELECT or WITH (comments are no words).
    bool returnsRows = false;
    // Quoted names without capitals, unquoted ("a\"b"): columns of these names keep their case.
    std::vector<std::string> namesAsWritten;
    // False when no plan can depend on the bound values (no parameters, or INSERT ... VALUES): such
    // a statement is planned once per connection; the others are planned with their values.
    bool valuesShapePlan = true;
};

struct Translation {
    // One entry for an ordinary statement; one per inner statement for an anonymous BEGIN ... END; block.
    std::vector<PgStatement> statements;
};

Translation translateOracle(std::string_view oracleSql, const PackageCatalog& catalog);

} // namespace dataaccess
