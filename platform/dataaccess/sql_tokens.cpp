#include "dataaccess/sql_tokens.h"

#include "dataaccess/oracle_translator.h"

namespace dataaccess::sql {

namespace {

bool isWordStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool isWordChar(unsigned char c) {
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Oracle's alternative quoting q'[...]' as an ordinary literal.
std::string standardLiteral(std::string_view content) {
    std::string out = "'";
    for (char c : content) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

char closingDelimiter(char open) {
    switch (open) {
    case '[': return ']';
    case '{': return '}';
    case '(': return ')';
    case '<': return '>';
    default: return open;
    }
}

} // namespace

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> out;
    std::string lead;
    const size_t n = text.size();
    size_t i = 0;
    auto push = [&](TokenKind kind, std::string t, std::string name = {}) {
        out.push_back(Token{kind, std::move(t), std::move(lead), std::move(name)});
        lead.clear();
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            lead += static_cast<char>(c);
            ++i;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n') ++i;
            lead += '\n';
            if (i < n) ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) throw TranslationError("comentário /* sem fim no comando");
            const std::string_view body = text.substr(i + 2, end - i - 2);
            // PostgreSQL nests block comments; Oracle does not. Such a comment is dropped.
            if (body.find("/*") == std::string_view::npos)
                lead += std::string(text.substr(i, end + 2 - i));
            else
                lead += ' ';
            i = end + 2;
        } else if (c == '\'') {
            size_t j = i + 1;
            for (;;) {
                if (j >= n) throw TranslationError("literal de texto sem fim no comando");
                if (text[j] == '\'') {
                    if (j + 1 < n && text[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            push(TokenKind::String, std::string(text.substr(i, j + 1 - i)));
            i = j + 1;
        } else if (c == '"') {
            size_t j = i + 1;
            for (;;) {
                if (j >= n) throw TranslationError("identificador entre aspas sem fim no comando");
                if (text[j] == '"') {
                    if (j + 1 < n && text[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            push(TokenKind::Quoted, std::string(text.substr(i, j + 1 - i)));
            i = j + 1;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(text[i + 1])) &&
                                  (out.empty() || (out.back().kind != TokenKind::Word &&
                                                   out.back().kind != TokenKind::Quoted)))) {
            size_t j = i;
            while (j < n && isDigit(static_cast<unsigned char>(text[j]))) ++j;
            if (j < n && text[j] == '.' && !(j + 1 < n && text[j + 1] == '.')) {
                ++j;
                while (j < n && isDigit(static_cast<unsigned char>(text[j]))) ++j;
            }
            if (j < n && (text[j] == 'e' || text[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
                if (k < n && isDigit(static_cast<unsigned char>(text[k]))) {
                    j = k;
                    while (j < n && isDigit(static_cast<unsigned char>(text[j]))) ++j;
                }
            }
            push(TokenKind::Number, std::string(text.substr(i, j - i)));
            i = j;
        } else if (isWordStart(c)) {
            size_t j = i;
            while (j < n && isWordChar(static_cast<unsigned char>(text[j]))) ++j;
            const std::string word(text.substr(i, j - i));
            const std::string up = upper(word);
            if (j < n && text[j] == '\'' && (up == "Q" || up == "NQ") && j + 1 < n) {
                const char open = text[j + 1];
                const char close = closingDelimiter(open);
                size_t k = j + 2;
                while (k + 1 < n && !(text[k] == close && text[k + 1] == '\'')) ++k;
                if (k + 1 >= n) throw TranslationError("literal q'...' sem fim no comando");
                push(TokenKind::String, standardLiteral(text.substr(j + 2, k - j - 2)));
                i = k + 2;
            } else if (j < n && text[j] == '\'' && up == "N") {
                // N'...' is accepted by PostgreSQL as it stands: read the literal that follows.
                i = j;
                size_t k = i + 1;
                for (;;) {
                    if (k >= n) throw TranslationError("literal de texto sem fim no comando");
                    if (text[k] == '\'') {
                        if (k + 1 < n && text[k + 1] == '\'') {
                            k += 2;
                            continue;
                        }
                        break;
                    }
                    ++k;
                }
                push(TokenKind::String, std::string(text.substr(i, k + 1 - i)));
                i = k + 1;
            } else {
                push(TokenKind::Word, word);
                i = j;
            }
        } else if (c == ':') {
            if (i + 1 < n && isWordChar(static_cast<unsigned char>(text[i + 1]))) {
                size_t j = i + 1;
                while (j < n && isWordChar(static_cast<unsigned char>(text[j]))) ++j;
                push(TokenKind::Bind, std::string(text.substr(i, j - i)), std::string(text.substr(i + 1, j - i - 1)));
                i = j;
            } else if (i + 1 < n && text[i + 1] == '=') {
                push(TokenKind::Op, ":=");
                i += 2;
            } else {
                push(TokenKind::Op, ":");
                ++i;
            }
        } else if (c == '(') {
            size_t j = i + 1;
            while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
            size_t k = j;
            if (k < n && text[k] == '+') {
                ++k;
                while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n')) ++k;
                if (k < n && text[k] == ')') {
                    push(TokenKind::OuterJoin, "(+)");
                    i = k + 1;
                    continue;
                }
            }
            push(TokenKind::Open, "(");
            ++i;
        } else if (c == ')') {
            push(TokenKind::Close, ")");
            ++i;
        } else if (c == ',') {
            push(TokenKind::Comma, ",");
            ++i;
        } else if (c == ';') {
            push(TokenKind::Semicolon, ";");
            ++i;
        } else if (c == '.') {
            push(TokenKind::Dot, ".");
            ++i;
        } else {
            static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "^=", "||", "=>", "**", ".."};
            std::string op(1, static_cast<char>(c));
            for (const char* t : twoChar) {
                if (i + 1 < n && text[i] == t[0] && text[i + 1] == t[1]) {
                    op = t;
                    break;
                }
            }
            i += op.size();
            if (op == "^=") op = "<>";
            push(TokenKind::Op, op);
        }
    }
    return out;
}

namespace {

Seq buildLevel(const std::vector<Token>& tokens, size_t& pos, bool nested) {
    Seq seq;
    while (pos < tokens.size()) {
        const Token& t = tokens[pos];
        if (t.kind == TokenKind::Close) {
            if (!nested) throw TranslationError("parêntese ')' sem '(' correspondente no comando");
            return seq;
        }
        Node node;
        node.tok = t;
        ++pos;
        if (t.kind == TokenKind::Open) {
            node.group = true;
            node.kids = buildLevel(tokens, pos, true);
            if (pos >= tokens.size()) throw TranslationError("parêntese '(' sem ')' correspondente no comando");
            node.close = tokens[pos++];
        }
        seq.push_back(std::move(node));
    }
    if (nested) throw TranslationError("parêntese '(' sem ')' correspondente no comando");
    return seq;
}

void emitInto(std::string& out, const Token& t) {
    out += t.lead;
    if (t.lead.empty() && !out.empty() && !t.text.empty()) {
        const unsigned char last = static_cast<unsigned char>(out.back());
        const unsigned char first = static_cast<unsigned char>(t.text.front());
        const bool lastWordy = isWordChar(last) || last == '\'' || last == '"';
        const bool firstWordy = isWordChar(first) || first == '\'' || first == '"';
        // Keep words apart, and never glue two operator characters into a comment or another operator.
        const bool bothOps = !lastWordy && !firstWordy && std::string_view("-+*/<>=!|^~@%&").find(last) != std::string_view::npos &&
                             std::string_view("-+*/<>=!|^~@%&").find(first) != std::string_view::npos;
        if ((lastWordy && firstWordy) || bothOps) out += ' ';
    }
    out += t.text;
}

void emitSeq(std::string& out, const Seq& seq) {
    for (const Node& n : seq) {
        emitInto(out, n.tok);
        if (n.group) {
            emitSeq(out, n.kids);
            emitInto(out, n.close);
        }
    }
}

} // namespace

Seq buildTree(const std::vector<Token>& tokens) {
    size_t pos = 0;
    return buildLevel(tokens, pos, false);
}

std::string emit(const Seq& seq) {
    std::string out;
    emitSeq(out, seq);
    const size_t first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = out.find_last_not_of(" \t\r\n");
    return out.substr(first, last + 1 - first);
}

Node makeToken(TokenKind kind, std::string text, std::string lead) {
    Node n;
    n.tok = Token{kind, std::move(text), std::move(lead), {}};
    return n;
}

Node makeGroup(Seq kids, std::string lead) {
    Node n;
    n.group = true;
    n.tok = Token{TokenKind::Open, "(", std::move(lead), {}};
    n.kids = std::move(kids);
    n.close = Token{TokenKind::Close, ")", "", {}};
    return n;
}

bool isWord(const Node& n) {
    return !n.group && (n.tok.kind == TokenKind::Word || n.tok.kind == TokenKind::Quoted);
}

bool isKeyword(const Node& n, std::string_view kw) {
    return !n.group && n.tok.kind == TokenKind::Word && upper(n.tok.text) == kw;
}

bool isKind(const Node& n, TokenKind kind) { return !n.group && n.tok.kind == kind; }

bool isOp(const Node& n, std::string_view op) {
    return !n.group && n.tok.kind == TokenKind::Op && n.tok.text == op;
}

bool startsQuery(const Seq& s) {
    return !s.empty() && (isKeyword(s.front(), "SELECT") || isKeyword(s.front(), "WITH"));
}

bool isSubquery(const Node& n) { return n.group && startsQuery(n.kids); }

std::vector<Seq> splitAt(const Seq& s, TokenKind kind) {
    std::vector<Seq> parts(1);
    for (const Node& n : s) {
        if (isKind(n, kind))
            parts.emplace_back();
        else
            parts.back().push_back(n);
    }
    return parts;
}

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

std::string normalName(const Node& n) {
    if (n.tok.kind == TokenKind::Word) return upper(n.tok.text);
    std::string body = n.tok.text.size() >= 2 ? n.tok.text.substr(1, n.tok.text.size() - 2) : n.tok.text;
    bool foldable = !body.empty();
    for (char c : body)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#')) foldable = false;
    return foldable ? upper(body) : body;
}

} // namespace dataaccess::sql
