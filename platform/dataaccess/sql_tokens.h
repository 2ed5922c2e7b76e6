#pragma once
// Tokens and parenthesis trees of Oracle-dialect statement texts, the material of every rewrite.
// Statements may be megabytes long: a token keeps its text and lead in one string (most fit its
// inline buffer), and rewrites move nodes instead of copying them.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::sql {

enum class TokenKind : std::uint8_t {
    Word,   // unquoted identifier or keyword
    Quoted, // "quoted identifier", text includes the quotes
    String, // 'literal', text as written (doubled quotes kept)
    Number,
    Bind,  // :NAME, :1 or :"Name"; bindName() gives the name
    Op,    // operators and other punctuation
    Open,  // (
    Close, // )
    Comma,
    Semicolon,
    Dot,
    OuterJoin, // (+)
};

// Text of at most 15 bytes in place, longer text on the heap: 16 bytes in all, so that a token of
// a multi-megabyte statement costs 24 bytes and, as a rule, no allocation.
class CompactText {
  public:
    CompactText() { clear(); }
    CompactText(const CompactText& o) : CompactText() { assign(o.view(), {}); }
    CompactText(CompactText&& o) noexcept : m_raw(o.m_raw) { o.clear(); }
    CompactText& operator=(const CompactText& o) {
        if (this != &o) assign(o.view(), {});
        return *this;
    }
    CompactText& operator=(CompactText&& o) noexcept {
        if (this != &o) {
            release();
            m_raw = o.m_raw;
            o.clear();
        }
        return *this;
    }
    ~CompactText() { release(); }

    // The text becomes a followed by b.
    void assign(std::string_view a, std::string_view b);
    std::string_view view() const {
        return onHeap() ? std::string_view(m_raw.heap.ptr, m_raw.heap.size)
                        : std::string_view(m_raw.inplace, static_cast<unsigned char>(m_raw.inplace[15]));
    }

  private:
    bool onHeap() const { return static_cast<unsigned char>(m_raw.inplace[15]) == kHeap; }
    void release();
    void clear() { m_raw.inplace[15] = 0; }
    static constexpr unsigned char kHeap = 0xFF; // byte 15 holds the in-place size (0..15) or this mark
    union Raw {
        char inplace[16];
        struct {
            char* ptr;
            std::uint32_t size;
        } heap;
    } m_raw;
};

class Token {
  public:
    Token() = default;
    Token(TokenKind k, std::string_view text, std::string_view lead = {});

    std::string_view text() const { return m_chars.view().substr(m_split); }
    // Whitespace and kept comments before the token.
    std::string_view lead() const { return m_chars.view().substr(0, m_split); }
    void setText(std::string_view text);
    void setLead(std::string_view lead);

  private:
    CompactText m_chars; // lead, then text
    std::uint32_t m_split = 0;

  public:
    TokenKind kind = TokenKind::Op;
};

// Name of a Bind token, without ':' (and without the quotes of a quoted name).
std::string bindName(const Token& t);

struct Group;

// A token, or a parenthesised group: tok is '(' and the group holds what follows up to ')'.
struct Node {
    Token tok;
    std::unique_ptr<Group> grp;

    bool group() const { return grp != nullptr; }
    std::vector<Node>& kids();
    const std::vector<Node>& kids() const;
};

using Seq = std::vector<Node>;

struct Group {
    Seq kids;
    std::string closeLead; // lead of the ')'
};

inline Seq& Node::kids() {
    return grp->kids;
}
inline const Seq& Node::kids() const {
    return grp->kids;
}

// Parentheses nest at most this deep in a statement; deeper texts are refused.
constexpr int kMaxNesting = 1000;

// Reads tokens one at a time. Comments "--" are dropped; "/* */" comments are kept in the lead
// unless PostgreSQL would end them elsewhere than Oracle does. A malformed text raises
// TranslationError, or, when lenient, ends the tokens where it stops making sense.
class Lexer {
  public:
    // A NUL anywhere, literals and comments included, is refused (lenient: the text ends there):
    // libpq would stop reading the statement at it.
    explicit Lexer(std::string_view text, bool lenient = false);
    bool next(Token& out);

  private:
    bool fail(const char* message);
    bool emit(Token& out, TokenKind kind, std::string_view text);
    // One step each, from the current position.
    void lineComment();
    bool blockComment();
    bool quoted(Token& out);
    bool number(Token& out);
    bool word(Token& out);
    bool bind(Token& out);
    bool open(Token& out);
    bool op(Token& out);
    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_lenient;
    bool m_afterName = false;
    std::string m_lead;
};

std::vector<Token> tokenize(std::string_view text);
// The tree of a statement text; refuses unbalanced parentheses and nesting beyond kMaxNesting.
Seq parse(std::string_view text);
// sizeHint: the expected length of the text, reserved up front.
std::string emit(const Seq& seq, std::size_t sizeHint = 0);
// Names of the bind variables of a text, in order of first appearance, each once (names compare
// without regard to case). Never raises: a text that stops making sense yields the names before.
std::vector<std::string> bindNames(std::string_view text);

// A PostgreSQL string literal of the text (quotes doubled).
std::string stringLiteral(std::string_view s);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool equalsUpper(std::string_view text, std::string_view upperWord); // case-insensitive, ASCII

// A fixed set of upper-case keywords, looked up without allocating (words are at most 15 letters).
class KeywordSet {
  public:
    KeywordSet(std::initializer_list<std::string_view> words);
    bool contains(std::string_view word) const; // case-insensitive
    bool contains(const Node& n) const;         // an unquoted word of the set

  private:
    std::vector<std::string_view> m_byLength[16];
};

Node makeToken(TokenKind kind, std::string_view text, std::string_view lead = " ");
inline Node makeWord(std::string_view text, std::string_view lead = " ") {
    return makeToken(TokenKind::Word, text, lead);
}
Node makeGroup(Seq kids, std::string_view lead = "");
// A sequence of fresh nodes (an initializer list would copy them).
template <class... N> Seq seqOf(N&&... nodes) {
    Seq s;
    s.reserve(sizeof...(nodes));
    (s.push_back(std::move(nodes)), ...);
    return s;
}
Node clone(const Node& n);
Seq clone(const Seq& s);

bool isWord(const Node& n);                         // Word or Quoted
bool isKeyword(const Node& n, std::string_view kw); // unquoted word, case-insensitive (kw in upper case)
bool isKind(const Node& n, TokenKind kind);
bool isOp(const Node& n, std::string_view op);
// The group holds a query: its first node is SELECT or WITH.
bool isSubquery(const Node& n);
bool startsQuery(const Seq& s);

inline void append(Seq& out, Seq&& more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}
// The nodes [from, to) of s, moved out (s keeps empty husks there).
Seq take(Seq& s, std::size_t from, std::size_t to);

// Splits at top-level tokens of the given kind (separators dropped), moving the nodes.
std::vector<Seq> splitAt(Seq&& s, TokenKind kind);
// A Quoted name whose content is all upper case (A-Z, digits, _, $, #).
bool isUpperQuoted(std::string_view quotedText);
// Identifier as PostgreSQL resolves it, upper-cased for comparison with Oracle names.
std::string normalName(const Node& n);

} // namespace dataaccess::sql
