#include "dataaccess/oracle_translator.h"

#include "dataaccess/sql_query.h"
#include "dataaccess/sql_tokens.h"

#include <algorithm>
#include <charconv>

namespace dataaccess {

bool PackageCatalog::isPackage(std::string_view owner, std::string_view package) const {
    return packageSchemas.count(sql::lower(owner) + "__" + sql::lower(package)) > 0;
}

namespace {

using namespace sql;

struct Context {
    const PackageCatalog& catalog;
    QueryContext query;
};

// Name part as written, without quotes (quoted parts keep their case, unquoted ones fold to lower case).
std::string folded(const Node& n) {
    if (n.tok.kind == TokenKind::Quoted) {
        std::string body = n.tok.text.substr(1, n.tok.text.size() - 2);
        return isUpperQuoted(n.tok.text) ? lower(body) : body;
    }
    return lower(n.tok.text);
}

// Identifier text for PostgreSQL: plain when it folds to itself, quoted otherwise.
std::string pgIdentifier(const Node& n) {
    if (n.tok.kind == TokenKind::Word) return lower(n.tok.text);
    const std::string body = folded(n);
    bool plain = !body.empty() && !(body[0] >= '0' && body[0] <= '9');
    for (char c : body)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) plain = false;
    if (plain) return body;
    std::string q = "\"";
    for (char c : body) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

std::string stringLiteral(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Bind variables become $n, one number per distinct name (names compare case-insensitively).
void numberBinds(Seq& s, std::vector<std::string>& params) {
    for (Node& n : s) {
        if (n.group) {
            numberBinds(n.kids, params);
            continue;
        }
        if (n.tok.kind != TokenKind::Bind) continue;
        const std::string key = upper(n.tok.name);
        auto it = std::find_if(params.begin(), params.end(), [&](const std::string& p) { return upper(p) == key; });
        size_t index = static_cast<size_t>(it - params.begin());
        if (it == params.end()) params.push_back(n.tok.name);
        n.tok.text = "$" + std::to_string(index + 1);
    }
}

// Constructs with no PostgreSQL counterpart that a rewrite could keep exact.
void rejectUnsupported(const Seq& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (n.group) {
            rejectUnsupported(n.kids);
            continue;
        }
        const bool next = i + 1 < s.size();
        if (isKeyword(n, "CONNECT") && next && isKeyword(s[i + 1], "BY")) unsupported("CONNECT BY");
        if (isKeyword(n, "START") && next && isKeyword(s[i + 1], "WITH")) unsupported("START WITH");
        if (isKeyword(n, "PRIOR")) unsupported("PRIOR");
        if (isKeyword(n, "MERGE") && i == 0) unsupported("MERGE");
        if (isKeyword(n, "RETURNING")) unsupported("RETURNING INTO");
        if ((isKeyword(n, "PIVOT") || isKeyword(n, "UNPIVOT")) && next && s[i + 1].group) unsupported(upper(n.tok.text));
        if (isKeyword(n, "MODEL") && next && (isKeyword(s[i + 1], "DIMENSION") || isKeyword(s[i + 1], "PARTITION")))
            unsupported("MODEL");
        if (isOp(n, "@")) unsupported("database link (@)");
        if (isKeyword(n, "SYS_CONNECT_BY_PATH")) unsupported("SYS_CONNECT_BY_PATH");
    }
}

// What the rewrites must not leave behind.
void rejectLeftovers(const Seq& s) {
    for (const Node& n : s) {
        if (n.group) {
            rejectLeftovers(n.kids);
            continue;
        }
        if (isKind(n, TokenKind::OuterJoin)) unsupported("(+) fora de uma condição do WHERE");
        if (isKeyword(n, "ROWNUM")) unsupported("ROWNUM (só WHERE ROWNUM <= n, < n ou = 1)");
    }
}

bool isNonNullLiteral(const Seq& arg) {
    if (arg.size() == 1) {
        if (isKind(arg[0], TokenKind::Number)) return true;
        return isKind(arg[0], TokenKind::String) && arg[0].tok.text != "''";
    }
    return arg.size() == 2 && (isOp(arg[0], "-") || isOp(arg[0], "+")) && isKind(arg[1], TokenKind::Number);
}

// Sets the first token's lead when it has none; an empty lead clears plain whitespace.
Seq withLead(Seq s, const std::string& lead) {
    if (s.empty()) return s;
    std::string& first = s.front().tok.lead;
    if (first.empty() || (lead.empty() && first.find_first_not_of(" \t\r\n") == std::string::npos)) first = lead;
    return s;
}

// DECODE(e, s1, r1, ..., [default]) as CASE; a search value that may be NULL needs IS NOT DISTINCT FROM,
// since DECODE matches NULL with NULL.
Seq decodeToCase(const Node& decodeWord, const Node& args) {
    std::vector<Seq> parts = splitAt(args.kids, TokenKind::Comma);
    if (parts.size() < 3) unsupported("DECODE com menos de três argumentos");
    for (const Seq& p : parts)
        if (p.empty()) unsupported("DECODE com argumento vazio");
    const Seq& expr = parts[0];
    bool simple = true;
    for (size_t k = 1; k + 1 < parts.size(); k += 2)
        if (!isNonNullLiteral(parts[k])) simple = false;

    Seq out;
    out.push_back(makeWord("CASE", decodeWord.tok.lead));
    if (simple) append(out, withLead(expr, " "));
    for (size_t k = 1; k + 1 < parts.size(); k += 2) {
        out.push_back(makeWord("WHEN"));
        if (simple) {
            append(out, withLead(parts[k], " "));
        } else {
            out.push_back(makeGroup(withLead(expr, ""), " "));
            out.push_back(makeWord("IS NOT DISTINCT FROM"));
            Seq search = parts[k];
            // '' is NULL in Oracle.
            if (search.size() == 1 && isKind(search[0], TokenKind::String) && search[0].tok.text == "''")
                search = {makeWord("NULL")};
            search.front().tok.lead.clear();
            out.push_back(makeGroup(search, " "));
        }
        out.push_back(makeWord("THEN"));
        append(out, withLead(parts[k + 1], " "));
    }
    if (parts.size() % 2 == 0) {
        out.push_back(makeWord("ELSE"));
        append(out, withLead(parts.back(), " "));
    }
    out.push_back(makeWord("END"));
    return out;
}

// Expression-level rewrites of one nesting level (groups already done).
void rewriteLevel(Seq& s, Context& ctx) {
    Seq out;
    for (size_t i = 0; i < s.size(); ++i) {
        Node& n = s[i];
        const bool afterDot = i > 0 && isKind(s[i - 1], TokenKind::Dot);
        const bool nextGroup = i + 1 < s.size() && s[i + 1].group;
        if (n.group || afterDot || !isWord(n)) {
            out.push_back(n);
            continue;
        }
        const std::string word = n.tok.kind == TokenKind::Word ? upper(n.tok.text) : std::string();

        if (word == "TABLE" && nextGroup) {
            Seq inner = withLead(s[i + 1].kids, n.tok.lead.empty() ? " " : n.tok.lead);
            append(out, inner);
            ++i;
            continue;
        }
        if (word == "DECODE" && nextGroup) {
            append(out, decodeToCase(n, s[i + 1]));
            ++i;
            continue;
        }

        // A dotted name: a.b.c
        std::vector<size_t> parts{i};
        size_t j = i;
        while (j + 2 < s.size() && isKind(s[j + 1], TokenKind::Dot) && isWord(s[j + 2])) {
            j += 2;
            parts.push_back(j);
        }
        const Node& lastPart = s[parts.back()];
        const std::string lastWord = lastPart.tok.kind == TokenKind::Word ? upper(lastPart.tok.text) : "";
        const bool callFollows = j + 1 < s.size() && s[j + 1].group;

        if (parts.size() >= 2 && parts.size() <= 3 && (lastWord == "NEXTVAL" || lastWord == "CURRVAL")) {
            std::string name;
            for (size_t k = 0; k + 1 < parts.size(); ++k) {
                if (k > 0) name += '.';
                name += pgIdentifier(s[parts[k]]);
            }
            out.push_back(makeWord(lower(lastWord), n.tok.lead));
            out.push_back(makeGroup({makeToken(TokenKind::String, stringLiteral(name), "")}));
            i = j;
            continue;
        }
        if (parts.size() == 3 && ctx.catalog.isPackage(folded(s[parts[0]]), folded(s[parts[1]]))) {
            const std::string schema = folded(s[parts[0]]) + "__" + folded(s[parts[1]]);
            out.push_back(makeWord(schema + "." + pgIdentifier(s[parts[2]]), n.tok.lead));
            if (!callFollows) out.push_back(makeGroup({}));
            i = j;
            continue;
        }
        if (parts.size() == 1 && !nextGroup) {
            if (word == "SYSDATE") {
                out.push_back(makeWord("oracle.sysdate", n.tok.lead));
                out.push_back(makeGroup({}));
                continue;
            }
            if (word == "SYSTIMESTAMP") {
                out.push_back(makeWord("oracle.systimestamp", n.tok.lead));
                out.push_back(makeGroup({}));
                continue;
            }
            if (word == "USER") {
                out.push_back(makeWord("SESSION_USER", n.tok.lead));
                continue;
            }
        }
        // Copy the dotted name, with ROWID as PostgreSQL's row address.
        for (size_t k = i; k <= j; ++k) {
            Node part = s[k];
            if (k == parts.back() && !callFollows && part.tok.kind == TokenKind::Word && upper(part.tok.text) == "ROWID")
                part.tok.text = "ctid::text";
            out.push_back(part);
        }
        i = j;
    }
    s = std::move(out);
}

void foldQuotedUpper(Seq& s) {
    for (Node& n : s) {
        if (n.group) {
            foldQuotedUpper(n.kids);
        } else if (n.tok.kind == TokenKind::Quoted && isUpperQuoted(n.tok.text)) {
            n.tok.text = lower(n.tok.text);
        }
    }
}

void rewriteSeq(Seq& s, Context& ctx) {
    for (Node& n : s)
        if (n.group) rewriteSeq(n.kids, ctx);
    rewriteLevel(s, ctx);
    if (startsQuery(s)) rewriteQuery(s, ctx.query);
}

// SELECT list FROM ... WHERE n = m [ORDER BY ...] with two different number literals. A select
// list with any parenthesis (an aggregate would still give one row), set operators, grouping or
// hierarchical clauses do not qualify.
bool neverReturnsRows(const Seq& s) {
    if (s.empty() || !isKeyword(s.front(), "SELECT")) return false;
    size_t where = 0;
    bool from = false;
    for (size_t i = 1; i < s.size(); ++i) {
        const Node& n = s[i];
        if (isKeyword(n, "FROM")) from = true;
        if (!from && n.group) return false;
        for (const char* kw : {"UNION", "INTERSECT", "MINUS", "EXCEPT", "GROUP", "HAVING", "CONNECT", "START", "MODEL"})
            if (isKeyword(n, kw)) return false;
        if (isKeyword(n, "WHERE")) {
            if (where) return false;
            where = i;
        }
    }
    // WHERE n = m, then nothing or ORDER BY.
    if (!from || !where || where + 3 >= s.size()) return false;
    const Node& left = s[where + 1];
    const Node& right = s[where + 3];
    if (!isKind(left, TokenKind::Number) || !isOp(s[where + 2], "=") || !isKind(right, TokenKind::Number)) return false;
    if (where + 4 < s.size() && !isKeyword(s[where + 4], "ORDER")) return false;
    auto number = [](const std::string& text) {
        double v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    };
    return number(left.tok.text) != number(right.tok.text);
}

bool hasQuery(const Seq& s) {
    return std::any_of(s.begin(), s.end(), [](const Node& n) {
        return isKeyword(n, "SELECT") || isKeyword(n, "WITH") || (n.group && hasQuery(n.kids));
    });
}

// One ordinary statement (no trailing ';').
PgStatement translateStatement(Seq s, const PackageCatalog& catalog) {
    if (s.empty()) throw TranslationError("comando vazio");
    PgStatement st;
    st.neverReturnsRows = neverReturnsRows(s);
    rejectUnsupported(s);
    numberBinds(s, st.params);
    st.valuesShapePlan = !st.params.empty() && !(isKeyword(s.front(), "INSERT") && !hasQuery(s));
    foldQuotedUpper(s);
    Context ctx{catalog, {}};
    rewriteSeq(s, ctx);
    if (isKeyword(s.front(), "INSERT")) {
        // INSERT ... SELECT: the query part is at the top level.
        for (size_t i = 1; i < s.size(); ++i) {
            if (isKeyword(s[i], "SELECT") || isKeyword(s[i], "WITH")) {
                Seq query(s.begin() + static_cast<std::ptrdiff_t>(i), s.end());
                rewriteQuery(query, ctx.query);
                s.erase(s.begin() + static_cast<std::ptrdiff_t>(i), s.end());
                append(s, query);
                break;
            }
        }
    }
    if (isKeyword(s.front(), "DELETE") && (s.size() < 2 || !isKeyword(s[1], "FROM")))
        s.insert(s.begin() + 1, makeWord("FROM"));
    rejectLeftovers(s);
    st.sql = emit(s);
    return st;
}

// CALL for a procedure call inside an anonymous block: OWNER.PKG.P(args), SCHEMA.P, P.
PgStatement translateCall(Seq s, const PackageCatalog& catalog) {
    std::vector<size_t> parts{0};
    size_t j = 0;
    while (j + 2 < s.size() && isKind(s[j + 1], TokenKind::Dot) && isWord(s[j + 2])) {
        j += 2;
        parts.push_back(j);
    }
    const bool args = j + 1 < s.size() && s[j + 1].group;
    const size_t end = j + 1 + (args ? 1 : 0);
    if (!isWord(s[0]) || parts.size() > 3 || end != s.size())
        unsupported("PL/SQL no bloco além de chamadas de procedimento: " + upper(emit(Seq(s.begin(), s.begin() + 1))));

    std::string name;
    if (parts.size() == 3) {
        // In a block a three-part name can only be owner.package.procedure.
        name = folded(s[parts[0]]) + "__" + folded(s[parts[1]]) + "." + pgIdentifier(s[parts[2]]);
    } else {
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k > 0) name += '.';
            name += pgIdentifier(s[parts[k]]);
        }
    }
    Seq call{makeWord("CALL", ""), makeWord(name)};
    Node argGroup = args ? s[j + 1] : makeGroup({});
    argGroup.tok.lead = "";
    call.push_back(argGroup);

    PgStatement st;
    rejectUnsupported(call);
    numberBinds(call, st.params);
    foldQuotedUpper(call);
    Context ctx{catalog, {}};
    rewriteSeq(call.back().kids, ctx);
    rejectLeftovers(call);
    st.sql = emit(call);
    return st;
}

Translation translateBlock(const Seq& s, const PackageCatalog& catalog) {
    size_t endIdx = s.size();
    for (size_t i = s.size(); i-- > 1;) {
        if (isKeyword(s[i], "END")) {
            endIdx = i;
            break;
        }
    }
    if (endIdx == s.size()) throw TranslationError("bloco BEGIN sem END");
    // After END: an optional label and an optional ';'.
    size_t k = endIdx + 1;
    if (k < s.size() && isKind(s[k], TokenKind::Word)) ++k;
    if (k < s.size() && isKind(s[k], TokenKind::Semicolon)) ++k;
    if (k != s.size()) throw TranslationError("texto após o END do bloco");

    Translation t;
    bool any = false;
    for (Seq& piece : splitAt(Seq(s.begin() + 1, s.begin() + static_cast<std::ptrdiff_t>(endIdx)), TokenKind::Semicolon)) {
        if (piece.empty()) continue;
        any = true;
        const Node& first = piece.front();
        const std::string w = isKind(first, TokenKind::Word) ? upper(first.tok.text) : std::string();
        if (w == "NULL" && piece.size() == 1) continue;
        for (const Node& n : piece)
            if (isOp(n, ":=")) unsupported("atribuição PL/SQL (:=)");
        if (w == "SELECT" || w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "WITH") {
            t.statements.push_back(translateStatement(piece, catalog));
            continue;
        }
        static const char* const plsql[] = {"DECLARE", "BEGIN",  "IF",     "LOOP",   "FOR",      "WHILE",
                                            "CASE",    "EXCEPTION", "RETURN", "RAISE", "EXECUTE", "GOTO",
                                            "EXIT",    "OPEN",   "FETCH",  "CLOSE",  "COMMIT",   "ROLLBACK",
                                            "SAVEPOINT", "PRAGMA", "MERGE", "END",   "ELSE",     "ELSIF",
                                            "WHEN",    "LOCK",   "SET",    "CONTINUE", "FORALL", "PIPE"};
        for (const char* kw : plsql)
            if (w == kw) unsupported("PL/SQL no bloco além de chamadas de procedimento: " + w);
        t.statements.push_back(translateCall(piece, catalog));
    }
    if (!any) throw TranslationError("bloco BEGIN ... END vazio");
    return t;
}

// SET ROLE name IDENTIFIED BY :password: the server checks the password (a function of ours),
// so the password only ever travels as a bound parameter.
Translation translateSetRole(const Seq& s) {
    Seq rest(s.begin() + 2, s.end());
    if (!rest.empty() && isKind(rest.back(), TokenKind::Semicolon)) rest.pop_back();
    if (rest.empty() || !isWord(rest[0])) throw TranslationError("SET ROLE sem nome de papel");
    const Node& role = rest[0];
    Translation t;
    if (rest.size() == 1) {
        Seq out{makeWord("SET", ""), makeWord("ROLE"), role};
        foldQuotedUpper(out);
        t.statements.push_back({emit(out), {}});
        return t;
    }
    if (rest.size() == 4 && isKeyword(rest[1], "IDENTIFIED") && isKeyword(rest[2], "BY")) {
        if (!isKind(rest[3], TokenKind::Bind))
            unsupported("SET ROLE ... IDENTIFIED BY com senha escrita no comando (use um parâmetro)");
        PgStatement st;
        st.sql = "SELECT telok.set_role_identified(" + stringLiteral(folded(role)) + ", $1)";
        st.params.push_back(rest[3].tok.name);
        t.statements.push_back(st);
        return t;
    }
    unsupported("SET ROLE nesta forma (só SET ROLE nome [IDENTIFIED BY :senha])");
}

} // namespace

Translation translateOracle(std::string_view oracleSql, const PackageCatalog& catalog) {
    const Seq s = buildTree(tokenize(oracleSql));
    if (s.empty()) throw TranslationError("comando vazio");
    if (isKeyword(s.front(), "DECLARE")) unsupported("bloco PL/SQL com DECLARE");
    if (isKeyword(s.front(), "BEGIN")) return translateBlock(s, catalog);
    if (isKeyword(s.front(), "SET") && s.size() > 1 && isKeyword(s[1], "ROLE")) return translateSetRole(s);

    Seq stmt = s;
    if (isKind(stmt.back(), TokenKind::Semicolon)) stmt.pop_back();
    for (const Node& n : stmt)
        if (isKind(n, TokenKind::Semicolon)) throw TranslationError("mais de um comando no mesmo texto");
    Translation t;
    t.statements.push_back(translateStatement(std::move(stmt), catalog));
    return t;
}

} // namespace dataaccess
