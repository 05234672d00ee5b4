// Tokens of a DBC file. Strings may span lines; line ends are "\n" or "\r\n".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

struct DbcToken {
    enum class Kind : std::uint8_t { End, Identifier, Number, String, Punct };
    Kind kind = Kind::End;
    std::string_view text; // a string's text without its quotes, escapes not yet resolved
    std::uint32_t line = 1;
    bool line_first = false; // the first token of its line

    bool is(char c) const { return kind == Kind::Punct && text.size() == 1 && text[0] == c; }
    bool is(std::string_view word) const { return kind == Kind::Identifier && text == word; }
};

// Thrown by the lexer for a string that is never closed; the reader turns it into a located error.
struct DbcUnterminatedString {
    std::uint32_t line;
    std::uint32_t column;
};

class DbcLexer {
public:
    // `text` is UTF-8 and outlives the lexer.
    explicit DbcLexer(std::string_view text) : text_(text) {}

    DbcToken next();
    const DbcToken& peek();

    // Column (1-based, in characters) where `token` starts.
    std::uint32_t column(const DbcToken& token) const;
    // Line and column just past the last character read, for errors at the end of the text.
    std::uint32_t line() const { return line_; }
    std::uint32_t end_column() const;
    std::string_view text() const { return text_; }

private:
    DbcToken scan();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::size_t line_start_ = 0;
    bool peeked_ = false;
    DbcToken peek_;
};

// A string token's text with \" and \\ resolved and line ends as "\n".
std::string dbc_unescape(std::string_view text);

} // namespace tvr
