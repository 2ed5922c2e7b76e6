#pragma once
// Query-level rewrites of one query expression (SELECT ... [UNION ...]) whose subqueries were already
// rewritten: aliases for derived tables, (+) outer joins as ANSI joins, ROWNUM limits, ROWID aliases, MINUS.

#include "dataaccess/sql_tokens.h"

#include <string>

namespace dataaccess::sql {

struct QueryContext {
    int derivedAliases = 0; // numbering of generated aliases within one statement
};

[[noreturn]] void unsupported(const std::string& construct);

void rewriteQuery(Seq& s, QueryContext& ctx);

} // namespace dataaccess::sql
