#include "dataaccess/sql_query.h"

#include "dataaccess/oracle_translator.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

namespace dataaccess::sql {

void unsupported(const std::string& construct) {
    throw TranslationError("construção Oracle não suportada: " + construct);
}

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

bool isSetOperator(const Node& n) {
    return isKeyword(n, "UNION") || isKeyword(n, "INTERSECT") || isKeyword(n, "MINUS") || isKeyword(n, "EXCEPT");
}

size_t findKeyword(const Seq& s, size_t from, std::initializer_list<std::string_view> kws) {
    for (size_t i = from; i < s.size(); ++i)
        for (auto kw : kws)
            if (isKeyword(s[i], kw)) return i;
    return s.size();
}

Seq slice(const Seq& s, size_t from, size_t to) {
    from = std::min(from, s.size());
    to = std::min(to, s.size());
    return from < to ? Seq(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to))
                     : Seq{};
}

bool containsKind(const Seq& s, TokenKind kind, bool intoSubqueries) {
    for (const Node& n : s) {
        if (isKind(n, kind)) return true;
        if (n.group && (intoSubqueries || !startsQuery(n.kids)) && containsKind(n.kids, kind, intoSubqueries))
            return true;
    }
    return false;
}

bool containsKeyword(const Seq& s, std::string_view kw) {
    for (const Node& n : s) {
        if (isKeyword(n, kw)) return true;
        if (n.group && !startsQuery(n.kids) && containsKeyword(n.kids, kw)) return true;
    }
    return false;
}

bool containsSubquery(const Seq& s) {
    for (const Node& n : s) {
        if (isSubquery(n)) return true;
        if (n.group && containsSubquery(n.kids)) return true;
    }
    return false;
}

bool containsAggregate(const Seq& s) {
    static const std::set<std::string> aggregates = {"COUNT",  "SUM",      "AVG",    "MIN",
                                                     "MAX",    "LISTAGG",  "STDDEV", "VARIANCE",
                                                     "MEDIAN", "WM_CONCAT"};
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (!n.group && n.tok.kind == TokenKind::Word && aggregates.count(upper(n.tok.text)) && i + 1 < s.size() &&
            s[i + 1].group)
            return true;
        if (n.group && !startsQuery(n.kids) && containsAggregate(n.kids)) return true;
    }
    return false;
}

Seq stripOuterJoin(const Seq& s) {
    Seq out;
    for (const Node& n : s) {
        if (isKind(n, TokenKind::OuterJoin)) continue;
        Node copy = n;
        if (copy.group) copy.kids = stripOuterJoin(copy.kids);
        out.push_back(std::move(copy));
    }
    return out;
}

// Conjuncts of a condition: split at top-level AND, but not at the AND of BETWEEN or inside CASE ... END.
struct Conjuncts {
    std::vector<Seq> parts;
    std::vector<Node> ands; // ands[i] preceded parts[i + 1]
};

Conjuncts splitConjuncts(const Seq& s) {
    Conjuncts c;
    c.parts.emplace_back();
    int caseDepth = 0;
    bool between = false;
    for (const Node& n : s) {
        if (isKeyword(n, "CASE")) ++caseDepth;
        if (isKeyword(n, "END") && caseDepth > 0) --caseDepth;
        if (caseDepth == 0 && isKeyword(n, "BETWEEN")) between = true;
        if (caseDepth == 0 && isKeyword(n, "AND")) {
            if (between) {
                between = false;
            } else {
                c.ands.push_back(n);
                c.parts.emplace_back();
                continue;
            }
        }
        c.parts.back().push_back(n);
    }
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
        if (n.group) {
            collectRefs(n.kids, refs, unqualifiedOuter);
            continue;
        }
        if (isKind(n, TokenKind::OuterJoin)) {
            if (i == 0 || !isWord(s[i - 1]) || i < 2 || !isKind(s[i - 2], TokenKind::Dot)) unqualifiedOuter = true;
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
    static const std::set<std::string> words = {"JOIN",  "INNER", "LEFT",  "RIGHT",   "FULL",  "CROSS",
                                                "NATURAL", "ON",  "USING", "OUTER",   "PIVOT", "UNPIVOT"};
    return !n.group && n.tok.kind == TokenKind::Word && words.count(upper(n.tok.text)) > 0;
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
    if (isWord(last) && !isJoinWord(last)) {
        if (item.size() >= 2 && !isKind(item[item.size() - 2], TokenKind::Dot)) return normalName(last); // alias
        if (item.size() == 1 || isKind(item[item.size() - 2], TokenKind::Dot)) return normalName(last);   // table
    }
    return {};
}

Seq joinConditions(const std::vector<Seq>& conditions) {
    Seq out;
    for (size_t i = 0; i < conditions.size(); ++i) {
        if (i > 0) out.push_back(makeWord("AND"));
        Seq c = conditions[i];
        if (!c.empty()) c.front().tok.lead = " ";
        append(out, c);
    }
    return out;
}

void appendLeftJoin(Seq& out, const FromItem& item) {
    out.push_back(makeWord("LEFT"));
    out.push_back(makeWord("JOIN"));
    Seq nodes = item.nodes;
    if (!nodes.empty() && nodes.front().tok.lead.find("/*") == std::string::npos) nodes.front().tok.lead = " ";
    append(out, nodes);
    out.push_back(makeWord("ON"));
    append(out, joinConditions(item.conditions));
}

// Rewrites the FROM list for the outer-joined items: each attached right after the item its conditions
// reference, or, when an item references several, a CROSS JOIN chain with the LEFT JOINs at its end.
Seq buildFrom(std::vector<FromItem>& items, const std::vector<Node>& commas) {
    std::vector<size_t> inner;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].outer) inner.push_back(i);
    if (inner.empty()) unsupported("(+) circular: todas as tabelas do FROM têm junção externa");

    bool crossForm = false;
    for (auto& it : items) {
        if (!it.outer) continue;
        if (it.refs.size() >= 2) crossForm = true;
    }

    Seq out;
    if (!crossForm) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].outer) continue;
            items[i].parent = items[i].refs.empty() ? inner.front() : *items[i].refs.begin();
        }
        for (size_t i = 0; i < items.size(); ++i) {
            size_t p = i;
            for (size_t steps = 0; items[p].outer; ++steps) {
                if (steps > items.size()) unsupported("(+) circular entre tabelas");
                p = items[p].parent;
            }
        }
        // Depth-first: an item's LEFT JOINs follow it, each followed by its own.
        auto emitChildren = [&](auto&& self, size_t parent) -> void {
            for (size_t c = 0; c < items.size(); ++c) {
                if (!items[c].outer || items[c].parent != parent) continue;
                appendLeftJoin(out, items[c]);
                self(self, c);
            }
        };
        bool first = true;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].outer) continue;
            if (!first) {
                Node comma = i > 0 && i - 1 < commas.size() ? commas[i - 1] : makeToken(TokenKind::Comma, ",", "");
                out.push_back(comma);
            }
            first = false;
            append(out, items[i].nodes);
            emitChildren(emitChildren, i);
        }
        return out;
    }

    std::set<size_t> done;
    for (size_t k = 0; k < inner.size(); ++k) {
        if (k > 0) {
            out.push_back(makeWord("CROSS"));
            out.push_back(makeWord("JOIN"));
        }
        append(out, items[inner[k]].nodes);
        done.insert(inner[k]);
    }
    for (;;) {
        bool progress = false, pending = false;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].outer || done.count(i)) continue;
            pending = true;
            if (!std::includes(done.begin(), done.end(), items[i].refs.begin(), items[i].refs.end())) continue;
            appendLeftJoin(out, items[i]);
            done.insert(i);
            progress = true;
        }
        if (!pending) break;
        if (!progress) unsupported("(+) circular entre tabelas");
    }
    return out;
}

struct Limit {
    std::string text;
};

// WHERE ROWNUM <= n / < n / = 1 (and the mirrored forms) as a LIMIT.
std::optional<Limit> rownumLimit(const Seq& c) {
    if (c.size() != 3) return std::nullopt;
    const Node *rownum = nullptr, *value = nullptr;
    std::string op;
    if (isKeyword(c[0], "ROWNUM") && !c[1].group && c[1].tok.kind == TokenKind::Op) {
        rownum = &c[0];
        value = &c[2];
        op = c[1].tok.text;
    } else if (isKeyword(c[2], "ROWNUM") && !c[1].group && c[1].tok.kind == TokenKind::Op) {
        rownum = &c[2];
        value = &c[0];
        op = c[1].tok.text;
        if (op == ">=")
            op = "<=";
        else if (op == ">")
            op = "<";
        else if (op != "=")
            return std::nullopt;
    }
    if (!rownum) return std::nullopt;
    const bool number = isKind(*value, TokenKind::Number) &&
                        value->tok.text.find_first_not_of("0123456789") == std::string::npos;
    const bool bind = isKind(*value, TokenKind::Bind);
    if (!number && !bind) return std::nullopt;
    if (op == "<=") return Limit{value->tok.text};
    if (op == "<") {
        if (number) {
            long long v = std::stoll(value->tok.text);
            return Limit{std::to_string(v > 0 ? v - 1 : 0)};
        }
        return Limit{"(" + value->tok.text + " - 1)"};
    }
    if (op == "=" && number && value->tok.text == "1") return Limit{"1"};
    return std::nullopt;
}

bool isRowidItem(const Seq& item) {
    auto isCtid = [](const Node& n) { return isKind(n, TokenKind::Word) && n.tok.text == "ctid::text"; };
    if (item.size() == 1) return isCtid(item[0]);
    return item.size() == 3 && isWord(item[0]) && isKind(item[1], TokenKind::Dot) && isCtid(item[2]);
}

void processSelect(Seq& b, bool inSetOperation, QueryContext& ctx) {
    size_t selStart = 1;
    bool distinct = false;
    if (b.size() > 1 && (isKeyword(b[1], "DISTINCT") || isKeyword(b[1], "UNIQUE"))) {
        if (isKeyword(b[1], "UNIQUE")) b[1].tok.text = "DISTINCT";
        distinct = true;
        selStart = 2;
    } else if (b.size() > 1 && isKeyword(b[1], "ALL")) {
        selStart = 2;
    }
    const size_t fromIdx = findKeyword(b, selStart, {"FROM"});
    if (findKeyword(b, selStart, {"INTO"}) < fromIdx) unsupported("SELECT ... INTO");
    const size_t fromEnd = fromIdx < b.size() ? findKeyword(b, fromIdx + 1,
                                                            {"WHERE", "GROUP", "HAVING", "ORDER", "CONNECT", "START",
                                                             "FOR", "OFFSET", "FETCH", "MODEL"})
                                              : b.size();
    const size_t whereIdx = fromEnd < b.size() && isKeyword(b[fromEnd], "WHERE") ? fromEnd : npos;
    const size_t whereEnd = whereIdx != npos ? findKeyword(b, whereIdx + 1,
                                                           {"GROUP", "HAVING", "ORDER", "CONNECT", "START", "FOR",
                                                            "OFFSET", "FETCH", "MODEL"})
                                             : fromEnd;

    Seq head = slice(b, 0, selStart);
    Seq selectList = slice(b, selStart, fromIdx);
    Seq tail = slice(b, whereEnd, b.size());

    // ROWID in the select list gets the name it has in Oracle.
    {
        Seq rebuilt;
        Seq item;
        auto flush = [&] {
            append(rebuilt, item);
            if (isRowidItem(item)) rebuilt.push_back(makeWord("AS rowid"));
            item.clear();
        };
        for (const Node& n : selectList) {
            if (isKind(n, TokenKind::Comma)) {
                flush();
                rebuilt.push_back(n);
            } else {
                item.push_back(n);
            }
        }
        flush();
        selectList = std::move(rebuilt);
    }

    Seq out = head;
    append(out, selectList);
    if (fromIdx >= b.size()) {
        b = std::move(out);
        return;
    }

    // FROM items, with the separating commas kept for their layout.
    std::vector<FromItem> items(1);
    std::vector<Node> commas;
    for (const Node& n : slice(b, fromIdx + 1, fromEnd)) {
        if (isKind(n, TokenKind::Comma)) {
            commas.push_back(n);
            items.emplace_back();
        } else {
            items.back().nodes.push_back(n);
        }
    }
    bool ansiJoins = false;
    std::map<std::string, size_t> byName;
    std::set<std::string> duplicated;
    for (size_t i = 0; i < items.size(); ++i) {
        Seq& nodes = items[i].nodes;
        for (size_t k = 0; k < nodes.size(); ++k) {
            if (isKeyword(nodes[k], "JOIN")) ansiJoins = true;
            // PostgreSQL 15 wants an alias on every derived table.
            if (isSubquery(nodes[k]) && (k + 1 == nodes.size() || isJoinWord(nodes[k + 1]))) {
                nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(k + 1),
                             makeWord("sq_" + std::to_string(++ctx.derivedAliases)));
            }
        }
        items[i].name = itemName(nodes);
        if (!items[i].name.empty() && !byName.emplace(items[i].name, i).second) duplicated.insert(items[i].name);
    }

    Conjuncts where;
    if (whereIdx != npos) where = splitConjuncts(slice(b, whereIdx + 1, whereEnd));

    // (+) conditions move into the ON clause of their outer item.
    std::vector<bool> keep(where.parts.size(), true);
    bool anyOuter = false;
    for (size_t c = 0; c < where.parts.size(); ++c) {
        const Seq& cond = where.parts[c];
        if (!containsKind(cond, TokenKind::OuterJoin, false)) continue;
        anyOuter = true;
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
        items[o].conditions.push_back(stripOuterJoin(cond));
        keep[c] = false;
    }

    if (anyOuter) {
        append(out, {b[fromIdx]});
        append(out, buildFrom(items, commas));
    } else {
        out.push_back(b[fromIdx]);
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out.push_back(commas[i - 1]);
            append(out, items[i].nodes);
        }
    }

    // ROWNUM as LIMIT.
    std::optional<Limit> limit;
    for (size_t c = 0; c < where.parts.size(); ++c) {
        if (!keep[c]) continue;
        if (auto l = rownumLimit(where.parts[c])) {
            if (limit) unsupported("ROWNUM em mais de uma condição");
            limit = l;
            keep[c] = false;
        }
    }
    if (limit) {
        if (inSetOperation) unsupported("ROWNUM em SELECT com UNION/INTERSECT/MINUS");
        if (distinct) unsupported("ROWNUM com DISTINCT");
        if (findKeyword(tail, 0, {"GROUP", "HAVING", "ORDER"}) < tail.size())
            unsupported("ROWNUM com GROUP BY, HAVING ou ORDER BY no mesmo SELECT");
        if (containsAggregate(selectList)) unsupported("ROWNUM com função de agregação");
    }

    Seq kept;
    for (size_t c = 0; c < where.parts.size(); ++c) {
        if (!keep[c]) continue;
        if (!kept.empty()) kept.push_back(c > 0 ? where.ands[c - 1] : makeWord("AND"));
        Seq part = where.parts[c];
        if (kept.empty() && !part.empty() && part.front().tok.lead.empty()) part.front().tok.lead = " ";
        append(kept, part);
    }
    if (!kept.empty()) {
        out.push_back(b[whereIdx]);
        append(out, kept);
    }

    if (limit) {
        const size_t forIdx = findKeyword(tail, 0, {"FOR"});
        Seq limitNodes{makeWord("LIMIT"), makeWord(limit->text)};
        tail.insert(tail.begin() + static_cast<std::ptrdiff_t>(forIdx), limitNodes.begin(), limitNodes.end());
    }
    append(out, tail);
    b = std::move(out);
}

} // namespace

void rewriteQuery(Seq& s, QueryContext& ctx) {
    const size_t first = findKeyword(s, 0, {"SELECT"});
    if (first >= s.size()) return;
    Seq out = slice(s, 0, first);
    std::vector<Seq> branches(1);
    std::vector<Seq> separators;
    for (size_t i = first; i < s.size(); ++i) {
        Node n = s[i];
        if (isSetOperator(n)) {
            if (isKeyword(n, "MINUS")) n.tok.text = "EXCEPT";
            Seq sep{n};
            while (i + 1 < s.size() && (isKeyword(s[i + 1], "ALL") || isKeyword(s[i + 1], "DISTINCT")))
                sep.push_back(s[++i]);
            separators.push_back(sep);
            branches.emplace_back();
        } else {
            branches.back().push_back(n);
        }
    }
    const bool setOperation = branches.size() > 1;
    for (size_t k = 0; k < branches.size(); ++k) {
        if (k > 0) append(out, separators[k - 1]);
        if (!branches[k].empty() && isKeyword(branches[k].front(), "SELECT"))
            processSelect(branches[k], setOperation, ctx);
        append(out, branches[k]);
    }
    s = std::move(out);
}

} // namespace dataaccess::sql
