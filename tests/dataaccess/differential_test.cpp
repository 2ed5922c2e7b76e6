// Random expressions of the module's Oracle dialect over numbers, texts, dates and NULLs, each worked out
// twice: through the translator on the real server, and by a small evaluator of Oracle's rules
// written here. Every expression must agree. Runs with a fixed seed and with a new one, both
// printed; TELOK_DIFF_SEED=N repeats a run.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dataaccess/query.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"

using namespace dataaccess;

namespace {

// A value as Oracle has it: a number, a text (never empty) or NULL.
struct V {
    // The order of kind, num and text matters: the factories below fill them by position, as in
    // {Num, n, {}}. A default V is NULL, which is what the generator relies on when it leaves a
    // result untouched.
    enum Kind {
        Null,
        Num,
        Text,
        Date
    } kind = Null; // a date: days since 1970-01-01, the time as the fraction
    // Serves both Num and Date. The leaf numbers are binary fractions (2.5, -1.25) and the
    // divisors powers of two, so results can be held exactly instead of being rounded at each
    // step.
    long double num = 0;
    std::string text;
    static V null() { return {}; }
    static V number(long double n) { return {Num, n, {}}; }
    // Oracle has no empty text: it is NULL.
    static V string(std::string t) { return t.empty() ? V{} : V{Text, 0, std::move(t)}; }
    static V date(long double days) { return {Date, days, {}}; }
};

// The SQL text and the value Oracle would give it, built side by side. The text must stand as an
// operand anywhere, so infix operations carry their own parentheses.
struct Expr {
    std::string sql;
    V value;
};

// Three mutually recursive builders draw an operation, build its operands one level shallower,
// then join their SQL and work out the value from theirs. Every choice comes from one random
// stream, so adding a case or reordering draws changes all that follows for a given seed. Operands
// are drawn in separate declarations because the evaluation order of function arguments is not
// fixed in C++.
class Generator {
  public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    // Yields a Num or NULL. The depth falls by one at each level and a leaf is forced at 0, which
    // ends the recursion; above that, one draw in four stops early.
    Expr number(int depth) {
        if (depth <= 0 || pick(4) == 0) return numberLeaf();
        switch (pick(15)) {
        // Arithmetic holds two of the fifteen numbers, so it comes up twice as often as any other
        // case.
        case 0:
        case 1: {
            const char* ops[] = {"+", "-", "*"};
            const int op = pick(3);
            Expr a = number(depth - 1), b = number(depth - 1);
            // Stays NULL unless both operands are numbers: 7 + NULL is NULL.
            V v;
            if (a.value.kind == V::Num && b.value.kind == V::Num)
                v = V::number(op == 0   ? a.value.num + b.value.num
                              : op == 1 ? a.value.num - b.value.num
                                        : a.value.num * b.value.num);
            // The blanks around the operator are needed: 1 minus the literal -3 must read "1 -
            // -3", since "--" would start an SQL comment.
            return {"(" + a.sql + " " + ops[op] + " " + b.sql + ")", v};
        }
        case 2: { // the divisors keep every value a binary fraction
            const char* divisors[] = {"2", "4", "-8", "0.5", "16"};
            // Must stay in step with the divisors above, index by index. With d = 2, 7 / -8 is
            // expected to be -0.875.
            const long double values[] = {2, 4, -8, 0.5L, 16};
            const int d = pick(5);
            Expr a = number(depth - 1);
            return {"(" + a.sql + " / " + divisors[d] + ")",
                    a.value.kind == V::Num ? V::number(a.value.num / values[d]) : V::null()};
        }
        case 3: {
            Expr a = number(depth - 1), b = number(depth - 1);
            return {"NVL(" + a.sql + ", " + b.sql + ")", a.value.kind != V::Null ? a.value : b.value};
        }
        // The tested operand may be a text, which brings in the empty one: NVL2('', 1, 2) is 2,
        // because '' is NULL.
        case 4: {
            Expr c = pick(2) ? text(depth - 1) : number(depth - 1);
            Expr a = number(depth - 1), b = number(depth - 1);
            return {"NVL2(" + c.sql + ", " + a.sql + ", " + b.sql + ")",
                    c.value.kind != V::Null ? a.value : b.value};
        }
        // Unlike the = operator, DECODE lets NULL match NULL, so DECODE(NULOS.N, NULOS.N, 1, 2) is
        // 1.
        case 5: {
            Expr e = number(depth - 1), s = number(depth - 1), r = number(depth - 1), d = number(depth - 1);
            return {"DECODE(" + e.sql + ", " + s.sql + ", " + r.sql + ", " + d.sql + ")",
                    same(e.value, s.value) ? r.value : d.value};
        }
        case 6: {
            Expr a = number(depth - 1), b = number(depth - 1), t = number(depth - 1), f = number(depth - 1);
            // A comparison with NULL is unknown, not true, so a NULL on either side takes the ELSE
            // branch.
            const bool holds = a.value.kind == V::Num && b.value.kind == V::Num && a.value.num > b.value.num;
            return {"CASE WHEN " + a.sql + " > " + b.sql + " THEN " + t.sql + " ELSE " + f.sql + " END",
                    holds ? t.value : f.value};
        }
        // One NULL operand makes the result NULL in Oracle, while PostgreSQL's own GREATEST and
        // LEAST skip NULLs: GREATEST(7, NULOS.N) must be NULL here, not 7.
        case 7: {
            const bool greatest = pick(2);
            Expr a = number(depth - 1), b = number(depth - 1);
            V v;
            if (a.value.kind == V::Num && b.value.kind == V::Num)
                v = V::number(greatest ? std::max(a.value.num, b.value.num)
                                       : std::min(a.value.num, b.value.num));
            return {std::string(greatest ? "GREATEST(" : "LEAST(") + a.sql + ", " + b.sql + ")", v};
        }
        case 8: {
            Expr a = number(depth - 1);
            return {"ABS(" + a.sql + ")",
                    a.value.kind == V::Num ? V::number(std::fabs(a.value.num)) : V::null()};
        }
        // std::round has the same rule: 2.5 gives 3 and -2.5 gives -3. A round-to-even function
        // would give 2 and -2.
        case 9: { // halves away from zero
            Expr a = number(depth - 1);
            return {"ROUND(" + a.sql + ")",
                    a.value.kind == V::Num ? V::number(std::round(a.value.num)) : V::null()};
        }
        // Cuts toward zero, so -1.25 gives -1, where a floor would give -2.
        case 10: {
            Expr a = number(depth - 1);
            return {"TRUNC(" + a.sql + ")",
                    a.value.kind == V::Num ? V::number(std::trunc(a.value.num)) : V::null()};
        }
        // Blanks count, and the result is NULL rather than 0 for an empty text. size() counts
        // bytes, which equals characters because the text literals are all ASCII.
        case 11: {
            Expr t = text(depth - 1);
            return {"LENGTH(" + t.sql + ")", t.value.kind == V::Text
                                                 ? V::number(static_cast<long double>(t.value.text.size()))
                                                 : V::null()};
        }
        // The time of day stays in the result as a fraction: NULOS.D - NULOS.E runs from 17
        // December 06:00 to 31 January 00:00, which is 44.75.
        case 13: { // days between two dates
            Expr a = date(depth - 1), b = date(depth - 1);
            return {"(" + a.sql + " - " + b.sql + ")", a.value.kind == V::Date && b.value.kind == V::Date
                                                           ? V::number(a.value.num - b.value.num)
                                                           : V::null()};
        }
        case 12: {
            Expr a = number(depth - 1);
            return {"SIGN(" + a.sql + ")", a.value.kind == V::Num ? V::number(a.value.num > 0   ? 1
                                                                              : a.value.num < 0 ? -1
                                                                                                : 0)
                                                                  : V::null()};
        }
        default: { // whole-number division, which Oracle never truncates (by powers of two: exact)
            // The dividend runs from -9 to 9 and the divisor is 1, 2, 4 or 8. The cast below must
            // come before the division, or C++ itself would cut 7 / 2 to 3 instead of 3.5.
            const int a = pick(19) - 9, b = 1 << pick(4);
            return {"(" + std::to_string(a) + " / " + std::to_string(b) + ")",
                    V::number(static_cast<long double>(a) / b)};
        }
        }
    }

    // Yields a Text or NULL, with the same depth rule as number(). Results that could become empty
    // go through V::string, which turns them into NULL.
    Expr text(int depth) {
        if (depth <= 0 || pick(4) == 0) return textLeaf();
        switch (pick(13)) {
        // Concatenation treats NULL as an empty text, where PostgreSQL's || would give NULL: 'a'
        // || NULL is 'a', and only two NULLs give NULL.
        case 0: {
            Expr a = text(depth - 1), b = text(depth - 1);
            return {"(" + a.sql + " || " + b.sql + ")", V::string(textOf(a.value) + textOf(b.value))};
        }
        case 1: {
            Expr a = text(depth - 1), b = text(depth - 1);
            return {"NVL(" + a.sql + ", " + b.sql + ")", a.value.kind != V::Null ? a.value : b.value};
        }
        case 2: {
            const char* names[] = {"TRIM", "LTRIM", "RTRIM"};
            // 0 trims both ends, 1 the front and 2 the back, which is why the two erasures below
            // test f != 2 and f != 1.
            const int f = pick(3);
            Expr a = text(depth - 1);
            if (a.value.kind == V::Null) return {std::string(names[f]) + "(" + a.sql + ")", V::null()};
            std::string t = a.value.text;
            if (f != 2) t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
            // For a text of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so
            // everything is erased and the result is NULL.
            if (f != 1) t.erase(t.find_last_not_of(' ') + 1);
            return {std::string(names[f]) + "(" + a.sql + ")", V::string(t)};
        }
        case 3: { // positions from 1; a length below 1 gives NULL
            Expr a = text(depth - 1);
            // The start runs from 1 to 4 and the length from 0 to 3. A start past the end gives
            // NULL, and the test below also keeps substr from throwing; a length past the end is
            // cut, so SUBSTR('xy', 2, 3) is 'y'.
            const int p = 1 + pick(4), l = pick(4);
            V v;
            if (a.value.kind == V::Text && l >= 1 && static_cast<size_t>(p) <= a.value.text.size())
                v = V::string(a.value.text.substr(static_cast<size_t>(p - 1), static_cast<size_t>(l)));
            return {"SUBSTR(" + a.sql + ", " + std::to_string(p) + ", " + std::to_string(l) + ")", v};
        }
        case 4: {
            const bool left = pick(2);
            Expr a = text(depth - 1);
            // From 0 to 4; a width of 0 gives NULL.
            const int n = pick(5);
            V v;
            if (a.value.kind == V::Text && n > 0) {
                std::string t = a.value.text;
                // A text that is too long loses its right end in both functions: LPAD('ab', 1,
                // '*') is 'a', while LPAD('ab', 4, '*') is '**ab'.
                if (t.size() >= static_cast<size_t>(n))
                    t.resize(static_cast<size_t>(n));
                else
                    t = left ? std::string(static_cast<size_t>(n) - t.size(), '*') + t
                             : t + std::string(static_cast<size_t>(n) - t.size(), '*');
                v = V::string(t);
            }
            return {std::string(left ? "LPAD(" : "RPAD(") + a.sql + ", " + std::to_string(n) + ", '*')", v};
        }
        case 5: {
            const bool up = pick(2);
            Expr a = text(depth - 1);
            V v = a.value;
            // A NULL has no characters, so it passes through with its kind unchanged. toupper and
            // tolower need values in the unsigned char range, which the ASCII literals keep to.
            for (char& c : v.text) c = static_cast<char>(up ? std::toupper(c) : std::tolower(c));
            return {std::string(up ? "UPPER(" : "LOWER(") + a.sql + ")", v};
        }
        // A NULL search text leaves the source as it is; a missing or NULL replacement deletes the
        // matches.
        case 6: {
            Expr a = text(depth - 1), s = textLeaf();
            const bool three = pick(2);
            Expr r = three ? textLeaf() : Expr{};
            V v = a.value;
            // Requiring a Text search value also ends the loop below: an empty one would match at
            // every place and move k by 0.
            if (a.value.kind == V::Text && s.value.kind == V::Text) {
                std::string t, from = s.value.text, to = three ? textOf(r.value) : std::string();
                // Scans left to right without looking again at what was inserted: replacing 'ab'
                // by 'a' in 'aab' gives 'aa'. Near the end compare sees fewer characters than the
                // search text and finds no match.
                for (size_t k = 0; k < a.value.text.size();) {
                    if (a.value.text.compare(k, from.size(), from) == 0) {
                        t += to;
                        k += from.size();
                    } else {
                        t += a.value.text[k++];
                    }
                }
                v = V::string(t);
            }
            return {"REPLACE(" + a.sql + ", " + s.sql + (three ? ", " + r.sql : std::string()) + ")", v};
        }
        case 7: {
            Expr a = text(depth - 1), b = text(depth - 1);
            return {"CONCAT(" + a.sql + ", " + b.sql + ")", V::string(textOf(a.value) + textOf(b.value))};
        }
        // The search value is a leaf, NULL for two of the eight leaves, so the NULL match occurs
        // often: DECODE('', NULL, 'a', 'B') is 'a'.
        case 8: {
            Expr e = text(depth - 1), s = textLeaf(), r = text(depth - 1), d = text(depth - 1);
            return {"DECODE(" + e.sql + ", " + s.sql + ", " + r.sql + ", " + d.sql + ")",
                    same(e.value, s.value) ? r.value : d.value};
        }
        // Texts are ordered by character code, so GREATEST('B', 'a') is 'a'. A server comparing by
        // a language's collation would put 'B' last and disagree.
        case 9: {
            const bool greatest = pick(2);
            Expr a = text(depth - 1), b = text(depth - 1);
            V v;
            if (a.value.kind == V::Text && b.value.kind == V::Text)
                v = greatest ? (a.value.text > b.value.text ? a.value : b.value)
                             : (a.value.text < b.value.text ? a.value : b.value);
            return {std::string(greatest ? "GREATEST(" : "LEAST(") + a.sql + ", " + b.sql + ")", v};
        }
        // run() asks for numbers and texts alone, so dates are checked through this text or
        // through the difference of two dates in number().
        case 11: {
            Expr d = date(depth - 1);
            return {"TO_CHAR(" + d.sql + ", 'DD/MM/YYYY HH24:MI:SS')",
                    d.value.kind == V::Date ? V::string(dateText(d.value.num)) : V::null()};
        }
        case 10: {
            Expr c = number(depth - 1), t = text(depth - 1), f = text(depth - 1);
            const bool holds = c.value.kind == V::Num && c.value.num > 0;
            return {"CASE WHEN " + c.sql + " > 0 THEN " + t.sql + " ELSE " + f.sql + " END",
                    holds ? t.value : f.value};
        }
        default: {
            Expr a = text(depth - 1);
            const char* from[] = {"a", "ab", " "};
            const char* to[] = {"b", "", "x"};
            const int k = pick(3);
            // TRANSLATE: each character of the second text becomes the one at its place in the third
            // (none: it goes); a NULL third gives NULL, so the third is never empty here.
            V v;
            if (a.value.kind == V::Text) {
                std::string t;
                const std::string f = from[k], r = to[k][0] ? to[k] : "";
                for (char c : a.value.text) {
                    const size_t at = f.find(c);
                    if (at == std::string::npos)
                        t += c;
                    else if (at < r.size())
                        t += r[at];
                }
                v = V::string(t);
            }
            // Deletion cannot be written with an empty third text, that being NULL. A 'q' that
            // maps to itself keeps it non-empty, and 'a' and 'b', having no partner, are dropped.
            // The evaluator can leave the 'q' out because it changes nothing.
            if (!to[k][0]) return {"TRANSLATE(" + a.sql + ", 'q" + std::string(from[k]) + "', 'q')", v};
            return {"TRANSLATE(" + a.sql + ", '" + from[k] + "', '" + to[k] + "')", v};
        }
        }
    }

    // Yields a Date or NULL. The value stays a multiple of a quarter day, since both date leaves
    // and each number added to them are such multiples.
    Expr date(int depth) {
        if (depth <= 0 || pick(3) == 0) return dateLeaf();
        switch (pick(4)) {
        case 0: { // a number of days, fractions being hours
            const bool plus = pick(2);
            // The number is a leaf on purpose of precision: 2.5 adds two days and twelve hours,
            // whereas a deeper expression could carry fractions of a second, which an Oracle DATE
            // does not hold.
            Expr d = date(depth - 1), n = numberLeaf();
            V v;
            if (d.value.kind == V::Date && n.value.kind == V::Num)
                v = V::date(plus ? d.value.num + n.value.num : d.value.num - n.value.num);
            return {"(" + d.sql + (plus ? " + " : " - ") + n.sql + ")", v};
        }
        case 1: {
            Expr d = date(depth - 1);
            // floor and not trunc, since days before 1970 are negative: -0.25 is 18:00 on 31
            // December 1969, and its midnight is -1.
            return {"TRUNC(" + d.sql + ")",
                    d.value.kind == V::Date ? V::date(std::floor(d.value.num)) : V::null()};
        }
        case 2: {
            // From 31 January 2027 these reach 31 December 2026, 28 February 2027, 31 March 2027
            // and 29 February 2028, so short months, a year change and a leap year all occur.
            const int months[] = {-1, 1, 2, 13};
            const int m = months[pick(4)];
            Expr d = date(depth - 1);
            return {"ADD_MONTHS(" + d.sql + ", " + std::to_string(m) + ")",
                    d.value.kind == V::Date ? V::date(addMonths(d.value.num, m)) : V::null()};
        }
        default: {
            Expr a = date(depth - 1), b = date(depth - 1);
            return {"NVL(" + a.sql + ", " + b.sql + ")", a.value.kind != V::Null ? a.value : b.value};
        }
        }
    }

    // Oracle's ADD_MONTHS: the same day of the month, or the month's last when the day is its
    // month's last or the new month is shorter; the time of day kept.
    static long double addMonths(long double days, int months) {
        using namespace std::chrono;
        // Splits off the time of day, which the calendar types do not carry; it is added back in
        // the return.
        const long double whole = std::floor(days);
        const year_month_day ymd{sys_days{std::chrono::days{static_cast<long long>(whole)}}};
        const year_month_day_last last{ymd.year(), month_day_last{ymd.month()}};
        // Moves from the 1st, which exists in every month. Adding a month to 31 January directly
        // would give 31 February, not a valid date to read the month's end from.
        year_month_day moved = ymd.year() / ymd.month() / 1d + std::chrono::months{months};
        const year_month_day_last movedLast{moved.year(), month_day_last{moved.month()}};
        // The last day sticks to the end even when the new month is longer: 28 February 2027 plus
        // one month is 31 March, not 28 March.
        const bool endOfMonth = ymd.day() == last.day();
        const unsigned day = endOfMonth || unsigned(ymd.day()) > unsigned(movedLast.day())
                                 ? unsigned(movedLast.day())
                                 : unsigned(ymd.day());
        const year_month_day result{moved.year(), moved.month(), std::chrono::day{day}};
        return static_cast<long double>(sys_days{result}.time_since_epoch().count()) + (days - whole);
    }

    // DD/MM/YYYY HH24:MI:SS of a date.
    static std::string dateText(long double days) {
        using namespace std::chrono;
        const long double whole = std::floor(days);
        const year_month_day ymd{sys_days{std::chrono::days{static_cast<long long>(whole)}}};
        // Quarter days make this whole: 0.25 gives 21600, printed as 06:00:00. Being below a full
        // day, it cannot round up to 86400 and print hour 24.
        const long long seconds = std::llround((days - whole) * 86400);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%02u/%02u/%04d %02lld:%02lld:%02lld", unsigned(ymd.day()),
                      unsigned(ymd.month()), int(ymd.year()), seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
        return buf;
    }

  private:
    // A number from 0 to n - 1, so n must be at least 1. The distribution is made anew for each
    // draw and m_rng holds all the state.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    // These values repeat the row that SetUp inserts; a change in one place must be made in the
    // other.
    Expr dateLeaf() {
        using namespace std::chrono;
        const long double d = sys_days{2027y / 1 / 31}.time_since_epoch().count();
        // The quarter day is the column's 06:00:00.
        const long double e = sys_days{2026y / 12 / 17}.time_since_epoch().count() + 0.25L;
        switch (pick(3)) {
        case 0:
            return {"NULOS.D", V::date(d)};
        case 1:
            return {"NULOS.E", V::date(e)};
        default:
            return {"NULOS.DN", V::null()};
        }
    }

    Expr numberLeaf() {
        // The NULL is a number's: a column of the one row the statement reads.
        const char* literals[] = {"0", "1", "2", "-3", "7", "2.5", "-1.25", "0.5", "10", "NULOS.N"};
        const long double values[] = {0, 1, 2, -3, 7, 2.5L, -1.25L, 0.5L, 10, 0};
        // Index 9 is the NULL column; its 0 in values only fills the place and is not used.
        const int k = pick(10);
        return {literals[k], k == 9 ? V::null() : V::number(values[k])};
    }
    Expr textLeaf() {
        // The empty literal at index 4 becomes NULL through V::string, while index 7 is the bare
        // keyword and is returned without quotes. The quoting below does no escaping, so a literal
        // must not hold an apostrophe.
        const char* literals[] = {"a", "B", "xy", " z ", "", "ab", "  ", "NULL"};
        const int k = pick(8);
        if (k == 7) return {"NULL", V::null()};
        return {std::string("'") + literals[k] + "'", V::string(literals[k])};
    }
    static std::string textOf(const V& v) { return v.kind == V::Text ? v.text : std::string(); }
    // DECODE's match: NULL matches NULL.
    static bool same(const V& a, const V& b) {
        // Also covers NULL against a value, which does not match.
        if (a.kind != b.kind) return false;
        if (a.kind == V::Null) return true;
        // Numbers are compared exactly, without the tolerance used for the server's results, as
        // both sides come from this evaluator. The callers pass numbers and texts, not dates.
        return a.kind == V::Num ? a.num == b.num : a.text == b.text;
    }

    std::mt19937 m_rng;
};

class DifferentialTest : public ::testing::Test {
  protected:
    // The table has exactly one row, so each SELECT from it returns its expressions once, and its
    // columns supply typed NULLs and dates. It is filled before the second connection is opened.
    void SetUp() override {
        db.exec("CREATE TABLE nulos(n numeric, t varchar(10), d date, e date, dn date);"
                "INSERT INTO nulos VALUES (NULL, NULL, '2027-01-31 00:00:00', '2026-12-17 06:00:00', NULL)");
        adopted.emplace(db.connInfo());
    }
    void TearDown() override { adopted.reset(); }

    // Works out count expressions of the seed, in statements of several columns; returns the
    // disagreements.
    std::vector<std::string> run(unsigned seed, int count) {
        // One generator serves the whole run, so an expression depends on all those drawn before
        // it and is repeated by running the seed from the start.
        Generator g(seed);
        std::vector<std::string> wrong;
        // Changing this also changes the expressions: every batch starts with a number and
        // alternates, so 25 gives 13 numbers and 12 texts, and 5000 expressions take 200
        // statements.
        constexpr int kPerStatement = 25;
        // done advances in the inner loop, so the continue after a refused statement moves on to a
        // new batch. The last batch is shorter when count is not a multiple of 25.
        for (int done = 0; done < count;) {
            std::vector<Expr> batch;
            std::string sql = "SELECT ";
            for (int k = 0; k < kPerStatement && done < count; ++k, ++done) {
                batch.push_back(k % 2 == 0 ? g.number(4) : g.text(4));
                sql += (k ? ", " : "") + batch.back().sql;
            }
            sql += " FROM NULOS";
            Query q;
            q.setSqlText(sql);
            try {
                q.open();
            } catch (const std::exception& e) {
                // One of them is refused: say which.
                for (const Expr& x : batch) {
                    // One bad expression makes the server refuse all 25, so each is run alone and
                    // those that fail are recorded with their own message.
                    Query one;
                    one.setSqlText("SELECT " + x.sql + " FROM NULOS");
                    try {
                        one.open();
                    } catch (const std::exception& e1) {
                        wrong.push_back(x.sql + "  ->  " + e1.what());
                    }
                }
                continue;
            }
            // Columns come back in the order they were appended, so column c belongs to batch[c].
            for (size_t c = 0; c < batch.size(); ++c) {
                const Field& f = q.field(static_cast<int>(c));
                const V& want = batch[c].value;
                std::string got = f.isNull() ? "NULL" : f.asString();
                bool agree;
                // Where NULL is expected, an empty text that the field does not report as NULL
                // counts as a disagreement.
                if (want.kind == V::Null)
                    agree = f.isNull();
                else if (f.isNull())
                    agree = false;
                else if (want.kind == V::Num) {
                    const long double x = f.asFloat();
                    // Allows for rounding on the way back from the server: the margin is relative
                    // above 1, so 1000 may be off by 1e-6, and a flat 1e-9 below that, where a
                    // relative one would shrink to nothing at 0.
                    agree = std::fabs(static_cast<double>(x - want.num)) <=
                            1e-9 * std::max(1.0, std::fabs(static_cast<double>(want.num)));
                } else {
                    // Exact, blanks included, so a trim or pad that is one blank off is caught.
                    agree = f.asString() == want.text;
                }
                if (!agree) {
                    const std::string expected = want.kind == V::Null ? "NULL"
                                                 : want.kind == V::Num
                                                     ? std::to_string(static_cast<double>(want.num))
                                                     : "'" + want.text + "'";
                    wrong.push_back(batch[c].sql + "  ->  " + got + ", Oracle: " + expected);
                }
            }
        }
        return wrong;
    }

    // Declared before adopted, which is built from its connection data and is released first, in
    // TearDown.
    testsupport::TestDatabase db;
    std::optional<testsupport::AdoptedConnection> adopted;
};

TEST_F(DifferentialTest, RandomExpressionsAgreeWithOraclesRules) {
    std::vector<unsigned> seeds = {20261217u};
    // The variable replaces both seeds, so a repeat runs just the one asked for. Text that is not
    // a number is read by strtoul as 0.
    if (const char* fixed = std::getenv("TELOK_DIFF_SEED"))
        seeds = {static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))};
    else
        seeds.push_back(std::random_device{}());
    for (unsigned seed : seeds) {
        // Printed for passing runs too, since the second seed is drawn afresh each time.
        std::printf("differential seed %u (TELOK_DIFF_SEED=%u repeats it)\n", seed, seed);
        const std::vector<std::string> wrong = run(seed, 5000);
        std::string list;
        // Lists the first 20 at most; the message below still gives the full count.
        for (size_t k = 0; k < wrong.size() && k < 20; ++k) list += "\n  " + wrong[k];
        // EXPECT rather than ASSERT, so a failure on the first seed does not keep the second from
        // running.
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " of 5000 disagree (seed " << seed << "):" << list;
    }
}

} // namespace
