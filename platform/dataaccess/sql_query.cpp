#include "dataaccess/sql_query.h"

#include "dataaccess/oracle_translator.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <queue>
#include <set>

namespace dataaccess::sql {

void unsupported(const std::string& construct) {
    throw TranslationError("construção Oracle não suportada: " + construct);
}

Seq QueryContext::takeSpare(std::size_t capacity) {
    Seq s = std::move(m_spare);
    s.clear();
    s.reserve(capacity);
    return s;
}

void QueryContext::replace(Seq& s, Seq&& rebuilt) {
    std::swap(s, rebuilt);
    keepSpare(std::move(rebuilt));
}

void QueryContext::keepSpare(Seq&& unused) {
    unused.clear(); // the moved-from nodes go, their memory stays
    if (unused.capacity() > m_spare.capacity()) m_spare = std::move(unused);
}

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

bool isSetOperator(const Node& n) {
    return isKeyword(n, "UNION") || isKeyword(n, "INTERSECT") || isKeyword(n, "MINUS") ||
           isKeyword(n, "EXCEPT");
}

// First of the keywords in s[from, end), or end.
size_t findKeyword(const Seq& s, size_t from, size_t end, std::initializer_list<std::string_view> kws) {
    for (size_t i = from; i < end; ++i)
        for (auto kw : kws)
            if (isKeyword(s[i], kw)) return i;
    return end;
}

// Whether pred holds for a node of s[from, to) or of its groups, subqueries left out.
bool anyInExpression(const Seq& s, size_t from, size_t to,
                     const std::function<bool(const Seq&, size_t)>& pred) {
    struct Range {
        const Seq* seq;
        size_t from, to;
    };
    std::vector<Range> todo{{&s, from, std::min(to, s.size())}};
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        for (size_t i = r.from; i < r.to; ++i) {
            const Node& n = (*r.seq)[i];
            if (pred(*r.seq, i)) return true;
            if (n.group() && !startsQuery(n.kids())) todo.push_back({&n.kids(), 0, n.kids().size()});
        }
    }
    return false;
}

bool containsKind(const Seq& s, TokenKind kind, size_t from = 0, size_t to = npos) {
    return anyInExpression(s, from, to, [&](const Seq& l, size_t i) { return isKind(l[i], kind); });
}

bool containsKeyword(const Seq& s, std::string_view kw, size_t from = 0, size_t to = npos) {
    return anyInExpression(s, from, to, [&](const Seq& l, size_t i) { return isKeyword(l[i], kw); });
}

bool containsSubquery(const Seq& s) {
    return anyInExpression(s, 0, npos, [](const Seq& l, size_t i) { return isSubquery(l[i]); });
}

bool containsAggregate(const Seq& s, size_t from, size_t to) {
    static const KeywordSet aggregates = {"COUNT",  "SUM",      "AVG",    "MIN",       "MAX",       "LISTAGG",
                                          "STDDEV", "VARIANCE", "MEDIAN", "WM_CONCAT", "STRING_AGG"};
    return anyInExpression(s, from, to, [](const Seq& l, size_t i) {
        return l[i].tok.kind == TokenKind::Word && !l[i].group() && i + 1 < l.size() && l[i + 1].group() &&
               aggregates.contains(l[i].tok.text());
    });
}

void stripOuterJoin(Seq& s) {
    std::erase_if(s, [](const Node& n) { return isKind(n, TokenKind::OuterJoin); });
    for (Node& n : s)
        if (n.group()) stripOuterJoin(n.kids());
}

// Conjuncts of the condition s[from, to), as ranges: split at top-level AND, but not at the AND of
// BETWEEN or inside CASE ... END. A condition with a top-level OR is one conjunct: AND binds
// tighter than OR.
struct Conjuncts {
    std::vector<std::pair<size_t, size_t>> parts;
    std::vector<size_t> ands; // ands[i] preceded parts[i + 1]
};

Conjuncts splitConjuncts(const Seq& s, size_t from, size_t to) {
    Conjuncts c;
    int caseDepth = 0;
    for (size_t i = from; i < to; ++i) {
        if (isKeyword(s[i], "CASE")) ++caseDepth;
        if (isKeyword(s[i], "END") && caseDepth > 0) --caseDepth;
        if (caseDepth == 0 && isKeyword(s[i], "OR")) {
            c.parts.emplace_back(from, to);
            return c;
        }
    }
    caseDepth = 0;
    bool between = false;
    size_t start = from;
    for (size_t i = from; i < to; ++i) {
        const Node& n = s[i];
        if (isKeyword(n, "CASE")) ++caseDepth;
        if (isKeyword(n, "END") && caseDepth > 0) --caseDepth;
        if (caseDepth == 0 && isKeyword(n, "BETWEEN")) between = true;
        if (caseDepth == 0 && isKeyword(n, "AND")) {
            if (between) {
                between = false;
            } else {
                c.parts.emplace_back(start, i);
                c.ands.push_back(i);
                start = i + 1;
            }
        }
    }
    c.parts.emplace_back(start, to);
    return c;
}

struct ColumnRef {
    std::string qualifier; // normalised table name or alias
    bool outer = false;    // followed by (+)
};

// Qualified column references (alias.col, schema.table.col) at any depth.
void collectRefs(const Seq& s, std::vector<ColumnRef>& refs, bool& unqualifiedOuter) {
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (n.group()) {
            collectRefs(n.kids(), refs, unqualifiedOuter);
            continue;
        }
        if (isKind(n, TokenKind::OuterJoin)) {
            if (i < 2 || !isWord(s[i - 1]) || !isKind(s[i - 2], TokenKind::Dot)) unqualifiedOuter = true;
            continue;
        }
        if (!isWord(n) || (i > 0 && isKind(s[i - 1], TokenKind::Dot))) continue;
        std::vector<size_t> parts{i};
        size_t j = i;
        while (j + 2 < s.size() && isKind(s[j + 1], TokenKind::Dot) && isWord(s[j + 2])) {
            j += 2;
            parts.push_back(j);
        }
        if (parts.size() < 2) continue;
        ColumnRef ref;
        ref.qualifier = normalName(s[parts[parts.size() - 2]]);
        ref.outer = j + 1 < s.size() && isKind(s[j + 1], TokenKind::OuterJoin);
        refs.push_back(ref);
        i = j;
    }
}

bool isJoinWord(const Node& n) {
    static const KeywordSet words = {"JOIN",    "INNER", "LEFT",  "RIGHT", "FULL",  "CROSS",
                                     "NATURAL", "ON",    "USING", "OUTER", "PIVOT", "UNPIVOT"};
    return words.contains(n);
}

struct FromItem {
    Seq nodes;
    std::string name; // alias, or table name when there is no alias
    bool outer = false;
    std::vector<Seq> conditions;
    std::set<size_t> refs;
    size_t parent = npos;
};

std::string itemName(const Seq& item) {
    if (item.empty()) return {};
    const Node& last = item.back();
    if (isWord(last) && !isJoinWord(last)) return normalName(last); // alias, or the table's own name
    return {};
}

Seq joinConditions(std::vector<Seq>& conditions) {
    Seq out;
    for (size_t i = 0; i < conditions.size(); ++i) {
        if (i > 0) out.push_back(makeWord("AND"));
        Seq& c = conditions[i];
        if (!c.empty()) c.front().tok.setLead(" ");
        append(out, std::move(c));
    }
    return out;
}

void appendLeftJoin(Seq& out, FromItem& item) {
    out.push_back(makeWord("LEFT"));
    out.push_back(makeWord("JOIN"));
    Seq& nodes = item.nodes;
    if (!nodes.empty() && nodes.front().tok.lead().find("/*") == std::string_view::npos)
        nodes.front().tok.setLead(" ");
    append(out, std::move(nodes));
    out.push_back(makeWord("ON"));
    append(out, joinConditions(item.conditions));
}

// Rewrites the FROM list for the outer-joined items: each attached right after the item its conditions
// reference, or, when an item references several, a CROSS JOIN chain with the LEFT JOINs at its end.
// order receives the items in the order their columns come out.
Seq buildFrom(std::vector<FromItem>& items, std::vector<Node>& commas, std::vector<size_t>& order) {
    std::vector<size_t> inner;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].outer) inner.push_back(i);
    if (inner.empty()) unsupported("(+) circular: todas as tabelas do FROM têm junção externa");

    const bool crossForm = std::any_of(items.begin(), items.end(),
                                       [](const FromItem& it) { return it.outer && it.refs.size() >= 2; });

    Seq out;
    if (!crossForm) {
        std::vector<std::vector<size_t>> children(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].outer) continue;
            items[i].parent = items[i].refs.empty() ? inner.front() : *items[i].refs.begin();
            children[items[i].parent].push_back(i);
        }
        // Depth-first from the inner items: an item's LEFT JOINs follow it, each followed by its own.
        // What is not reached hangs in a cycle of outer items.
        std::vector<char> reached(items.size(), 0);
        bool first = true;
        for (size_t root : inner) {
            if (!first) {
                Node comma = root > 0 && root - 1 < commas.size() ? std::move(commas[root - 1])
                                                                  : makeToken(TokenKind::Comma, ",", "");
                out.push_back(std::move(comma));
            }
            first = false;
            order.push_back(root);
            reached[root] = 1;
            append(out, std::move(items[root].nodes));
            std::vector<std::pair<size_t, size_t>> stack{{root, 0}};
            while (!stack.empty()) {
                auto& [parent, next] = stack.back();
                if (next == children[parent].size()) {
                    stack.pop_back();
                    continue;
                }
                const size_t c = children[parent][next++];
                order.push_back(c);
                reached[c] = 1;
                appendLeftJoin(out, items[c]);
                stack.push_back({c, 0});
            }
        }
        if (std::find(reached.begin(), reached.end(), 0) != reached.end())
            unsupported("(+) circular entre tabelas");
        return out;
    }

    for (size_t k = 0; k < inner.size(); ++k) {
        if (k > 0) {
            out.push_back(makeWord("CROSS"));
            out.push_back(makeWord("JOIN"));
        }
        order.push_back(inner[k]);
        append(out, std::move(items[inner[k]].nodes));
    }
    // The outer items once everything they reference is joined, lowest position first.
    std::vector<size_t> waiting(items.size(), 0);
    std::vector<std::vector<size_t>> dependents(items.size());
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].outer) continue;
        for (size_t r : items[i].refs)
            if (items[r].outer) {
                ++waiting[i];
                dependents[r].push_back(i);
            }
        if (waiting[i] == 0) ready.push(i);
    }
    size_t placed = inner.size();
    while (!ready.empty()) {
        const size_t i = ready.top();
        ready.pop();
        order.push_back(i);
        appendLeftJoin(out, items[i]);
        ++placed;
        for (size_t d : dependents[i])
            if (--waiting[d] == 0) ready.push(d);
    }
    if (placed != items.size()) unsupported("(+) circular entre tabelas");
    return out;
}

// Whole number of a numeric literal rounded down (up when ceiling), when it fits a LIMIT.
std::optional<long long> wholePart(std::string_view text, bool ceiling) {
    std::string digits;
    long long exponent = 0;
    size_t i = 0;
    bool dot = false;
    for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            dot = true;
        } else {
            digits += text[i];
            if (dot) --exponent;
        }
    }
    if (i < text.size()) {
        long long e = 0;
        bool negative = false;
        ++i; // 'e' or 'E'
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size(); ++i) {
            e = e * 10 + (text[i] - '0');
            if (e > 1000000) return std::nullopt;
        }
        exponent += negative ? -e : e;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // value = digits * 10^exponent
    std::string whole = digits;
    bool fraction = false;
    if (exponent >= 0) {
        if (!whole.empty()) whole.append(static_cast<size_t>(std::min<long long>(exponent, 40)), '0');
    } else {
        const size_t cut =
            static_cast<size_t>(std::min<long long>(-exponent, static_cast<long long>(whole.size())));
        fraction = whole.find_first_not_of('0', whole.size() - cut) != std::string::npos;
        whole.erase(whole.size() - cut);
    }
    if (whole.size() > 18) return std::nullopt;
    long long v = whole.empty() ? 0 : std::stoll(whole);
    if (ceiling && fraction) ++v;
    return v;
}

// WHERE ROWNUM <= x / < x / = 1 (and the mirrored forms) as a LIMIT on the rows of the block.
std::optional<Seq> rownumLimit(const Seq& s, size_t from, size_t to) {
    if (to - from != 3) return std::nullopt;
    const Node* c = &s[from];
    if (c[1].group() || c[1].tok.kind != TokenKind::Op) return std::nullopt;
    const Node* value = nullptr;
    std::string op(c[1].tok.text());
    if (isKeyword(c[0], "ROWNUM")) {
        value = &c[2];
    } else if (isKeyword(c[2], "ROWNUM")) {
        value = &c[0];
        if (op == ">=")
            op = "<=";
        else if (op == ">")
            op = "<";
        else if (op != "=")
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const bool number = isKind(*value, TokenKind::Number);
    if (!number && !isKind(*value, TokenKind::Bind)) return std::nullopt;
    if (op != "<=" && op != "<" && op != "=") return std::nullopt;
    if (number) {
        // ROWNUM <= 2.5 lets 2 rows through, ROWNUM < 2.5 also 2; ROWNUM = n only when n is 1.
        std::optional<long long> n = wholePart(value->tok.text(), op == "<");
        if (!n)
            unsupported("ROWNUM comparado com número fora do intervalo: " + std::string(value->tok.text()));
        if (op == "=" && !(*n == 1 && wholePart(value->tok.text(), true) == 1)) return std::nullopt;
        const long long rows = op == "<" ? std::max(*n - 1, 0LL) : *n;
        return seqOf(makeWord(std::to_string(rows)));
    }
    if (op == "=") return std::nullopt;
    // A bound value: rounded as the comparison would, never negative; NULL lets no row through.
    Seq bound = seqOf(makeWord(op == "<=" ? "floor" : "ceil", ""),
                      makeGroup(seqOf(makeToken(TokenKind::Bind, value->tok.text(), ""))));
    if (op == "<") {
        bound.push_back(makeToken(TokenKind::Op, "-"));
        bound.push_back(makeToken(TokenKind::Number, "1"));
    }
    bound.push_back(makeToken(TokenKind::Comma, ",", ""));
    bound.push_back(makeToken(TokenKind::Number, "0"));
    return seqOf(makeWord("GREATEST"), makeGroup(std::move(bound)));
}

bool isRowidItem(const Seq& s, size_t from, size_t to) {
    auto isCtid = [](const Node& n) { return isKind(n, TokenKind::Word) && n.tok.text() == "ctid::text"; };
    if (to - from == 1) return isCtid(s[from]);
    return to - from == 3 && isWord(s[from]) && isKind(s[from + 1], TokenKind::Dot) && isCtid(s[from + 2]);
}

// Moves the FROM items s[from, to) to out as they are, with an alias for every derived table
// (PostgreSQL 15 wants one).
void moveFromList(Seq& s, size_t from, size_t to, Seq& out, QueryContext& ctx) {
    for (size_t k = from; k < to; ++k) {
        const bool derived =
            isSubquery(s[k]) && (k + 1 == to || isJoinWord(s[k + 1]) || isKind(s[k + 1], TokenKind::Comma));
        out.push_back(std::move(s[k]));
        if (derived) out.push_back(makeWord("sq_" + std::to_string(++ctx.derivedAliases)));
    }
}

// The FROM list with (+) conditions as ANSI joins. The outer conditions are taken from b.
void joinOuterItems(Seq& b, size_t fromIdx, size_t fromEnd, Conjuncts& where, std::vector<bool>& keep,
                    Seq& out, size_t selectListAt, bool star, QueryContext& ctx) {
    std::vector<FromItem> items(1);
    std::vector<Node> commas;
    for (size_t i = fromIdx + 1; i < fromEnd; ++i) {
        if (isKind(b[i], TokenKind::Comma)) {
            commas.push_back(std::move(b[i]));
            items.emplace_back();
        } else {
            items.back().nodes.push_back(std::move(b[i]));
        }
    }
    bool ansiJoins = false;
    std::map<std::string, size_t> byName;
    std::set<std::string> duplicated;
    for (size_t i = 0; i < items.size(); ++i) {
        Seq& nodes = items[i].nodes;
        Seq aliased;
        moveFromList(nodes, 0, nodes.size(), aliased, ctx);
        nodes = std::move(aliased);
        ansiJoins = ansiJoins || std::any_of(nodes.begin(), nodes.end(),
                                             [](const Node& n) { return isKeyword(n, "JOIN"); });
        items[i].name = itemName(nodes);
        if (!items[i].name.empty() && !byName.emplace(items[i].name, i).second)
            duplicated.insert(items[i].name);
    }

    // (+) conditions move into the ON clause of their outer item.
    for (size_t c = 0; c < where.parts.size(); ++c) {
        const auto [from, to] = where.parts[c];
        if (!containsKind(b, TokenKind::OuterJoin, from, to)) continue;
        Seq cond = take(b, from, to);
        if (ansiJoins) unsupported("(+) junto com JOIN ANSI no mesmo SELECT");
        if (containsKeyword(cond, "OR")) unsupported("(+) dentro de OR");
        if (containsSubquery(cond)) unsupported("(+) em condição com subconsulta");
        std::vector<ColumnRef> refs;
        bool unqualified = false;
        collectRefs(cond, refs, unqualified);
        if (unqualified) unsupported("(+) em coluna sem o alias da tabela");
        std::set<size_t> outerItems;
        for (const auto& r : refs) {
            if (!r.outer) continue;
            auto it = byName.find(r.qualifier);
            if (it == byName.end() || duplicated.count(r.qualifier))
                unsupported("(+) em coluna de tabela não identificada no FROM: " + r.qualifier);
            outerItems.insert(it->second);
        }
        if (outerItems.size() != 1) unsupported("(+) em mais de uma tabela na mesma condição");
        const size_t o = *outerItems.begin();
        for (const auto& r : refs) {
            auto it = byName.find(r.qualifier);
            if (it == byName.end() || duplicated.count(r.qualifier)) continue;
            if (it->second == o) {
                if (!r.outer) unsupported("(+) ausente em coluna de " + r.qualifier + " na mesma condição");
            } else {
                items[o].refs.insert(it->second);
            }
        }
        items[o].outer = true;
        stripOuterJoin(cond);
        items[o].conditions.push_back(std::move(cond));
        keep[c] = false;
    }

    // SELECT * lists the columns in FROM order; the joins may list the items otherwise.
    std::vector<Seq> names(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].nodes.empty() && isWord(items[i].nodes.back()))
            names[i].push_back(clone(items[i].nodes.back()));
    std::vector<size_t> order;
    append(out, buildFrom(items, commas, order));
    if (!star || std::is_sorted(order.begin(), order.end())) return;
    Seq columns;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty() || duplicated.count(items[i].name))
            unsupported("SELECT * com (+) sem nome para uma das tabelas do FROM");
        if (i > 0) columns.push_back(makeToken(TokenKind::Comma, ",", ""));
        names[i].front().tok.setLead(" ");
        append(columns, std::move(names[i]));
        columns.push_back(makeToken(TokenKind::Dot, ".", ""));
        columns.push_back(makeToken(TokenKind::Op, "*", ""));
    }
    columns.front().tok.setLead(out[selectListAt].tok.lead());
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(selectListAt));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(selectListAt),
               std::make_move_iterator(columns.begin()), std::make_move_iterator(columns.end()));
}

// The SELECT block b[begin, end), rewritten onto the end of out in one pass; nodes are moved, never
// copied. False, with nothing moved, when the block needs no rewrite.
// Where the clauses of one SELECT block begin and end, as positions in its tokens.
struct SelectBlock {
    size_t begin = 0, end = 0;
    size_t selStart = 0; // first token of the select list
    bool distinct = false;
    size_t fromIdx = 0, fromEnd = 0;
    size_t whereIdx = npos, whereEnd = 0;
};

SelectBlock clausesOf(Seq& b, size_t begin, size_t end) {
    SelectBlock k;
    k.begin = begin;
    k.end = end;
    k.selStart = begin + 1;
    if (end - begin > 1 && (isKeyword(b[begin + 1], "DISTINCT") || isKeyword(b[begin + 1], "UNIQUE"))) {
        if (isKeyword(b[begin + 1], "UNIQUE")) b[begin + 1].tok.setText("DISTINCT");
        k.distinct = true;
        k.selStart = begin + 2;
    } else if (end - begin > 1 && isKeyword(b[begin + 1], "ALL")) {
        k.selStart = begin + 2;
    }
    k.fromIdx = findKeyword(b, k.selStart, end, {"FROM"});
    if (findKeyword(b, k.selStart, end, {"INTO"}) < k.fromIdx) unsupported("SELECT ... INTO");
    k.fromEnd = k.fromIdx < end ? findKeyword(b, k.fromIdx + 1, end,
                                              {"WHERE", "GROUP", "HAVING", "ORDER", "CONNECT", "START", "FOR",
                                               "OFFSET", "FETCH", "MODEL"})
                                : end;
    k.whereIdx = k.fromEnd < end && isKeyword(b[k.fromEnd], "WHERE") ? k.fromEnd : npos;
    k.whereEnd =
        k.whereIdx != npos
            ? findKeyword(b, k.whereIdx + 1, end,
                          {"GROUP", "HAVING", "ORDER", "CONNECT", "START", "FOR", "OFFSET", "FETCH", "MODEL"})
            : k.fromEnd;
    return k;
}

// Most blocks need none of the rewrites (ROWID items, Oracle outer joins, derived tables in FROM,
// ROWNUM conditions); they stay where they are.
bool needsRewrite(const Seq& b, const SelectBlock& k, const Conjuncts& where, bool outer) {
    bool work = outer;
    size_t item = k.selStart;
    for (size_t i = k.selStart; i <= k.fromIdx && i <= k.end && !work; ++i) {
        if (i < k.fromIdx && i < k.end && !isKind(b[i], TokenKind::Comma)) continue;
        work = isRowidItem(b, item, i);
        item = i + 1;
    }
    for (size_t i = k.fromIdx + 1; i < k.fromEnd && !work; ++i)
        work = isSubquery(b[i]) &&
               (i + 1 == k.fromEnd || isJoinWord(b[i + 1]) || isKind(b[i + 1], TokenKind::Comma));
    for (const auto& [from, to] : where.parts)
        work = work || (to - from == 3 && (isKeyword(b[from], "ROWNUM") || isKeyword(b[from + 2], "ROWNUM")));
    return work;
}

// The select list moved to out; ROWID gets the name it has in Oracle.
void moveSelectList(Seq& b, const SelectBlock& k, Seq& out) {
    size_t itemStart = out.size();
    for (size_t i = k.selStart; i <= k.fromIdx && i <= k.end; ++i) {
        const bool last = i == k.fromIdx || i == k.end;
        if (!last && !isKind(b[i], TokenKind::Comma)) {
            out.push_back(std::move(b[i]));
            continue;
        }
        if (isRowidItem(out, itemStart, out.size())) out.push_back(makeWord("AS rowid"));
        if (last) break;
        out.push_back(std::move(b[i]));
        itemStart = out.size();
    }
}

// ROWNUM as LIMIT, where it is a conjunct of the block's own WHERE; that conjunct is dropped.
std::optional<Seq> takeRownumLimit(const Seq& b, const Conjuncts& where, std::vector<bool>& keep) {
    std::optional<Seq> limit;
    for (size_t c = 0; c < where.parts.size(); ++c) {
        if (!keep[c]) continue;
        if (auto l = rownumLimit(b, where.parts[c].first, where.parts[c].second)) {
            if (limit) unsupported("ROWNUM em mais de uma condição");
            limit = std::move(l);
            keep[c] = false;
        }
    }
    return limit;
}

// Oracle numbers the rows before grouping, ordering and analytic functions see them: a LIMIT
// means the same only without them.
void checkRownumLimit(const Seq& b, const SelectBlock& k, bool inSetOperation, bool aggregate,
                      bool analytic) {
    if (inSetOperation) unsupported("ROWNUM em SELECT com UNION/INTERSECT/MINUS");
    if (k.distinct) unsupported("ROWNUM com DISTINCT");
    if (findKeyword(b, k.whereEnd, k.end, {"GROUP", "HAVING", "ORDER"}) < k.end)
        unsupported("ROWNUM com GROUP BY, HAVING ou ORDER BY no mesmo SELECT");
    if (aggregate) unsupported("ROWNUM com função de agregação");
    if (analytic) unsupported("ROWNUM com função analítica (OVER)");
}

// The WHERE clause with the conjuncts that remain.
void moveKeptConjuncts(Seq& b, const SelectBlock& k, const Conjuncts& where, const std::vector<bool>& keep,
                       Seq& out) {
    bool anyKept = false;
    for (size_t c = 0; c < where.parts.size(); ++c) {
        if (!keep[c]) continue;
        if (!anyKept)
            out.push_back(std::move(b[k.whereIdx]));
        else
            out.push_back(c > 0 ? std::move(b[where.ands[c - 1]]) : makeWord("AND"));
        const auto [from, to] = where.parts[c];
        if (!anyKept && from < to && b[from].tok.lead().empty()) b[from].tok.setLead(" ");
        for (size_t i = from; i < to; ++i) out.push_back(std::move(b[i]));
        anyKept = true;
    }
}

// The clauses after WHERE, with the LIMIT before FOR UPDATE or at the end.
void moveTail(Seq& b, const SelectBlock& k, std::optional<Seq> limit, Seq& out) {
    const size_t forIdx = limit ? findKeyword(b, k.whereEnd, k.end, {"FOR"}) : k.end;
    for (size_t i = k.whereEnd; i < k.end; ++i) {
        if (i == forIdx) {
            out.push_back(makeWord("LIMIT"));
            append(out, std::move(*limit));
        }
        out.push_back(std::move(b[i]));
    }
    if (limit && forIdx == k.end) {
        out.push_back(makeWord("LIMIT"));
        append(out, std::move(*limit));
    }
}

// Names of the select-list items of a plain SELECT (no grouping, DISTINCT, set operation, limit or
// hierarchy: a query the server merges into the query around it) whose expression holds a
// subquery that reads a table (one without FROM costs no more than its expression); none when the
// query is not such a SELECT.
std::set<std::string> subqueryColumns(const Seq& q) {
    if (q.empty() || !isKeyword(q.front(), "SELECT")) return {};
    const size_t fromIdx = findKeyword(q, 1, q.size(), {"FROM"});
    static const KeywordSet unmerged = {"GROUP",  "HAVING", "DISTINCT", "UNIQUE",    "UNION",
                                        "MINUS",  "EXCEPT", "CONNECT",  "INTERSECT", "LIMIT",
                                        "OFFSET", "FETCH",  "FOR",      "MODEL"};
    if (fromIdx == q.size() ||
        std::any_of(q.begin(), q.end(), [](const Node& n) { return unmerged.contains(n); }) ||
        containsKeyword(q, "ROWNUM") || containsAggregate(q, 1, fromIdx) ||
        containsKeyword(q, "OVER", 1, fromIdx))
        return {};
    std::set<std::string> names;
    size_t item = 1;
    for (size_t i = 1; i <= fromIdx; ++i) {
        if (i < fromIdx && !isKind(q[i], TokenKind::Comma)) continue;
        // An alias: a name after a group, a literal, AS or the END of a CASE.
        if (i - item >= 2 && isWord(q[i - 1]) && !isKeyword(q[i - 1], "END")) {
            const Node& before = q[i - 2];
            const bool alias = before.group() || isKeyword(before, "AS") || isKeyword(before, "END") ||
                               isKind(before, TokenKind::Number) || isKind(before, TokenKind::String);
            if (alias && anyInExpression(q, item, i - 1, [](const Seq& l, size_t j) {
                    if (!isSubquery(l[j])) return false;
                    const Seq& sub = l[j].kids();
                    return findKeyword(sub, 0, sub.size(), {"FROM"}) < sub.size();
                }))
                names.insert(normalName(q[i - 1]));
        }
        item = i + 1;
    }
    return names;
}

// Adds to counts how many times s[from, to) names one of the columns (qualified by alias, or
// unqualified), at any depth; a * counts once for each.
void countColumnRefs(const Seq& s, size_t from, size_t to, const std::set<std::string>& columns,
                     const std::string& alias, std::map<std::string, int>& counts) {
    struct Range {
        const Seq* seq;
        size_t from, to;
    };
    std::vector<Range> todo{{&s, from, to}};
    while (!todo.empty()) {
        const auto [l, first, last] = todo.back();
        todo.pop_back();
        for (size_t i = first; i < last; ++i) {
            const Node& n = (*l)[i];
            if (n.group()) {
                todo.push_back({&n.kids(), 0, n.kids().size()});
                continue;
            }
            const bool afterDot = i > 0 && isKind((*l)[i - 1], TokenKind::Dot);
            const bool beforeDot = i + 1 < l->size() && isKind((*l)[i + 1], TokenKind::Dot);
            const bool qualified = afterDot && i >= 2 && isWord((*l)[i - 2]) &&
                                   normalName((*l)[i - 2]) == alias &&
                                   !(i >= 3 && isKind((*l)[i - 3], TokenKind::Dot));
            const bool bareStar = !afterDot && i > 0 && isKeyword((*l)[i - 1], "SELECT");
            if (isOp(n, "*") && (qualified || bareStar)) {
                for (const std::string& c : columns) ++counts[c];
                continue;
            }
            if (!isWord(n) || beforeDot || (afterDot && !qualified)) continue;
            if (const std::string name = normalName(n); columns.count(name)) ++counts[name];
        }
    }
}

// A derived table that is the whole FROM of its block is merged into the block by the server, which
// then copies a column's expression into every reference to it: a subquery there runs once per
// reference and row. OFFSET 0 keeps such a table apart (each subquery once per row) where a column
// holding a subquery is referenced more than once, and only where nothing is lost by it: no other
// FROM item to join with, and no WHERE condition without such a column (that condition could have
// used an index of a table inside).
void fenceRepeatedSubqueries(Seq& b, const SelectBlock& k, const Conjuncts& where) {
    const size_t items = k.fromEnd - (k.fromIdx + 1);
    if (items == 0 || items > 2) return;
    Node& derived = b[k.fromIdx + 1];
    if (!isSubquery(derived)) return;
    if (items == 2 && (!isWord(b[k.fromIdx + 2]) || isJoinWord(b[k.fromIdx + 2]))) return;
    const std::set<std::string> columns = subqueryColumns(derived.kids());
    if (columns.empty()) return;
    const std::string alias = items == 2 ? normalName(b[k.fromIdx + 2]) : std::string();

    for (const auto& [from, to] : where.parts) {
        std::map<std::string, int> counts;
        countColumnRefs(b, from, to, columns, alias, counts);
        if (counts.empty()) return;
    }
    std::map<std::string, int> counts;
    countColumnRefs(b, k.begin, k.fromIdx + 1, columns, alias, counts);
    countColumnRefs(b, k.fromEnd, k.end, columns, alias, counts);
    if (std::none_of(counts.begin(), counts.end(), [](const auto& c) { return c.second > 1; })) return;
    derived.kids().push_back(makeWord("OFFSET"));
    derived.kids().push_back(makeToken(TokenKind::Number, "0"));
}

bool processSelect(Seq& b, size_t begin, size_t end, Seq& out, bool inSetOperation, QueryContext& ctx) {
    const SelectBlock k = clausesOf(b, begin, end);
    Conjuncts where;
    if (k.whereIdx != npos) where = splitConjuncts(b, k.whereIdx + 1, k.whereEnd);
    const bool outer =
        k.whereIdx != npos && containsKind(b, TokenKind::OuterJoin, k.whereIdx + 1, k.whereEnd);
    if (!outer && k.fromIdx < end) fenceRepeatedSubqueries(b, k, where);
    if (!needsRewrite(b, k, where, outer)) return false;

    if (out.empty()) out.reserve((end - begin) + (end - begin) / 8 + 8);
    for (size_t i = begin; i < k.selStart; ++i) out.push_back(std::move(b[i]));
    const size_t selectListAt = out.size();
    moveSelectList(b, k, out);
    if (k.fromIdx >= end) return true;
    const bool star = out.size() - selectListAt == 1 && isOp(out[selectListAt], "*");
    const bool aggregate = containsAggregate(out, selectListAt, out.size());
    const bool analytic = containsKeyword(out, "OVER", selectListAt, out.size());

    std::vector<bool> keep(where.parts.size(), true);
    out.push_back(std::move(b[k.fromIdx]));
    if (outer)
        joinOuterItems(b, k.fromIdx, k.fromEnd, where, keep, out, selectListAt, star, ctx);
    else
        moveFromList(b, k.fromIdx + 1, k.fromEnd, out, ctx);

    std::optional<Seq> limit = takeRownumLimit(b, where, keep);
    if (limit) checkRownumLimit(b, k, inSetOperation, aggregate, analytic);
    moveKeptConjuncts(b, k, where, keep, out);
    moveTail(b, k, std::move(limit), out);
    return true;
}

} // namespace

void rewriteQuery(Seq& s, QueryContext& ctx) {
    const size_t first = findKeyword(s, 0, s.size(), {"SELECT"});
    if (first >= s.size()) return;
    const bool setOperation =
        std::any_of(s.begin() + static_cast<std::ptrdiff_t>(first), s.end(), isSetOperator);
    if (first == 0 && !setOperation) {
        Seq out = ctx.takeSpare(0);
        if (processSelect(s, 0, s.size(), out, false, ctx))
            ctx.replace(s, std::move(out));
        else
            ctx.keepSpare(std::move(out));
        return;
    }
    // The joins of (+) add a few words per block.
    Seq out = ctx.takeSpare(s.size() + s.size() / 8 + 8);
    auto moveRange = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) out.push_back(std::move(s[i]));
    };
    moveRange(0, first);
    for (size_t i = first; i < s.size();) {
        size_t j = i;
        while (j < s.size() && !isSetOperator(s[j])) ++j;
        if (!(i < j && isKeyword(s[i], "SELECT") && processSelect(s, i, j, out, setOperation, ctx)))
            moveRange(i, j);
        if (j < s.size()) {
            if (isKeyword(s[j], "MINUS")) s[j].tok.setText("EXCEPT");
            out.push_back(std::move(s[j++]));
            while (j < s.size() && (isKeyword(s[j], "ALL") || isKeyword(s[j], "DISTINCT")))
                out.push_back(std::move(s[j++]));
        }
        i = j;
    }
    ctx.replace(s, std::move(out));
}

} // namespace dataaccess::sql
