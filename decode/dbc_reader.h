// Reading DBC signal databases. The grammar accepted is written out in dbc_grammar.md beside this
// file. Reading is all or nothing: an error names the file, line and column and what was expected,
// and nothing of that file is kept.
#pragma once

#include "decode/dbc.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

class DbcError : public std::runtime_error {
public:
    DbcError(std::string file, std::uint32_t line, std::uint32_t column, const std::string& what);
    const std::string& file() const { return file_; }
    std::uint32_t line() const { return line_; }
    std::uint32_t column() const { return column_; }

private:
    std::string file_;
    std::uint32_t line_;
    std::uint32_t column_;
};

// Largest file load_dbc reads.
inline constexpr std::uintmax_t dbc_size_limit = 64u << 20;

// The text as UTF-8: a UTF-8 byte order mark is dropped, and text that is not valid UTF-8 is read
// as Latin-1 (the other encoding such files come in).
std::string dbc_text_utf8(std::string_view bytes);

// Reads a database from the bytes of a file; `file` names it in errors. Throws DbcError.
Database read_dbc(std::string_view bytes, std::string file);

// Reads a database file. Throws DbcError for its content, std::runtime_error when it cannot be read.
Database load_dbc(const std::filesystem::path& path);

// The warnings to show a user, in file order: the first `shown`, then "FILE: N more warnings".
std::vector<std::string> shown_warnings(const Database& db, std::size_t shown = 20);

} // namespace tvr
