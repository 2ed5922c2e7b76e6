/*
 * Cuts Oracle-style statement text into tokens, builds a tree in which a parenthesised group is
 * one node, and writes such a tree back as text. Lexer::next() gathers blanks and kept comments in
 * m_lead until a token starts, then one step finds the token's end, moves m_pos past it and
 * attaches the lead. parse() sorts those tokens into nested Seq vectors, and the free emit() walks
 * them in the same order, adding a space only where neighbours would merge. Some spellings change
 * while reading: q'[...]' becomes an ordinary literal and "^=" becomes "<>".
 */
#include "dataaccess/sql_tokens.h"

#include <utility>

#include "dataaccess/translation_error.h"

#include <algorithm>
#include <unordered_set>

namespace dataaccess::sql {

namespace {

// Bytes from 0x80 up count as letters, so a name with multi-byte UTF-8 characters stays one token.
// The parameter is unsigned because plain char may be signed, and such bytes would then compare as
// negative.
bool isWordStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool isWordChar(unsigned char c) {
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
char upperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Oracle's alternative quoting q'[...]' as an ordinary literal.
std::string standardLiteral(std::string_view content) {
    std::string out = "'";
    for (char c : content) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// A delimiter outside the four bracket pairs closes itself, as in q'!text!'.
char closingDelimiter(char open) {
    switch (open) {
    case '[':
        return ']';
    case '{':
        return '}';
    case '(':
        return ')';
    case '<':
        return '>';
    default:
        return open;
    }
}

// End of a quoted run that starts at text[i] (the quote), doubled quotes kept; npos when unterminated.
std::size_t quotedEnd(std::string_view text, std::size_t i) {
    const char q = text[i];
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] != q) continue;
        // A doubled quote is content, so both are skipped. In 'it''s' the quote at 3 is followed
        // by one at 4, the scan resumes at 5, and the quote at 6 is the end.
        if (j + 1 < text.size() && text[j + 1] == q) {
            ++j;
            continue;
        }
        return j;
    }
    return std::string_view::npos;
}

} // namespace

// The size field of the heap form and Token's split are 32 bits wide, hence the limit. Both
// branches read a and b completely before release(), because Token passes views into the very text
// being replaced.
void CompactText::assign(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() + b.size();
    if (n > 0xFFFFFFFFu) throw TranslationError("comando grande demais");
    char* dest;
    if (n <= 15) {
        // Build first: a or b may point into this very text.
        char buffer[15];
        a.copy(buffer, a.size());
        b.copy(buffer + a.size(), b.size());
        release();
        dest = m_raw.inplace;
        std::copy(buffer, buffer + n, dest);
        m_raw.inplace[15] = static_cast<char>(n);
        return;
    }
    // Allocating before release() also leaves the old text intact if new throws.
    dest = new char[n];
    a.copy(dest, a.size());
    b.copy(dest + a.size(), b.size());
    release();
    m_raw.heap.ptr = dest;
    m_raw.heap.size = static_cast<std::uint32_t>(n);
    // The mark goes in last: release() has zeroed byte 15, and until the mark is set view() would
    // take the pointer bytes for in-place text. Pointer and size do not reach byte 15.
    m_raw.inplace[15] = static_cast<char>(kHeap);
}

// clear() drops the heap mark, so a later release() or the destructor does not delete the same
// block again.
void CompactText::release() {
    if (onHeap()) delete[] m_raw.heap.ptr;
    clear();
}

Token::Token(TokenKind k, std::string_view text, std::string_view lead) : kind(k) {
    m_chars.assign(lead, text);
    m_split = static_cast<std::uint32_t>(lead.size());
}

// m_split needs no update, since the lead in front keeps its length.
void Token::setText(std::string_view text) {
    m_chars.assign(lead(), text);
}

// text() has to be taken while m_split still describes the old lead, so the split is updated only
// after assign().
void Token::setLead(std::string_view lead) {
    m_chars.assign(lead, text());
    m_split = static_cast<std::uint32_t>(lead.size());
}

// Expects the text of a Bind token, whose first character is the ':' dropped here. In a quoted
// name a doubled quote counts once: :"a""b" gives a"b, because after copying the first quote the
// loop steps over the second.
std::string bindName(const Token& t) {
    std::string_view name = t.text().substr(1);
    if (name.size() < 2 || name.front() != '"') return std::string(name);
    std::string out;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        out += name[i];
        if (name[i] == '"') ++i;
    }
    return out;
}

std::string stringLiteral(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Folds ASCII letters only, whatever the locale; the bytes of accented characters pass through
// unchanged.
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = upperChar(c);
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Only text is folded, so upperWord must already be in upper case: a lower-case letter in it
// matches nothing.
bool equalsUpper(std::string_view text, std::string_view upperWord) {
    if (text.size() != upperWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (upperChar(text[i]) != upperWord[i]) return false;
    return true;
}

// The set keeps views, not copies, so the words must outlive it, as string literals do. Words are
// filed by length; one of 16 bytes or more goes to slot 0, which contains() does not search.
KeywordSet::KeywordSet(std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) m_byLength[w.size() < 16 ? w.size() : 0].push_back(w);
}

// Folds the word into a stack buffer and compares it only with words of the same length. The
// length test comes first because it also keeps the copy within the 16 bytes.
bool KeywordSet::contains(std::string_view word) const {
    if (word.empty() || word.size() >= 16) return false;
    char buffer[16];
    for (std::size_t i = 0; i < word.size(); ++i) buffer[i] = upperChar(word[i]);
    const std::string_view up(buffer, word.size());
    for (std::string_view w : m_byLength[word.size()])
        if (w == up) return true;
    return false;
}

// A quoted "SELECT" is a name, not a keyword, so only the Word kind qualifies.
bool KeywordSet::contains(const Node& n) const {
    return !n.group() && n.tok.kind == TokenKind::Word && contains(n.tok.text());
}

// The lexer holds a view, so the text must stay alive as long as tokens are being read.
Lexer::Lexer(std::string_view text, bool lenient) : m_text(text), m_lenient(lenient) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return;
    if (!lenient) throw TranslationError("caractere NUL no comando");
    m_text = text.substr(0, nul);
}

// In lenient mode the position jumps to the end, so this call of next() and later ones return
// false. Otherwise the function does not return.
bool Lexer::fail(const char* message) {
    if (m_lenient) {
        m_pos = m_text.size();
        return false;
    }
    throw TranslationError(message);
}

// The token copies text and lead, so callers may pass a view of a local string, as word() does for
// q-quoted literals.
bool Lexer::emit(Token& out, TokenKind kind, std::string_view text) {
    out = Token(kind, text, m_lead);
    m_lead.clear();
    // After a name, ".5" is a dot before a name part, not the number 0.5.
    m_afterName = kind == TokenKind::Word || kind == TokenKind::Quoted;
    return true;
}

// Blanks and comments only extend m_lead and loop on; anything else returns one token. The order
// of the tests matters: comments must be recognised before op() would take '-' or '/', and ".5"
// before op() would take the point. Blanks or comments after the last token belong to no token and
// are dropped.
bool Lexer::next(Token& out) {
    const std::string_view text = m_text;
    const std::size_t n = text.size();
    while (m_pos < n) {
        const char c = text[m_pos];
        const unsigned char u = static_cast<unsigned char>(c);
        if (isBlank(c)) {
            m_lead += c;
            ++m_pos;
        } else if (c == '-' && m_pos + 1 < n && text[m_pos + 1] == '-') {
            lineComment();
        } else if (c == '/' && m_pos + 1 < n && text[m_pos + 1] == '*') {
            if (!blockComment()) return false;
        } else if (c == '\'' || c == '"') {
            return quoted(out);
        } else if (isDigit(u) || (c == '.' && m_pos + 1 < n &&
                                  isDigit(static_cast<unsigned char>(text[m_pos + 1])) && !m_afterName)) {
            return number(out);
        } else if (isWordStart(u)) {
            return word(out);
        } else if (c == ':') {
            return bind(out);
        } else if (c == '(') {
            return open(out);
        } else {
            return op(out);
        }
    }
    return false;
}

void Lexer::lineComment() {
    // A carriage return ends it as a line feed does, as the server reads it.
    while (m_pos < m_text.size() && m_text[m_pos] != '\n' && m_text[m_pos] != '\r') ++m_pos;
    // The line break stands in for the comment, so the words on either side stay apart. With
    // "\r\n" the '\r' is consumed here and the '\n' is then read as a blank.
    m_lead += '\n';
    if (m_pos < m_text.size()) ++m_pos;
}

bool Lexer::blockComment() {
    const std::size_t end = m_text.find("*/", m_pos + 2);
    if (end == std::string_view::npos) return fail("comentário /* sem fim no comando");
    const std::string_view body = m_text.substr(m_pos + 2, end - m_pos - 2);
    // PostgreSQL nests block comments: a "/*" inside, or a body ending in '/' (which makes
    // "/*" of the closing mark), would carry the comment past Oracle's end. Such a comment goes.
    if (body.find("/*") == std::string_view::npos && (body.empty() || body.back() != '/'))
        m_lead += m_text.substr(m_pos, end + 2 - m_pos);
    else
        m_lead += ' ';
    m_pos = end + 2;
    return true;
}

bool Lexer::quoted(Token& out) {
    const char c = m_text[m_pos];
    const std::size_t j = quotedEnd(m_text, m_pos);
    if (j == std::string_view::npos)
        return fail(c == '\'' ? "literal de texto sem fim no comando"
                              : "identificador entre aspas sem fim no comando");
    // exchange() moves the position past the closing quote and returns the old one, which marks
    // where the token begins.
    const std::size_t start = std::exchange(m_pos, j + 1);
    return emit(out, c == '\'' ? TokenKind::String : TokenKind::Quoted, m_text.substr(start, j + 1 - start));
}

// Accepts 12, 1.5, .5 and 1.5e-3. For ".5" the first digits() call does not advance, and the point
// is then taken as a decimal point.
bool Lexer::number(Token& out) {
    const std::string_view text = m_text;
    const std::size_t n = text.size();
    auto digits = [&](std::size_t j) {
        while (j < n && isDigit(static_cast<unsigned char>(text[j]))) ++j;
        return j;
    };
    std::size_t j = digits(m_pos);
    // Two points in a row are not a decimal point, so "1..10" yields the number 1 here.
    if (j < n && text[j] == '.' && !(j + 1 < n && text[j + 1] == '.')) j = digits(j + 1);
    // The exponent is taken only when a digit follows: "1else" gives the number 1, and "else" is
    // left to be read as a word.
    if (j < n && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < n && isDigit(static_cast<unsigned char>(text[k]))) j = digits(k);
    }
    const std::size_t start = std::exchange(m_pos, j);
    return emit(out, TokenKind::Number, text.substr(start, j - start));
}

bool Lexer::word(Token& out) {
    const std::string_view text = m_text;
    const std::size_t n = text.size();
    std::size_t j = m_pos;
    while (j < n && isWordChar(static_cast<unsigned char>(text[j]))) ++j;
    const std::string_view w = text.substr(m_pos, j - m_pos);
    // For q'[it's]' w is q and the delimiter is '['; the scan stops at the first ']' directly
    // followed by a quote, so the inner quote is content. The token becomes 'it''s', without the q
    // or nq prefix.
    if (j + 1 < n && text[j] == '\'' && (equalsUpper(w, "Q") || equalsUpper(w, "NQ"))) {
        const char close = closingDelimiter(text[j + 1]);
        std::size_t k = j + 2;
        while (k + 1 < n && !(text[k] == close && text[k + 1] == '\'')) ++k;
        if (k + 1 >= n) return fail("literal q'...' sem fim no comando");
        const std::string literal = standardLiteral(text.substr(j + 2, k - j - 2));
        m_pos = k + 2;
        return emit(out, TokenKind::String, literal);
    }
    if (j < n && text[j] == '\'' && equalsUpper(w, "N")) {
        // N'...' is accepted by PostgreSQL as it stands.
        const std::size_t k = quotedEnd(text, j);
        if (k == std::string_view::npos) return fail("literal de texto sem fim no comando");
        // The prefix stays in the token, so the text of a String token may begin with N or n
        // instead of a quote.
        const std::size_t start = std::exchange(m_pos, k + 1);
        return emit(out, TokenKind::String, text.substr(start, k + 1 - start));
    }
    m_pos = j;
    return emit(out, TokenKind::Word, w);
}

bool Lexer::bind(Token& out) {
    const std::string_view text = m_text;
    const std::size_t n = text.size();
    const std::size_t start = m_pos;
    // isWordChar() also admits a digit in first place, which makes ":1" a bind.
    if (m_pos + 1 < n && isWordChar(static_cast<unsigned char>(text[m_pos + 1]))) {
        std::size_t j = m_pos + 1;
        while (j < n && isWordChar(static_cast<unsigned char>(text[j]))) ++j;
        m_pos = j;
    } else if (m_pos + 1 < n && text[m_pos + 1] == '"') {
        const std::size_t j = quotedEnd(text, m_pos + 1);
        if (j == std::string_view::npos) return fail("nome de parâmetro entre aspas sem fim no comando");
        m_pos = j + 1;
    } else {
        // ":=" and "::" are operators; a lone ':' too.
        const bool twoChars = m_pos + 1 < n && (text[m_pos + 1] == '=' || text[m_pos + 1] == ':');
        m_pos += twoChars ? 2 : 1;
        return emit(out, TokenKind::Op, text.substr(start, m_pos - start));
    }
    return emit(out, TokenKind::Bind, text.substr(start, m_pos - start));
}

bool Lexer::open(Token& out) {
    // "( + )" with any blanks is Oracle's outer-join mark.
    const std::string_view text = m_text;
    const std::size_t n = text.size();
    std::size_t k = m_pos + 1;
    while (k < n && isBlank(text[k])) ++k;
    if (k < n && text[k] == '+') {
        ++k;
        while (k < n && isBlank(text[k])) ++k;
        if (k < n && text[k] == ')') {
            m_pos = k + 1;
            return emit(out, TokenKind::OuterJoin, "(+)");
        }
    }
    // No outer-join mark: only the parenthesis is consumed, and what the lookahead passed over is
    // read again. "(+5)" thus gives Open, then "+", then 5.
    ++m_pos;
    return emit(out, TokenKind::Open, "(");
}

// Consumes at least one character, so a character with no rule of its own becomes a one-character
// Op and next() still advances.
bool Lexer::op(Token& out) {
    TokenKind kind = TokenKind::Op;
    std::string_view op = m_text.substr(m_pos, 1);
    switch (m_text[m_pos]) {
    case ')':
        kind = TokenKind::Close;
        break;
    case ',':
        kind = TokenKind::Comma;
        break;
    case ';':
        kind = TokenKind::Semicolon;
        break;
    case '.':
        kind = TokenKind::Dot;
        break;
    default:
        for (std::string_view two : {"<=", ">=", "<>", "!=", "^=", "||", "=>", "**", ".."})
            if (m_text.substr(m_pos, 2) == two) op = two;
    }
    // The position moves by the length of the source spelling; replacing "^=" with "<>" affects
    // only the token's text.
    m_pos += op.size();
    return emit(out, kind, op == "^=" ? std::string_view("<>") : op);
}

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> out;
    Lexer lex(text);
    for (Token t; lex.next(t);) out.push_back(std::move(t));
    return out;
}

Seq parse(std::string_view text) {
    // Open groups, innermost last; the statement's own level at the bottom.
    std::vector<Seq*> levels;
    // Pointers in levels stay valid because a level grows only while it is the innermost one, and
    // the kids of a group live in a heap-allocated Group that does not move when the enclosing
    // vector reallocates.
    Seq top;
    // Room for the statement's own level at a few bytes a token, so that a huge one is not moved
    // while it grows (untouched room costs no memory).
    top.reserve(text.size() / 3 + 1);
    levels.push_back(&top);
    Lexer lex(text);
    for (Token t; lex.next(t);) {
        if (t.kind == TokenKind::Close) {
            // With only the statement's own level left there is no group for this ')' to close.
            // The ')' itself is not stored as a node, only its lead; emitSeq() writes it back.
            if (levels.size() == 1) throw TranslationError("parêntese ')' sem '(' correspondente no comando");
            levels.pop_back();
            // The group whose ')' this is: the last node of the enclosing level.
            levels.back()->back().grp->closeLead = std::string(t.lead());
            continue;
        }
        Seq& level = *levels.back();
        level.push_back(Node{std::move(t), nullptr});
        if (level.back().tok.kind == TokenKind::Open) {
            // levels also counts the statement's own level, so at the 1000th nested '(' it holds
            // 1000 entries and passes, while the 1001st is refused.
            if (static_cast<int>(levels.size()) > kMaxNesting)
                throw TranslationError("parênteses aninhados em mais de " + std::to_string(kMaxNesting) +
                                       " níveis no comando");
            level.back().grp = std::make_unique<Group>();
            levels.push_back(&level.back().grp->kids);
        }
    }
    if (levels.size() > 1) throw TranslationError("parêntese '(' sem ')' correspondente no comando");
    return top;
}

std::vector<std::string> bindNames(std::string_view text) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    Lexer lex(text, true);
    for (Token t; lex.next(t);) {
        if (t.kind != TokenKind::Bind) continue;
        std::string name = bindName(t);
        // The upper-case form is only the key for comparison: ":x, :X, :y" returns x and y, in the
        // spelling met first.
        if (seen.insert(upper(name)).second) names.push_back(std::move(name));
    }
    return names;
}

namespace {

// A lead that is not empty already separates the two texts, so the check applies only without one,
// typically at tokens inserted by a rewrite.
void emitInto(std::string& out, std::string_view lead, std::string_view text) {
    out += lead;
    if (lead.empty() && !out.empty() && !text.empty()) {
        const unsigned char last = static_cast<unsigned char>(out.back());
        const unsigned char first = static_cast<unsigned char>(text.front());
        // Quotes count as word characters: 'a' directly followed by 'b' would read as a single
        // literal with a doubled quote inside.
        const bool lastWordy = isWordChar(last) || last == '\'' || last == '"';
        const bool firstWordy = isWordChar(first) || first == '\'' || first == '"';
        // Keep words apart, and never glue two operator characters into a comment or another operator.
        constexpr std::string_view opChars = "-+*/<>=!|^~@%&";
        // For example "-" followed by "-" is written "- -", since "--" would start a comment.
        // Points, commas and parentheses are not in the list, so a.b stays joined.
        const bool bothOps = !lastWordy && !firstWordy &&
                             opChars.find(static_cast<char>(last)) != std::string_view::npos &&
                             opChars.find(static_cast<char>(first)) != std::string_view::npos;
        if ((lastWordy && firstWordy) || bothOps) out += ' ';
    }
    out += text;
}

void emitSeq(std::string& out, const Seq& seq) {
    // Iterative, so that the emitter never goes deeper than the tree allows the parser to.
    struct Frame {
        const Seq* seq;
        std::size_t i;
    };
    std::vector<Frame> stack{{&seq, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.i == f.seq->size()) {
            stack.pop_back();
            if (!stack.empty()) {
                // The index was advanced before the group was entered, so the owner of the
                // finished level is the node just before it.
                const Node& owner = (*stack.back().seq)[stack.back().i - 1];
                emitInto(out, owner.grp->closeLead, ")");
            }
            continue;
        }
        // Both the node reference and the advanced index are settled before the push below, which
        // may reallocate the stack and leave f dangling.
        const Node& n = (*f.seq)[f.i++];
        emitInto(out, n.tok.lead(), n.tok.text());
        if (n.group()) stack.push_back({&n.kids(), 0});
    }
}

} // namespace

// Strips blanks at both ends, so the lead of the first token is lost unless it holds a comment; a
// blank result is returned empty. The tail is erased first because erasing the front would shift
// the index last.
std::string emit(const Seq& seq, std::size_t sizeHint) {
    std::string out;
    out.reserve(sizeHint);
    emitSeq(out, seq);
    const std::size_t first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = out.find_last_not_of(" \t\r\n");
    out.erase(last + 1);
    out.erase(0, first);
    return out;
}

Node makeToken(TokenKind kind, std::string_view text, std::string_view lead) {
    return Node{Token(kind, text, lead), nullptr};
}

// The ')' gets an empty lead, so it follows the last kid directly.
Node makeGroup(Seq kids, std::string_view lead) {
    Node n{Token(TokenKind::Open, "(", lead), std::make_unique<Group>()};
    n.grp->kids = std::move(kids);
    return n;
}

// Node owns its group through a unique_ptr and cannot be copied implicitly, so copies are made
// here. The two overloads call each other, one step deeper for each nested group.
Node clone(const Node& n) {
    Node c{n.tok, nullptr};
    if (n.group()) {
        c.grp = std::make_unique<Group>();
        c.grp->kids = clone(n.kids());
        c.grp->closeLead = n.grp->closeLead;
    }
    return c;
}

Seq clone(const Seq& s) {
    Seq out;
    out.reserve(s.size());
    for (const Node& n : s) out.push_back(clone(n));
    return out;
}

bool isWord(const Node& n) {
    return !n.group() && (n.tok.kind == TokenKind::Word || n.tok.kind == TokenKind::Quoted);
}

bool isKeyword(const Node& n, std::string_view kw) {
    return !n.group() && n.tok.kind == TokenKind::Word && equalsUpper(n.tok.text(), kw);
}

bool isKind(const Node& n, TokenKind kind) {
    return !n.group() && n.tok.kind == kind;
}

bool isOp(const Node& n, std::string_view op) {
    return !n.group() && n.tok.kind == TokenKind::Op && n.tok.text() == op;
}

bool startsQuery(const Seq& s) {
    return !s.empty() && (isKeyword(s.front(), "SELECT") || isKeyword(s.front(), "WITH"));
}

bool isSubquery(const Node& n) {
    return n.group() && startsQuery(n.kids());
}

// Bounds are clamped: from a Seq of 5 nodes, take(s, 3, 100) gives the last two. The husks left in
// s are only for erasing or overwriting, because a move empties their characters but leaves
// m_split as it was.
Seq take(Seq& s, std::size_t from, std::size_t to) {
    from = std::min(from, s.size());
    to = std::min(to, s.size());
    if (from >= to) return {};
    return Seq(std::make_move_iterator(s.begin() + static_cast<std::ptrdiff_t>(from)),
               std::make_move_iterator(s.begin() + static_cast<std::ptrdiff_t>(to)));
}

// Returns one part more than there are separators, so empty input gives one empty part and "a, b,"
// gives three, the last empty. The comma in f(a, b) does not split, since it sits in the kids of a
// group.
std::vector<Seq> splitAt(Seq&& s, TokenKind kind) {
    std::vector<Seq> parts(1);
    for (Node& n : s) {
        if (isKind(n, kind))
            parts.emplace_back();
        else
            parts.back().push_back(std::move(n));
    }
    return parts;
}

// Expects the text with its quotes. At least one letter is required, so "123" is refused, as is an
// empty name.
bool isUpperQuoted(std::string_view q) {
    if (q.size() < 3) return false;
    const std::string_view body = q.substr(1, q.size() - 2);
    bool letter = false;
    for (char c : body) {
        if (c >= 'A' && c <= 'Z')
            letter = true;
        else if (!((c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#'))
            return false;
    }
    return letter;
}

// Expects a Word or Quoted node. A word is upper-cased, and so is a quoted name made only of
// lower-case letters, digits, _, $ and #: "abc" gives ABC, whereas "Abc" stays Abc.
std::string normalName(const Node& n) {
    const std::string_view text = n.tok.text();
    if (n.tok.kind == TokenKind::Word) return upper(text);
    const std::string_view body = text.size() >= 2 ? text.substr(1, text.size() - 2) : text;
    bool foldable = !body.empty();
    for (char c : body)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#'))
            foldable = false;
    return foldable ? upper(body) : std::string(body);
}

} // namespace dataaccess::sql
