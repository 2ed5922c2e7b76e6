#pragma once
// Query-level rewrites of one query expression (SELECT ... [UNION ...]) whose subqueries were already
// rewritten: aliases for derived tables, (+) outer joins as ANSI joins, ROWNUM limits, ROWID aliases, MINUS.

#include "dataaccess/sql_tokens.h"

#include <string>

namespace dataaccess::sql {

struct QueryContext {
    int derivedAliases = 0; // numbering of generated aliases within one statement

    // An emptied sequence whose memory the next rebuild of a level reuses: the pages of a huge
    // level are then touched once, not once per pass.
    Seq takeSpare(std::size_t capacity);
    // Replaces s by its rebuilt form, keeping s's memory as the spare.
    void replace(Seq& s, Seq&& rebuilt);
    void keepSpare(Seq&& unused);
    void dropSpare() { m_spare = Seq(); }

  private:
    Seq m_spare;
};

[[noreturn]] void unsupported(const std::string& construct);

void rewriteQuery(Seq& s, QueryContext& ctx);

} // namespace dataaccess::sql
