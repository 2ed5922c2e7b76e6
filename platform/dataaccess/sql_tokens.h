#pragma once
// Tokens and parenthesis trees of Oracle-dialect statement texts, the material of every rewrite.

#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::sql {

enum class TokenKind {
    Word,       // unquoted identifier or keyword
    Quoted,     // "quoted identifier", text includes the quotes
    String,     // 'literal', text as written (doubled quotes kept)
    Number,
    Bind,       // :NAME or :1; name holds NAME
    Op,         // operators and other punctuation
    Open,       // (
    Close,      // )
    Comma,
    Semicolon,
    Dot,
    OuterJoin,  // (+)
};

struct Token {
    TokenKind kind = TokenKind::Op;
    std::string text; // what is emitted
    std::string lead; // whitespace and kept comments before the token
    std::string name; // Bind only: the parameter name without ':'
};

// A token, or a parenthesised group: tok is '(' and close is ')'.
struct Node {
    Token tok;
    bool group = false;
    std::vector<Node> kids;
    Token close;
};

using Seq = std::vector<Node>;

// Comments "--" are dropped; "/* */" comments are kept in the lead unless they could nest in PostgreSQL.
std::vector<Token> tokenize(std::string_view text);
Seq buildTree(const std::vector<Token>& tokens);
std::string emit(const Seq& seq);

std::string upper(std::string_view s);
std::string lower(std::string_view s);

Node makeToken(TokenKind kind, std::string text, std::string lead = " ");
inline Node makeWord(std::string text, std::string lead = " ") {
    return makeToken(TokenKind::Word, std::move(text), std::move(lead));
}
Node makeGroup(Seq kids, std::string lead = "");

bool isWord(const Node& n);                        // Word or Quoted
bool isKeyword(const Node& n, std::string_view kw); // unquoted word, case-insensitive
bool isKind(const Node& n, TokenKind kind);
bool isOp(const Node& n, std::string_view op);
// The group holds a query: its first node is SELECT or WITH.
bool isSubquery(const Node& n);
bool startsQuery(const Seq& s);

inline void append(Seq& out, const Seq& more) { out.insert(out.end(), more.begin(), more.end()); }

// Splits at top-level tokens of the given kind (separators dropped).
std::vector<Seq> splitAt(const Seq& s, TokenKind kind);
// A Quoted name whose content is all upper case (A-Z, digits, _, $, #).
bool isUpperQuoted(std::string_view quotedText);
// Identifier as PostgreSQL resolves it, upper-cased for comparison with Oracle names.
std::string normalName(const Node& n);

} // namespace dataaccess::sql
