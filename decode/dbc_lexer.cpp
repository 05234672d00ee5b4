#include "decode/dbc_lexer.h"

#include <stdexcept>

namespace tvr {

namespace {

bool ident_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool ident_char(char c)
{
    return ident_start(c) || (c >= '0' && c <= '9');
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the run of name characters at the start of `s` (which starts with a digit) is a name
// rather than a number: it holds a letter or '_' that is not the exponent of a number (1e5, 2E-3).
bool digit_name(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && digit(s[i]))
        ++i;
    if (i == s.size() || !ident_char(s[i]))
        return false;
    if (s[i] == 'e' || s[i] == 'E') {
        std::size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            return false; // 1e+5 or 1e-5
        std::size_t d = k;
        while (d < s.size() && digit(s[d]))
            ++d;
        if (d > k && (d == s.size() || !ident_char(s[d])))
            return false; // 1e5
    }
    return true;
}

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::uint32_t characters(std::string_view s)
{
    std::uint32_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

const DbcToken& DbcLexer::peek()
{
    if (!peeked_) {
        peek_ = scan();
        peeked_ = true;
    }
    return peek_;
}

DbcToken DbcLexer::next()
{
    if (peeked_) {
        peeked_ = false;
        return peek_;
    }
    return scan();
}

DbcToken DbcLexer::scan()
{
    DbcToken t;
    bool first = pos_ == 0;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
            ++pos_;
            ++line_;
            line_start_ = pos_;
            first = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++pos_;
        } else {
            break;
        }
    }
    t.line = line_;
    t.line_first = first;
    if (pos_ >= text_.size()) {
        t.kind = DbcToken::Kind::End;
        t.text = text_.substr(text_.size());
        return t;
    }
    const std::size_t start = pos_;
    const char c = text_[pos_];
    if (ident_start(c)) {
        while (pos_ < text_.size() && ident_char(text_[pos_]))
            ++pos_;
        t.kind = DbcToken::Kind::Identifier;
        t.text = text_.substr(start, pos_ - start);
    } else if (digit(c) && digit_name(text_.substr(pos_))) {
        // Names such as 2017_5 or 0_COUNTER, which other tools accept.
        while (pos_ < text_.size() && ident_char(text_[pos_]))
            ++pos_;
        t.kind = DbcToken::Kind::Identifier;
        t.text = text_.substr(start, pos_ - start);
    } else if (digit(c) || (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1]))) {
        while (pos_ < text_.size() && (digit(text_[pos_]) || text_[pos_] == '.'))
            ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            std::size_t p = pos_ + 1;
            if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
                ++p;
            if (p < text_.size() && digit(text_[p])) {
                while (p < text_.size() && digit(text_[p]))
                    ++p;
                pos_ = p;
            }
        }
        t.kind = DbcToken::Kind::Number;
        t.text = text_.substr(start, pos_ - start);
    } else if (c == '"') {
        t.kind = DbcToken::Kind::String;
        ++pos_;
        const std::size_t body = pos_;
        t.text = text_.substr(body, 0); // locates the error below
        while (true) {
            if (pos_ >= text_.size()) {
                throw DbcUnterminatedString{t.line, column(t)};
            }
            const char s = text_[pos_];
            if (s == '\\' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\\')) {
                pos_ += 2;
                continue;
            }
            if (s == '"')
                break;
            if (s == '\n') {
                ++line_;
                line_start_ = pos_ + 1;
            }
            ++pos_;
        }
        t.kind = DbcToken::Kind::String;
        t.text = text_.substr(body, pos_ - body);
        ++pos_;
    } else {
        // One character, whole even when it is a multi-byte one.
        ++pos_;
        while (pos_ < text_.size() && (static_cast<unsigned char>(text_[pos_]) & 0xC0) == 0x80)
            ++pos_;
        t.kind = DbcToken::Kind::Punct;
        t.text = text_.substr(start, pos_ - start);
    }
    return t;
}

std::uint32_t DbcLexer::column(const DbcToken& token) const
{
    // Walk back from the token to its line's start; a string token's text starts after the quote.
    std::size_t at = static_cast<std::size_t>(token.text.data() - text_.data());
    if (token.kind == DbcToken::Kind::String && at > 0)
        --at;
    std::size_t begin = at;
    while (begin > 0 && text_[begin - 1] != '\n')
        --begin;
    return characters(text_.substr(begin, at - begin)) + 1;
}

std::uint32_t DbcLexer::end_column() const
{
    return characters(text_.substr(line_start_, pos_ - line_start_)) + 1;
}

std::string dbc_unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
            ++i;
        else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // line ends inside a text read as "\n" whatever the file uses
        out += text[i];
    }
    return out;
}

} // namespace tvr
