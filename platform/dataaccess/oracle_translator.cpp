#include "dataaccess/oracle_translator.h"

#include "dataaccess/sql_query.h"
#include "dataaccess/sql_tokens.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

namespace dataaccess {

bool PackageCatalog::isPackage(std::string_view owner, std::string_view package) const {
    return packageSchemas.count(sql::lower(owner) + "__" + sql::lower(package)) > 0;
}

namespace {

using namespace sql;

struct Context {
    const PackageCatalog& catalog;
    QueryContext query;
    bool subqueries = true; // false where PostgreSQL takes no subquery (CALL arguments)
};

// Name part as written, without quotes (quoted parts keep their case, unquoted ones fold to lower case).
std::string folded(const Node& n) {
    const std::string_view text = n.tok.text();
    if (n.tok.kind == TokenKind::Quoted) {
        const std::string_view body = text.substr(1, text.size() - 2);
        return isUpperQuoted(text) ? lower(body) : std::string(body);
    }
    return lower(text);
}

// Identifier text for PostgreSQL: plain when it folds to itself, quoted otherwise.
std::string pgIdentifier(const std::string& body) {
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

std::string pgIdentifier(const Node& n) {
    return n.tok.kind == TokenKind::Word ? lower(n.tok.text()) : pgIdentifier(folded(n));
}

// Bind variables become $n, one number per distinct name (names compare case-insensitively).
void numberBinds(Seq& s, std::vector<std::string>& params, std::unordered_map<std::string, size_t>& index) {
    for (Node& n : s) {
        if (n.group()) {
            numberBinds(n.kids(), params, index);
            continue;
        }
        if (n.tok.kind != TokenKind::Bind) continue;
        std::string name = bindName(n.tok);
        auto [it, added] = index.emplace(upper(name), params.size());
        if (added) params.push_back(std::move(name));
        n.tok.setText("$" + std::to_string(it->second + 1));
    }
}

void numberBinds(Seq& s, std::vector<std::string>& params) {
    std::unordered_map<std::string, size_t> index;
    numberBinds(s, params, index);
}

// Constructs with no PostgreSQL counterpart that a rewrite could keep exact.
void rejectUnsupported(const Seq& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (n.group()) {
            rejectUnsupported(n.kids());
            continue;
        }
        const bool next = i + 1 < s.size();
        if (isKeyword(n, "CONNECT") && next && isKeyword(s[i + 1], "BY")) unsupported("CONNECT BY");
        if (isKeyword(n, "START") && next && isKeyword(s[i + 1], "WITH")) unsupported("START WITH");
        if (isKeyword(n, "PRIOR")) unsupported("PRIOR");
        if (isKeyword(n, "MERGE") && i == 0) unsupported("MERGE");
        if (isKeyword(n, "RETURNING")) unsupported("RETURNING INTO");
        if ((isKeyword(n, "PIVOT") || isKeyword(n, "UNPIVOT")) && next && s[i + 1].group())
            unsupported(upper(n.tok.text()));
        if (isKeyword(n, "MODEL") && next &&
            (isKeyword(s[i + 1], "DIMENSION") || isKeyword(s[i + 1], "PARTITION")))
            unsupported("MODEL");
        if (isOp(n, "@")) unsupported("database link (@)");
        if (isKeyword(n, "SYS_CONNECT_BY_PATH")) unsupported("SYS_CONNECT_BY_PATH");
    }
}

// What the rewrites must not leave behind.
void rejectLeftovers(const Seq& s) {
    for (const Node& n : s) {
        if (n.group()) {
            rejectLeftovers(n.kids());
            continue;
        }
        if (isKind(n, TokenKind::OuterJoin)) unsupported("(+) fora de uma condição do WHERE");
        if (isKeyword(n, "ROWNUM"))
            unsupported(
                "ROWNUM fora de uma condição ROWNUM <= n, < n ou = 1 ligada por AND ao WHERE do SELECT");
    }
}

constexpr std::string_view kTextNull = "NULL::text";

bool isNull(const Node& n) {
    return isKeyword(n, "NULL") || (isKind(n, TokenKind::Word) && n.tok.text() == kTextNull);
}

bool isNonNullLiteral(const Seq& arg) {
    if (arg.size() == 1) return isKind(arg[0], TokenKind::Number) || isKind(arg[0], TokenKind::String);
    return arg.size() == 2 && (isOp(arg[0], "-") || isOp(arg[0], "+")) && isKind(arg[1], TokenKind::Number);
}

// Sets the first token's lead when it has none; an empty lead clears plain whitespace.
void setFirstLead(Seq& s, std::string_view lead) {
    if (s.empty()) return;
    Token& first = s.front().tok;
    if (first.lead().empty() ||
        (lead.empty() && first.lead().find_first_not_of(" \t\r\n") == std::string_view::npos))
        first.setLead(lead);
}

size_t nodeCount(const Seq& s) {
    size_t n = s.size();
    for (const Node& x : s)
        if (x.group()) n += nodeCount(x.kids());
    return n;
}

// DECODE(e, s1, r1, ..., [default]) as CASE; a search value that may be NULL needs IS NOT DISTINCT FROM,
// since DECODE matches NULL with NULL. That form repeats e once per search value.
Seq decodeToCase(const Node& decodeWord, Node&& args) {
    std::vector<Seq> parts = splitAt(std::move(args.kids()), TokenKind::Comma);
    if (parts.size() < 3) unsupported("DECODE com menos de três argumentos");
    for (const Seq& p : parts)
        if (p.empty()) unsupported("DECODE com argumento vazio");
    Seq& expr = parts[0];
    bool simple = true;
    for (size_t k = 1; k + 1 < parts.size(); k += 2)
        if (!isNonNullLiteral(parts[k])) simple = false;
    // A bound on what the repetition may add keeps the output linear in the statement.
    if (!simple && nodeCount(expr) * (parts.size() / 2) > 100000)
        unsupported("DECODE com expressão longa demais para repetir em cada valor procurado");

    Seq out;
    out.push_back(makeWord("CASE", decodeWord.tok.lead()));
    if (simple) {
        setFirstLead(expr, " ");
        append(out, std::move(expr));
    } else {
        setFirstLead(expr, "");
    }
    for (size_t k = 1; k + 1 < parts.size(); k += 2) {
        out.push_back(makeWord("WHEN"));
        if (simple) {
            setFirstLead(parts[k], " ");
            append(out, std::move(parts[k]));
        } else {
            out.push_back(makeGroup(clone(expr), " "));
            out.push_back(makeWord("IS NOT DISTINCT FROM"));
            Seq& search = parts[k];
            search.front().tok.setLead("");
            out.push_back(makeGroup(std::move(search), " "));
        }
        out.push_back(makeWord("THEN"));
        setFirstLead(parts[k + 1], " ");
        append(out, std::move(parts[k + 1]));
    }
    if (parts.size() % 2 == 0) {
        out.push_back(makeWord("ELSE"));
        setFirstLead(parts.back(), " ");
        append(out, std::move(parts.back()));
    }
    out.push_back(makeWord("END"));
    return out;
}

// LISTAGG(x [, sep]) [WITHIN GROUP (ORDER BY ...)] as the ordered string aggregate. Oracle has no
// empty string, so neither has the result.
Seq listaggToStringAgg(const Node& word, Node&& args, Node* within) {
    std::vector<Seq> parts = splitAt(std::move(args.kids()), TokenKind::Comma);
    if (parts.size() > 2 || parts[0].empty()) unsupported("LISTAGG com argumentos além de valor e separador");
    if (isKeyword(parts[0].front(), "DISTINCT")) unsupported("LISTAGG(DISTINCT ...)");
    if (isKeyword(parts[0].front(), "ALL")) parts[0].erase(parts[0].begin());
    Seq sep;
    if (parts.size() == 2) {
        const bool constant =
            parts[1].size() == 1 && (isKind(parts[1][0], TokenKind::String) ||
                                     isKind(parts[1][0], TokenKind::Bind) || isNull(parts[1][0]));
        if (!constant) unsupported("LISTAGG com separador que não é um literal ou parâmetro (ON OVERFLOW)");
        sep = std::move(parts[1]);
    } else {
        sep.push_back(makeWord("NULL"));
    }
    setFirstLead(parts[0], "");
    Seq aggArgs;
    aggArgs.push_back(makeGroup(std::move(parts[0])));
    aggArgs.push_back(makeToken(TokenKind::Op, "::", ""));
    aggArgs.push_back(makeWord("text", ""));
    aggArgs.push_back(makeToken(TokenKind::Comma, ",", ""));
    setFirstLead(sep, " ");
    append(aggArgs, std::move(sep));
    if (within) {
        Seq& order = within->kids();
        if (order.size() < 3 || !isKeyword(order[0], "ORDER") || !isKeyword(order[1], "BY"))
            unsupported("LISTAGG ... WITHIN GROUP sem ORDER BY");
        setFirstLead(order, " ");
        append(aggArgs, std::move(order));
    }
    Seq inner;
    inner.push_back(makeWord("string_agg", ""));
    inner.push_back(makeGroup(std::move(aggArgs)));
    inner.push_back(makeToken(TokenKind::Comma, ",", ""));
    inner.push_back(makeToken(TokenKind::String, "''"));
    Seq out;
    out.push_back(makeWord("NULLIF", word.tok.lead()));
    out.push_back(makeGroup(std::move(inner)));
    return out;
}

// Words that start or join clauses and conditions: never an operand of || nor part of one.
bool isClauseWord(const Node& n) {
    static const KeywordSet words = {
        "SELECT",   "FROM",      "WHERE", "AND",    "OR",    "NOT",       "IS",     "IN",        "LIKE",
        "BETWEEN",  "ESCAPE",    "THEN",  "ELSE",   "WHEN",  "END",       "AS",     "ON",        "JOIN",
        "GROUP",    "BY",        "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS",  "EXCEPT",    "ALL",
        "DISTINCT", "UNIQUE",    "INTO",  "VALUES", "SET",   "UPDATE",    "DELETE", "INSERT",    "WITH",
        "CONNECT",  "START",     "PRIOR", "FOR",    "ASC",   "DESC",      "NULLS",  "PARTITION", "USING",
        "EXISTS",   "ANY",       "SOME",  "LEFT",   "RIGHT", "FULL",      "INNER",  "OUTER",     "CROSS",
        "NATURAL",  "RETURNING", "FETCH", "OFFSET", "MERGE", "ROWS",      "RANGE",  "OF",        "NOWAIT",
        "WAIT",     "SKIP",      "OVER",  "WITHIN", "KEEP",  "CASE"};
    return words.contains(n);
}

// Expression rewrites that need operand extents, on one level after the word rewrites:
//  - a / b as a / CAST(b AS numeric): Oracle never divides whole numbers as whole numbers (7/2 is
//    3.5, 1/24 of a day an hour), PostgreSQL does for integer operands;
//  - a || b || c as NULLIF(concat(a, b, c), ''): Oracle skips NULL operands and has no empty string;
//  - LIKE and NOT LIKE without ESCAPE get ESCAPE '': Oracle has no default escape character,
//    PostgreSQL takes '\'.
// Operands are found by precedence: unary signs, names, calls, literals, groups and CASE ... END,
// joined by * and /. Oracle gives + and - the precedence of ||, PostgreSQL does not: a || beside a
// bare + or - is refused.
class OperandRewriter {
  public:
    // Takes the nodes of one level in order into out (empty); with active false it only collects them.
    OperandRewriter(Seq&& out, bool active) : m_active(active), m_out(std::move(out)) {
        m_frames.push_back({});
    }

    void push(Node&& n) {
        if (m_active)
            step(std::move(n));
        else
            m_out.push_back(std::move(n));
    }
    void push(Seq&& nodes) {
        for (Node& n : nodes) push(std::move(n));
    }

    Seq finish() {
        if (m_active) {
            if (m_frames.size() > 1) unsupported("CASE sem END");
            endOperand();
            closeLike();
        }
        return std::move(m_out);
    }

  private:
    struct Frame {
        size_t operandStart = npos; // where the operand under way began in m_out
        bool expectOperand = true;
        size_t chainStart = npos;  // where the first operand of the || chain under way began
        bool addSubBefore = false; // a binary + or - precedes the operand under way
        size_t likePattern = npos; // where the pattern of a LIKE without ESCAPE (yet) began
        size_t divisor = npos;     // where the operand right of a / under way began
    };
    static constexpr size_t npos = static_cast<size_t>(-1);

    void step(Node&& n) {
        Frame& f = m_frames.back();
        const bool addSub = isOp(n, "+") || isOp(n, "-");
        if (f.expectOperand) {
            if (isOp(n, "||")) unsupported("operador || sem operando à esquerda");
            if (addSub) { // unary sign
                startOperand();
                m_out.push_back(std::move(n));
                return;
            }
            if (isKeyword(n, "CASE")) {
                startOperand();
                m_out.push_back(std::move(n));
                m_frames.push_back({});
                return;
            }
            if (n.group() ||
                (!isClauseWord(n) && (isWord(n) || isKind(n, TokenKind::Number) ||
                                      isKind(n, TokenKind::String) || isKind(n, TokenKind::Bind)))) {
                startOperand();
                f.expectOperand = false;
                m_out.push_back(std::move(n));
                return;
            }
            if (f.chainStart != npos) unsupported("operador || sem operando à direita");
            boundary(std::move(n));
            return;
        }
        // After an operand: what continues it, what joins the next one, or what ends it.
        if (continuesOperand(n)) {
            m_out.push_back(std::move(n));
            return;
        }
        if (isOp(n, "*") || isOp(n, "/")) {
            closeDivisor();
            const bool divides = isOp(n, "/");
            m_out.push_back(std::move(n));
            if (divides) f.divisor = m_out.size();
            f.expectOperand = true;
            return;
        }
        if (isOp(n, "||")) {
            closeDivisor();
            if (f.chainStart == npos) {
                if (f.addSubBefore) unsupported("operador || depois de + ou - sem parênteses");
                f.chainStart = f.operandStart;
            }
            m_out.push_back(std::move(n));
            f.operandStart = npos;
            f.expectOperand = true;
            return;
        }
        if (addSub) {
            closeDivisor();
            if (f.chainStart != npos) unsupported("operador || antes de + ou - sem parênteses");
            m_out.push_back(std::move(n));
            f.operandStart = npos;
            f.expectOperand = true;
            f.addSubBefore = true;
            return;
        }
        if (isKeyword(n, "END") && m_frames.size() > 1) {
            endOperand();
            closeLike();
            m_frames.pop_back();
            m_out.push_back(std::move(n));
            m_frames.back().expectOperand = false; // the CASE ... END is an operand of the level around it
            return;
        }
        endOperand();
        boundary(std::move(n));
    }

    // a.b, a.*, a(+), f(...), DATE '...', f(...) OVER (...), KEEP (...), WITHIN GROUP (...)
    bool continuesOperand(const Node& n) const {
        if (m_out.empty()) return false;
        const Node& prev = m_out.back();
        if (isKind(n, TokenKind::Dot) || isKind(prev, TokenKind::Dot) || isKind(n, TokenKind::OuterJoin))
            return true;
        if (n.group())
            return (isWord(prev) && !isClauseWord(prev)) || isKeyword(prev, "OVER") ||
                   isKeyword(prev, "KEEP") || isKeyword(prev, "GROUP");
        if (isKind(n, TokenKind::String))
            return isKeyword(prev, "DATE") || isKeyword(prev, "TIMESTAMP") || isKeyword(prev, "INTERVAL");
        return isKeyword(n, "OVER") || isKeyword(n, "KEEP") || isKeyword(n, "WITHIN") ||
               (isKeyword(n, "GROUP") && isKeyword(prev, "WITHIN"));
    }

    void startOperand() {
        Frame& f = m_frames.back();
        if (f.operandStart == npos) f.operandStart = m_out.size();
    }

    // The divisor under way, ended, as CAST(divisor AS numeric).
    void closeDivisor() {
        Frame& f = m_frames.back();
        if (f.divisor == npos) return;
        const size_t start = f.divisor;
        f.divisor = npos;
        if (start >= m_out.size()) return;
        Seq divisor = take(m_out, start, m_out.size());
        m_out.resize(start);
        const std::string lead(divisor.front().tok.lead());
        setFirstLead(divisor, "");
        divisor.push_back(makeWord("AS"));
        divisor.push_back(makeWord("numeric"));
        m_out.push_back(makeWord("CAST", lead));
        m_out.push_back(makeGroup(std::move(divisor)));
    }

    // Ends the operand under way; a || chain it closes becomes one call.
    void endOperand() {
        closeDivisor();
        Frame& f = m_frames.back();
        if (f.chainStart != npos) {
            if (f.expectOperand) unsupported("operador || sem operando à direita");
            Seq chain = take(m_out, f.chainStart, m_out.size());
            m_out.resize(f.chainStart);
            const std::string lead(chain.front().tok.lead());
            Seq args;
            Seq operand;
            auto flush = [&] {
                setFirstLead(operand, args.empty() ? "" : " ");
                if (!args.empty()) args.push_back(makeToken(TokenKind::Comma, ",", ""));
                append(args, std::move(operand));
                operand.clear();
            };
            for (Node& x : chain) {
                if (isOp(x, "||"))
                    flush();
                else
                    operand.push_back(std::move(x));
            }
            flush();
            Seq inner;
            inner.push_back(makeWord("concat", ""));
            inner.push_back(makeGroup(nestConcat(std::move(args))));
            inner.push_back(makeToken(TokenKind::Comma, ",", ""));
            inner.push_back(makeToken(TokenKind::String, "''"));
            m_out.push_back(makeWord("NULLIF", lead));
            m_out.push_back(makeGroup(std::move(inner)));
        }
        f.chainStart = npos;
        f.operandStart = npos;
        f.addSubBefore = false;
    }

    // concat takes 100 arguments at most: a longer chain concatenates its first ones inside.
    static Seq nestConcat(Seq args) {
        constexpr size_t kMaxArgs = 100;
        std::vector<Seq> parts = splitAt(std::move(args), TokenKind::Comma);
        while (parts.size() > kMaxArgs) {
            Seq first;
            for (size_t k = 0; k < kMaxArgs; ++k) {
                if (k > 0) first.push_back(makeToken(TokenKind::Comma, ",", ""));
                append(first, std::move(parts[k]));
            }
            Seq call;
            call.push_back(makeWord("concat", ""));
            call.push_back(makeGroup(std::move(first)));
            parts.erase(parts.begin(), parts.begin() + kMaxArgs);
            parts.insert(parts.begin(), std::move(call));
        }
        Seq out;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k > 0) {
                out.push_back(makeToken(TokenKind::Comma, ",", ""));
                setFirstLead(parts[k], " ");
            }
            append(out, std::move(parts[k]));
        }
        return out;
    }

    void closeLike() {
        Frame& f = m_frames.back();
        if (f.likePattern == npos) return;
        const size_t start = f.likePattern;
        f.likePattern = npos;
        // A literal pattern without a backslash means the same either way.
        if (start + 1 == m_out.size() && isKind(m_out[start], TokenKind::String) &&
            m_out[start].tok.text().find('\\') == std::string_view::npos)
            return;
        m_out.push_back(makeWord("ESCAPE"));
        m_out.push_back(makeToken(TokenKind::String, "''"));
    }

    void boundary(Node&& n) {
        Frame& f = m_frames.back();
        if (isKeyword(n, "ESCAPE"))
            f.likePattern = npos;
        else
            closeLike();
        m_out.push_back(std::move(n));
        if (isKeyword(m_out.back(), "LIKE")) f.likePattern = m_out.size();
        f.expectOperand = true;
        f.operandStart = npos;
        f.addSubBefore = false;
        // A / followed by anything but an operand leaves no divisor to wrap.
        f.divisor = npos;
    }

    bool m_active;
    Seq m_out;
    std::vector<Frame> m_frames;
};

// ", x" at the end of an argument list.
void addArgument(Seq& args, Node&& n) {
    args.push_back(makeToken(TokenKind::Comma, ",", ""));
    args.push_back(std::move(n));
}

// Oracle's text functions that may give an empty text from a text that is not, which Oracle gives
// as NULL. (UPPER, LOWER and INITCAP give an empty text only for one, and Oracle has none.)
bool isTextFunction(const std::string& word) {
    static const std::unordered_set<std::string> names = {
        "TRIM", "LTRIM",   "RTRIM",     "SUBSTR", "SUBSTRB",        "LPAD",
        "RPAD", "REPLACE", "TRANSLATE", "CONCAT", "REGEXP_REPLACE", "REGEXP_SUBSTR"};
    return names.contains(word);
}

// Whether a level holds anything for the word rewrites below (most levels of a huge statement do not).
bool needsWordRewrites(const Seq& s, const PackageCatalog& catalog) {
    static const KeywordSet words = {"TABLE",   "DECODE",         "LISTAGG",       "SYSDATE", "SYSTIMESTAMP",
                                     "USER",    "ROWID",          "NEXTVAL",       "CURRVAL", "GREATEST",
                                     "LEAST",   "TRIM",           "LTRIM",         "RTRIM",   "SUBSTR",
                                     "SUBSTRB", "LPAD",           "RPAD",          "REPLACE", "TRANSLATE",
                                     "CONCAT",  "REGEXP_REPLACE", "REGEXP_SUBSTR", "NVL",     "TO_CHAR",
                                     "NVL2",    "ROUND",          "TRUNC",         "ABS",     "SIGN",
                                     "OF"};
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (isKind(n, TokenKind::String) && (n.tok.text() == "''" || equalsUpper(n.tok.text(), "N''")))
            return true;
        if (words.contains(n)) return true;
        if (isWord(n) && i + 4 < s.size() && isKind(s[i + 1], TokenKind::Dot) &&
            isKind(s[i + 3], TokenKind::Dot))
            return true; // owner.package.function
        if (!catalog.rowForms.empty() && isWord(n) && i + 3 < s.size() && isKind(s[i + 1], TokenKind::Dot) &&
            s[i + 3].group())
            return true; // schema.function(...)
    }
    return false;
}

bool needsOperandRewrites(const Seq& s) {
    return std::any_of(s.begin(), s.end(),
                       [](const Node& n) { return isOp(n, "||") || isOp(n, "/") || isKeyword(n, "LIKE"); });
}

// Word-level rewrites of one nesting level (groups already done), handed on node by node.
void rewriteWords(Seq& s, Context& ctx, OperandRewriter& out);

// The rewrites of one nesting level (groups already done), in one pass into one new sequence.
void rewriteLevel(Seq& s, Context& ctx) {
    const bool words = needsWordRewrites(s, ctx.catalog);
    const bool operands = needsOperandRewrites(s);
    if (!words && !operands) return;
    // Rewrites add a few nodes here and there.
    OperandRewriter out(ctx.query.takeSpare(s.size() + s.size() / 4 + 8), operands);
    if (words)
        rewriteWords(s, ctx, out);
    else
        out.push(std::move(s));
    ctx.query.replace(s, out.finish());
}

void rewriteWords(Seq& s, Context& ctx, OperandRewriter& out) {
    // The two nodes before this one, read before they move on: FOR UPDATE OF.
    bool afterFor = false, afterForUpdate = false;
    for (size_t i = 0; i < s.size(); ++i) {
        Node& n = s[i];
        const bool forUpdateOf = afterForUpdate && isKeyword(n, "OF");
        afterForUpdate = afterFor && isKeyword(n, "UPDATE");
        afterFor = isKeyword(n, "FOR");
        const bool afterDot = i > 0 && isKind(s[i - 1], TokenKind::Dot);
        const bool nextGroup = i + 1 < s.size() && s[i + 1].group();
        // Oracle's empty string is a NULL of a text type (typed, so that functions such as NVL resolve).
        if (isKind(n, TokenKind::String) && (n.tok.text() == "''" || equalsUpper(n.tok.text(), "N''"))) {
            out.push(makeWord(kTextNull, n.tok.lead()));
            continue;
        }
        if (n.group() || afterDot || !isWord(n)) {
            out.push(std::move(n));
            continue;
        }
        const std::string word = n.tok.kind == TokenKind::Word ? upper(n.tok.text()) : std::string();

        if (word == "TABLE" && nextGroup) {
            Seq inner = std::move(s[i + 1].kids());
            setFirstLead(inner, n.tok.lead().empty() ? " " : n.tok.lead());
            out.push(std::move(inner));
            ++i;
            continue;
        }
        if (word == "DECODE" && nextGroup) {
            out.push(decodeToCase(n, std::move(s[i + 1])));
            ++i;
            continue;
        }
        if (word == "LISTAGG" && nextGroup) {
            Node* within = nullptr;
            size_t last = i + 1;
            if (i + 4 < s.size() && isKeyword(s[i + 2], "WITHIN") && isKeyword(s[i + 3], "GROUP") &&
                s[i + 4].group()) {
                within = &s[i + 4];
                last = i + 4;
            }
            if (last + 1 < s.size() && isKeyword(s[last + 1], "OVER"))
                unsupported("LISTAGG ... OVER (analítica)");
            out.push(listaggToStringAgg(n, std::move(s[i + 1]), within));
            i = last;
            continue;
        }

        const bool bareCall = nextGroup && !(i > 0 && isKind(s[i - 1], TokenKind::Dot));
        // NVL and NVL2 of numbers of different kinds (whole, decimal, float), or of a bare NULL: the
        // server's expressions find the type the arguments share, as Oracle's one NUMBER does.
        if (bareCall && word == "NVL") {
            out.push(makeWord("COALESCE", n.tok.lead()));
            out.push(std::move(s[i + 1]));
            ++i;
            continue;
        }
        if (bareCall && word == "NVL2") {
            std::vector<Seq> args = splitAt(std::move(s[i + 1].kids()), TokenKind::Comma);
            if (args.size() != 3) unsupported("NVL2 com número de argumentos diferente de três");
            for (Seq& a : args) setFirstLead(a, "");
            Seq out2;
            out2.push_back(makeWord("CASE", n.tok.lead()));
            out2.push_back(makeWord("WHEN"));
            out2.push_back(makeGroup(std::move(args[0])));
            out2.push_back(makeWord("IS NOT NULL THEN"));
            out2.push_back(makeGroup(std::move(args[1])));
            out2.push_back(makeWord("ELSE"));
            out2.push_back(makeGroup(std::move(args[2])));
            out2.push_back(makeWord("END"));
            out.push(std::move(out2));
            ++i;
            continue;
        }
        // TO_CHAR and the number functions of a bare NULL: no type for the server to pick a function by.
        if (bareCall &&
            (word == "TO_CHAR" || word == "ROUND" || word == "TRUNC" || word == "ABS" || word == "SIGN")) {
            Seq& kids = s[i + 1].kids();
            if (!kids.empty() && isKeyword(kids.front(), "NULL") &&
                (kids.size() == 1 || isKind(kids[1], TokenKind::Comma))) {
                if (word == "TO_CHAR") {
                    out.push(makeWord("CAST", n.tok.lead()));
                    out.push(makeGroup(seqOf(makeWord("NULL", ""), makeWord("AS"), makeWord("text")), ""));
                    ++i;
                    continue;
                }
                kids.front() = makeWord("CAST(NULL AS numeric)", kids.front().tok.lead());
            }
        }
        // TO_CHAR(number, '...G...D...'): the group and decimal characters of a Brazilian session
        // ('.' and ','), whatever the server's locale.
        if (bareCall && word == "TO_CHAR") {
            std::vector<Seq> args = splitAt(clone(s[i + 1].kids()), TokenKind::Comma);
            if (args.size() == 2 && args[1].size() == 1 && isKind(args[1][0], TokenKind::String)) {
                const std::string_view quoted = args[1][0].tok.text();
                std::string fmt(quoted.substr(1, quoted.size() - 2));
                const std::string up = upper(fmt);
                const size_t body = up.rfind("FM", 0) == 0 ? 2 : 0;
                const bool numberFormat = up.find_first_not_of("09GD", body) == std::string::npos &&
                                          up.find_first_of("09", body) != std::string::npos &&
                                          up.find_first_of("GD", body) != std::string::npos;
                if (numberFormat) {
                    for (size_t k = body; k < fmt.size(); ++k)
                        if (fmt[k] == 'G' || fmt[k] == 'g')
                            fmt[k] = ',';
                        else if (fmt[k] == 'D' || fmt[k] == 'd')
                            fmt[k] = '.';
                    Seq call;
                    setFirstLead(args[0], "");
                    call.push_back(makeWord("TO_CHAR", ""));
                    Seq inner = std::move(args[0]);
                    addArgument(inner, makeToken(TokenKind::String, stringLiteral(fmt)));
                    call.push_back(makeGroup(std::move(inner), ""));
                    addArgument(call, makeToken(TokenKind::String, "',.'"));
                    addArgument(call, makeToken(TokenKind::String, "'.,'"));
                    out.push(makeWord("translate", n.tok.lead()));
                    out.push(makeGroup(std::move(call), ""));
                    ++i;
                    continue;
                }
            }
        }
        // FOR UPDATE OF alias.column locks the alias's rows: PostgreSQL names the alias alone.
        if (forUpdateOf) {
            out.push(std::move(n));
            size_t k = i + 1;
            while (k < s.size()) {
                if (isKind(s[k], TokenKind::Comma)) {
                    out.push(std::move(s[k++]));
                } else if (isWord(s[k]) && k + 2 < s.size() && isKind(s[k + 1], TokenKind::Dot) &&
                           isWord(s[k + 2])) {
                    out.push(std::move(s[k]));
                    k += 3;
                } else if (isWord(s[k]) && !isKeyword(s[k], "NOWAIT") && !isKeyword(s[k], "WAIT") &&
                           !isKeyword(s[k], "SKIP")) {
                    out.push(std::move(s[k++]));
                } else {
                    break;
                }
            }
            i = k - 1;
            continue;
        }
        // GREATEST and LEAST are NULL when any argument is (PostgreSQL's skip NULLs).
        if (bareCall && (word == "GREATEST" || word == "LEAST")) {
            out.push(makeWord(word == "GREATEST" ? "compat.oracle_greatest" : "compat.oracle_least",
                              n.tok.lead()));
            out.push(std::move(s[i + 1]));
            ++i;
            continue;
        }
        // Oracle has no empty string: a text function whose result would be empty gives NULL. REPLACE
        // takes a NULL (or left out) replacement as nothing, and a NULL search as nothing to find.
        if (bareCall && isTextFunction(word)) {
            Node call = std::move(s[i + 1]);
            if (word == "REPLACE") {
                std::vector<Seq> args = splitAt(std::move(call.kids()), TokenKind::Comma);
                if (args.size() < 2 || args.size() > 3)
                    unsupported("REPLACE com número de argumentos inválido");
                if (args.size() == 2) args.emplace_back();
                Seq kids = std::move(args[0]);
                for (size_t k = 1; k < 3; ++k) {
                    setFirstLead(args[k], "");
                    if (args[k].empty()) args[k].push_back(makeWord("NULL", ""));
                    addArgument(args[k], makeToken(TokenKind::String, "''"));
                    kids.push_back(makeToken(TokenKind::Comma, ",", ""));
                    kids.push_back(makeWord("coalesce"));
                    kids.push_back(makeGroup(std::move(args[k])));
                }
                call = makeGroup(std::move(kids));
            }
            Seq inner;
            inner.push_back(makeWord(n.tok.text(), ""));
            inner.push_back(std::move(call));
            inner.back().tok.setLead("");
            addArgument(inner, makeToken(TokenKind::String, "''"));
            out.push(makeWord("NULLIF", n.tok.lead()));
            out.push(makeGroup(std::move(inner), ""));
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
        const std::string lastWord = lastPart.tok.kind == TokenKind::Word ? upper(lastPart.tok.text()) : "";
        const bool callFollows = j + 1 < s.size() && s[j + 1].group();

        if (parts.size() >= 2 && parts.size() <= 3 && (lastWord == "NEXTVAL" || lastWord == "CURRVAL")) {
            std::string name;
            for (size_t k = 0; k + 1 < parts.size(); ++k) {
                if (k > 0) name += '.';
                name += pgIdentifier(s[parts[k]]);
            }
            out.push(makeWord(lower(lastWord), n.tok.lead()));
            out.push(makeGroup(seqOf(makeToken(TokenKind::String, stringLiteral(name), ""))));
            i = j;
            continue;
        }
        const bool inPackage =
            parts.size() == 3 && ctx.catalog.isPackage(folded(s[parts[0]]), folded(s[parts[1]]));
        // The schema of a package's member, or of a schema.function(...) call.
        const std::string schema = inPackage ? folded(s[parts[0]]) + "__" + folded(s[parts[1]])
                                   : callFollows && parts.size() == 2 ? folded(s[parts[0]])
                                                                      : std::string();
        if (callFollows && ctx.subqueries && !schema.empty()) {
            const std::string function = folded(lastPart);
            if (ctx.catalog.rowForms.contains(schema + "." + function)) {
                Seq sub = seqOf(makeWord("SELECT", ""), makeToken(TokenKind::Op, "*"), makeWord("FROM"),
                                makeWord(pgIdentifier(schema) + "." +
                                         pgIdentifier(function + ctx.catalog.conventions.rowFormSuffix)));
                sub.push_back(std::move(s[j + 1]));
                sub.back().tok.setLead("");
                out.push(makeGroup(std::move(sub), n.tok.lead()));
                i = j + 1;
                continue;
            }
        }
        if (inPackage) {
            out.push(makeWord(schema + "." + pgIdentifier(s[parts[2]]), n.tok.lead()));
            if (!callFollows) out.push(makeGroup({}));
            i = j;
            continue;
        }
        if (parts.size() == 1 && !nextGroup) {
            if (word == "SYSDATE" || word == "SYSTIMESTAMP") {
                out.push(
                    makeWord(word == "SYSDATE" ? "oracle.sysdate" : "oracle.systimestamp", n.tok.lead()));
                out.push(makeGroup({}));
                continue;
            }
            if (word == "USER") {
                out.push(makeWord("SESSION_USER", n.tok.lead()));
                continue;
            }
        }
        // Copy the dotted name, with ROWID as PostgreSQL's row address.
        for (size_t k = i; k <= j; ++k) {
            Node& part = s[k];
            if (k == parts.back() && !callFollows && part.tok.kind == TokenKind::Word &&
                equalsUpper(part.tok.text(), "ROWID"))
                part.tok.setText("ctid::text");
            out.push(std::move(part));
        }
        i = j;
    }
}

// SYSDATE is one value for the whole statement, yet the server works it out again on every row, and
// with it any date function around it. In a select list, such an operand (SYSDATE, or a date
// function of SYSDATE, binds and literals) becomes a scalar subquery, which the server works out
// once. Not elsewhere: in a condition the planner could no longer see the date's value, and in a
// function's arguments a subquery keeps the server from inlining the function. Nor after DISTINCT,
// whose ORDER BY must repeat the select list's expressions.
const KeywordSet kDateFunctions = {"TRUNC",    "ROUND",          "ADD_MONTHS", "LAST_DAY",
                                   "NEXT_DAY", "MONTHS_BETWEEN", "TO_CHAR"};

bool isSysdateCall(const Seq& s, size_t i) {
    return i + 1 < s.size() && s[i].tok.kind == TokenKind::Word && s[i].tok.text() == "oracle.sysdate" &&
           s[i + 1].group() && s[i + 1].kids().empty();
}

bool isDateFunctionCall(const Seq& s, size_t i) {
    return kDateFunctions.contains(s[i]) && i + 1 < s.size() && s[i + 1].group() &&
           !(i > 0 && isKind(s[i - 1], TokenKind::Dot)) && !(i + 2 < s.size() && isKeyword(s[i + 2], "OVER"));
}

// Whether the nodes hold only values fixed for the statement; sysdate is set when SYSDATE is among them.
bool fixedForStatement(const Seq& s, bool& sysdate) {
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (isSysdateCall(s, i)) {
            sysdate = true;
            ++i;
        } else if (isDateFunctionCall(s, i)) {
            if (!fixedForStatement(s[++i].kids(), sysdate)) return false;
        } else if (n.group()) {
            if (isSubquery(n) || !fixedForStatement(n.kids(), sysdate)) return false;
        } else if (!isKind(n, TokenKind::Number) && !isKind(n, TokenKind::String) &&
                   !isKind(n, TokenKind::Bind) && !isKind(n, TokenKind::Comma) && !isOp(n, "+") &&
                   !isOp(n, "-") && !isOp(n, "*") && !isOp(n, "/")) {
            return false;
        }
    }
    return true;
}

void hoistSysdate(Seq& s) {
    Seq out;
    bool changed = false;
    bool selectList = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (isKeyword(s[i], "SELECT"))
            selectList =
                !(i + 1 < s.size() && (isKeyword(s[i + 1], "DISTINCT") || isKeyword(s[i + 1], "UNIQUE")));
        if (isKeyword(s[i], "FROM")) selectList = false;
        bool sysdate = false;
        const bool hoist =
            selectList && (isSysdateCall(s, i) || (isDateFunctionCall(s, i) &&
                                                   fixedForStatement(s[i + 1].kids(), sysdate) && sysdate));
        if (!hoist) {
            if (changed) out.push_back(std::move(s[i]));
            continue;
        }
        if (!changed) {
            out.reserve(s.size());
            for (size_t k = 0; k < i; ++k) out.push_back(std::move(s[k]));
            changed = true;
        }
        const std::string lead(s[i].tok.lead());
        s[i].tok.setLead(" ");
        out.push_back(makeGroup(seqOf(makeWord("SELECT", ""), std::move(s[i]), std::move(s[i + 1])), lead));
        ++i;
    }
    if (changed) s = std::move(out);
}

void foldQuotedUpper(Seq& s) {
    for (Node& n : s) {
        if (n.group()) {
            foldQuotedUpper(n.kids());
        } else if (n.tok.kind == TokenKind::Quoted && isUpperQuoted(n.tok.text())) {
            n.tok.setText(lower(n.tok.text()));
        }
    }
}

void rewriteSeq(Seq& s, Context& ctx) {
    for (Node& n : s)
        if (n.group()) rewriteSeq(n.kids(), ctx);
    rewriteLevel(s, ctx);
    if (startsQuery(s)) {
        if (ctx.subqueries) hoistSysdate(s);
        rewriteQuery(s, ctx.query);
    }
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
        if (!from && n.group()) return false;
        for (const char* kw :
             {"UNION", "INTERSECT", "MINUS", "EXCEPT", "GROUP", "HAVING", "CONNECT", "START", "MODEL"})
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
    if (!isKind(left, TokenKind::Number) || !isOp(s[where + 2], "=") || !isKind(right, TokenKind::Number))
        return false;
    if (where + 4 < s.size() && !isKeyword(s[where + 4], "ORDER")) return false;
    auto number = [](std::string_view text) {
        double v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    };
    return number(left.tok.text()) != number(right.tok.text());
}

// Aliases of the select list quoted without capitals ("a""b", "total"): Oracle reports such a
// column as written, where a name the server folded is reported in capitals.
void collectLowerQuoted(const Seq& s, std::vector<std::string>& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (isKeyword(n, "FROM")) break;
        if (n.group() || n.tok.kind != TokenKind::Quoted) continue;
        if ((i > 0 && isKind(s[i - 1], TokenKind::Dot)) ||
            (i + 1 < s.size() && isKind(s[i + 1], TokenKind::Dot)))
            continue;
        const std::string_view t = n.tok.text();
        std::string body;
        for (size_t k = 1; k + 1 < t.size(); ++k) {
            body += t[k];
            if (t[k] == '"') ++k; // "" is one quote
        }
        const bool upper = std::any_of(body.begin(), body.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        const bool lowerCase =
            std::any_of(body.begin(), body.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (!upper && lowerCase && std::find(out.begin(), out.end(), body) == out.end()) out.push_back(body);
    }
}

// A query, perhaps inside parentheses: (SELECT ...) UNION (SELECT ...) returns rows too.
bool returnsRows(const Seq& s) {
    return !s.empty() && (startsQuery(s) || (s.front().group() && returnsRows(s.front().kids())));
}

bool hasQuery(const Seq& s) {
    return std::any_of(s.begin(), s.end(), [](const Node& n) {
        return isKeyword(n, "SELECT") || isKeyword(n, "WITH") || (n.group() && hasQuery(n.kids()));
    });
}

// One ordinary statement (no trailing ';'); textSize: the length of its Oracle text.
PgStatement translateStatement(Seq s, const PackageCatalog& catalog, std::size_t textSize = 0) {
    if (s.empty()) throw TranslationError("comando vazio");
    PgStatement st;
    st.neverReturnsRows = neverReturnsRows(s);
    rejectUnsupported(s);
    numberBinds(s, st.params);
    st.valuesShapePlan = !st.params.empty() && !(isKeyword(s.front(), "INSERT") && !hasQuery(s));
    st.returnsRows = returnsRows(s);
    if (st.returnsRows) collectLowerQuoted(s, st.namesAsWritten);
    foldQuotedUpper(s);
    Context ctx{catalog, {}};
    rewriteSeq(s, ctx);
    if (isKeyword(s.front(), "INSERT")) {
        // INSERT ... SELECT: the query part is at the top level.
        for (size_t i = 1; i < s.size(); ++i) {
            if (isKeyword(s[i], "SELECT") || isKeyword(s[i], "WITH")) {
                Seq query = take(s, i, s.size());
                rewriteQuery(query, ctx.query);
                s.resize(i);
                append(s, std::move(query));
                break;
            }
        }
    }
    if (isKeyword(s.front(), "DELETE") && (s.size() < 2 || !isKeyword(s[1], "FROM")))
        s.insert(s.begin() + 1, makeWord("FROM"));
    rejectLeftovers(s);
    ctx.query.dropSpare();
    st.sql = emit(s, textSize + textSize / 8);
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
    const bool args = j + 1 < s.size() && s[j + 1].group();
    const size_t end = j + 1 + (args ? 1 : 0);
    if (!isWord(s[0]) || parts.size() > 3 || end != s.size())
        unsupported("PL/SQL no bloco além de chamadas de procedimento: " + upper(s[0].tok.text()));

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
    Seq call;
    call.push_back(makeWord("CALL", ""));
    call.push_back(makeWord(name));
    call.push_back(args ? std::move(s[j + 1]) : makeGroup({}));
    call.back().tok.setLead("");

    PgStatement st;
    rejectUnsupported(call);
    numberBinds(call, st.params);
    foldQuotedUpper(call);
    Context ctx{catalog, {}, false};
    rewriteSeq(call.back().kids(), ctx);
    rejectLeftovers(call);
    st.sql = emit(call);
    return st;
}

// The statements of an anonymous block; a block of NULL; statements only translates to none.
Translation translateBlock(Seq&& s, const PackageCatalog& catalog) {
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
    for (Seq& piece : splitAt(take(s, 1, endIdx), TokenKind::Semicolon)) {
        if (piece.empty()) continue;
        any = true;
        const Node& first = piece.front();
        const std::string w = isKind(first, TokenKind::Word) ? upper(first.tok.text()) : std::string();
        if (w == "NULL" && piece.size() == 1) continue;
        for (const Node& n : piece)
            if (isOp(n, ":=")) unsupported("atribuição PL/SQL (:=)");
        if (w == "SELECT" || w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "WITH") {
            t.statements.push_back(translateStatement(std::move(piece), catalog));
            continue;
        }
        static const char* const plsql[] = {
            "DECLARE", "BEGIN",    "IF",        "LOOP",     "FOR",    "WHILE", "CASE",  "EXCEPTION",
            "RETURN",  "RAISE",    "EXECUTE",   "GOTO",     "EXIT",   "OPEN",  "FETCH", "CLOSE",
            "COMMIT",  "ROLLBACK", "SAVEPOINT", "PRAGMA",   "MERGE",  "END",   "ELSE",  "ELSIF",
            "WHEN",    "LOCK",     "SET",       "CONTINUE", "FORALL", "PIPE"};
        for (const char* kw : plsql)
            if (w == kw) unsupported("PL/SQL no bloco além de chamadas de procedimento: " + w);
        t.statements.push_back(translateCall(std::move(piece), catalog));
    }
    if (!any) throw TranslationError("bloco BEGIN ... END vazio");
    return t;
}

// A statement of ours, without parameters.
PgStatement plainStatement(std::string sql) {
    PgStatement st;
    st.sql = std::move(sql);
    return st;
}

// SET ROLE name IDENTIFIED BY :password: the server checks the password (the application's
// function), so the password only ever travels as a bound parameter, and never reaches the
// server's log.
Translation translateSetRole(Seq&& s, const ServerConventions& conventions) {
    Seq rest = take(s, 2, s.size());
    if (!rest.empty() && isKind(rest.back(), TokenKind::Semicolon)) rest.pop_back();
    if (rest.empty() || !isWord(rest[0])) throw TranslationError("SET ROLE sem nome de papel");
    Translation t;
    if (rest.size() == 1) {
        Seq out;
        out.push_back(makeWord("SET", ""));
        out.push_back(makeWord("ROLE"));
        out.push_back(std::move(rest[0]));
        foldQuotedUpper(out);
        t.statements.push_back(plainStatement(emit(out)));
        return t;
    }
    if (rest.size() == 4 && isKeyword(rest[1], "IDENTIFIED") && isKeyword(rest[2], "BY")) {
        if (!isKind(rest[3], TokenKind::Bind))
            unsupported("SET ROLE ... IDENTIFIED BY com senha escrita no comando (use um parâmetro)");
        if (conventions.setRoleIdentified.empty() || conventions.hideBoundValues.empty() ||
            conventions.restoreBoundValues.empty())
            unsupported("SET ROLE ... IDENTIFIED BY sem a função do servidor que confere a senha");
        // With the server's statement log leaving out bound values around it (the password is one).
        PgStatement check;
        check.sql =
            "SELECT " + conventions.setRoleIdentified + "(" + stringLiteral(folded(rest[0])) + ", $1)";
        check.params.push_back(bindName(rest[3].tok));
        t.statements.push_back(plainStatement("SELECT " + conventions.hideBoundValues + "()"));
        t.statements.push_back(std::move(check));
        t.statements.push_back(plainStatement("SELECT " + conventions.restoreBoundValues + "()"));
        return t;
    }
    unsupported("SET ROLE nesta forma (só SET ROLE nome [IDENTIFIED BY :senha])");
}

} // namespace

Translation translateOracle(std::string_view oracleSql, const PackageCatalog& catalog) {
    Seq s = parse(oracleSql);
    if (s.empty()) throw TranslationError("comando vazio");
    if (isKeyword(s.front(), "DECLARE")) unsupported("bloco PL/SQL com DECLARE");
    if (isKeyword(s.front(), "BEGIN")) return translateBlock(std::move(s), catalog);
    if (isKeyword(s.front(), "SET") && s.size() > 1 && isKeyword(s[1], "ROLE"))
        return translateSetRole(std::move(s), catalog.conventions);

    if (isKind(s.back(), TokenKind::Semicolon)) s.pop_back();
    for (const Node& n : s)
        if (isKind(n, TokenKind::Semicolon)) throw TranslationError("mais de um comando no mesmo texto");
    Translation t;
    t.statements.push_back(translateStatement(std::move(s), catalog, oracleSql.size()));
    return t;
}

} // namespace dataaccess
