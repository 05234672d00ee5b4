// The statements of a DBC file, read token by token. Everything that refers to a message is kept
// aside and applied by resolve() (dbc_resolve.cpp) once the whole file has been read.
#include "decode/dbc_reader.h"

#include "decode/dbc_j1939.h"
#include "decode/dbc_lexer.h"
#include "decode/dbc_parse.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>

namespace tvr {

DbcError::DbcError(std::string file, std::uint32_t line, std::uint32_t column, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what),
      file_(std::move(file)), line_(line), column_(column)
{
}

namespace dbc_detail {

void Parse::fail(Place at, const std::string& what) const
{
    throw DbcError(file, at.line, at.column, what);
}

namespace {

// Statements this reader understands; an unknown statement is skipped up to its ';' or to the next
// line that starts with one of these.
constexpr std::array<std::string_view, 16> statements = {
    "VERSION",     "NS_", "BS_",  "BU_",        "BO_",          "SG_",         "CM_",       "BA_DEF_",
    "BA_DEF_DEF_", "BA_", "VAL_", "VAL_TABLE_", "SIG_VALTYPE_", "SG_MUL_VAL_", "BO_TX_BU_", "EV_"};

// Statements of the format that carry nothing this program uses: skipped without a word.
constexpr std::array<std::string_view, 19> skipped_statements = {
    "ENVVAR_DATA_", "SGTYPE_",          "SGTYPE_VAL_", "BA_DEF_SGTYPE_", "BA_SGTYPE_",      "SIG_TYPE_REF_",
    "SIG_GROUP_",   "SIGTYPE_VALTYPE_", "BA_DEF_REL_", "BA_REL_",        "BA_DEF_DEF_REL_", "BU_SG_REL_",
    "BU_EV_REL_",   "BU_BO_REL_",       "CAT_DEF_",    "CAT_",           "FILTER",          "EV_DATA_",
    "NS_DESC_"};

bool one_of(const DbcToken& t, std::span<const std::string_view> words)
{
    if (t.kind != DbcToken::Kind::Identifier)
        return false;
    for (std::string_view s : words)
        if (t.text == s)
            return true;
    return false;
}

bool is_statement(const DbcToken& t)
{
    return one_of(t, statements) || one_of(t, skipped_statements);
}

bool digit_first(std::string_view name)
{
    return !name.empty() && name[0] >= '0' && name[0] <= '9';
}

std::string describe(const DbcToken& t)
{
    switch (t.kind) {
    case DbcToken::Kind::End:
        return "the end of the file";
    case DbcToken::Kind::String:
        return "a text";
    default: {
        std::string text(t.text.substr(0, 40));
        return "'" + text + "'";
    }
    }
}

class Reader {
public:
    Reader(Parse& parse, std::string_view text) : p_(parse), lex_(text) {}

    void run()
    {
        try {
            if (lex_.peek().kind == DbcToken::Kind::End)
                p_.fail({1, 1}, "the file is empty: it holds no signal database");
            while (lex_.peek().kind != DbcToken::Kind::End)
                statement();
        } catch (const DbcUnterminatedString& e) {
            p_.fail({e.line, e.column}, "expected '\"' to close the text that starts here");
        }
    }

private:
    Place place(const DbcToken& t) const { return {t.line, lex_.column(t)}; }

    [[noreturn]] void expected(const DbcToken& found, const std::string& what)
    {
        p_.fail(place(found), "expected " + what + ", found " + describe(found));
    }

    DbcToken take(DbcToken::Kind kind, const std::string& what)
    {
        DbcToken t = lex_.next();
        if (t.kind != kind)
            expected(t, what);
        return t;
    }

    void punct(char c, const std::string& what)
    {
        DbcToken t = lex_.next();
        if (!t.is(c)) {
            // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) about "literal" + std::string&&.
            std::string text(1, '\'');
            text += c;
            text += "' ";
            text += what;
            expected(t, text);
        }
    }

    bool accept(char c)
    {
        if (lex_.peek().is(c)) {
            lex_.next();
            return true;
        }
        return false;
    }

    std::string identifier(const std::string& what)
    {
        return std::string(take(DbcToken::Kind::Identifier, what).text);
    }

    // A message or signal name; one that starts with a digit is read with a warning.
    std::string name(const std::string& what)
    {
        const DbcToken t = take(DbcToken::Kind::Identifier, what);
        if (digit_first(t.text))
            p_.warn(place(t), "the name " + std::string(t.text) + " starts with a digit");
        return std::string(t.text);
    }
    std::string text(const std::string& what)
    {
        return dbc_unescape(take(DbcToken::Kind::String, what).text);
    }

    double number(const std::string& what, std::optional<Decimal>* decimal = nullptr)
    {
        bool negative = false;
        if (lex_.peek().is('-') || lex_.peek().is('+'))
            negative = lex_.next().text[0] == '-';
        DbcToken t = lex_.next();
        double v = 0;
        if (t.kind != DbcToken::Kind::Number)
            expected(t, what);
        auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        if (r.ec != std::errc{} || r.ptr != t.text.data() + t.text.size())
            expected(t, what);
        if (decimal)
            *decimal = parse_decimal(t.text, negative);
        return negative ? -v : v;
    }

    std::uint64_t unsigned_number(const std::string& what, std::uint64_t limit = ~std::uint64_t{0})
    {
        DbcToken t = lex_.next();
        std::uint64_t v = 0;
        if (t.kind != DbcToken::Kind::Number)
            expected(t, what);
        auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        if (r.ec != std::errc{} || r.ptr != t.text.data() + t.text.size() || v > limit)
            expected(t, what);
        return v;
    }

    // A value of a value table: a whole number, negative for signed signals. Some tools write it as
    // a decimal (1.0, 1e1); a whole one is read with a warning.
    std::int64_t table_value()
    {
        const DbcToken at = lex_.peek();
        const bool negative = accept('-');
        const DbcToken t = lex_.peek();
        if (t.kind == DbcToken::Kind::Number && t.text.find_first_of(".eE") != std::string_view::npos) {
            lex_.next();
            double v = 0;
            const auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
            if (r.ec != std::errc{} || r.ptr != t.text.data() + t.text.size() || std::floor(v) != v ||
                v >= 9.2e18)
                expected(t, "a whole number for a value text");
            const std::string sign = negative ? "-" : "";
            p_.warn(place(at), "the value " + sign + std::string(t.text) +
                                   " is written as a decimal; read as " + sign +
                                   std::to_string(static_cast<std::int64_t>(v)));
            return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
        }
        const std::uint64_t v = unsigned_number("a whole number for a value text");
        if (negative) {
            if (v > std::uint64_t{1} << 63)
                expected(at, "a value within 64 bits");
            return static_cast<std::int64_t>(~v + 1);
        }
        return static_cast<std::int64_t>(v); // values above 2^63 keep their 64-bit pattern
    }

    std::uint32_t message_id()
    {
        return static_cast<std::uint32_t>(unsigned_number("a message identifier", 0xFFFFFFFFu));
    }

    // A statement ends at ';'. A missing ';' is forgiven when the next line starts a new statement.
    void end(const std::string& what)
    {
        if (accept(';'))
            return;
        const DbcToken& t = lex_.peek();
        if (t.kind == DbcToken::Kind::End || (t.line_first && is_statement(t)))
            return;
        expected(t, "';' to end the " + what);
    }

    void skip_unknown()
    {
        while (true) {
            const DbcToken& t = lex_.peek();
            if (t.kind == DbcToken::Kind::End || (t.line_first && is_statement(t)))
                return;
            if (lex_.next().is(';'))
                return;
        }
    }

    void statement()
    {
        const DbcToken t = lex_.next();
        if (t.kind != DbcToken::Kind::Identifier)
            expected(t, "a section keyword such as BO_, SG_, CM_ or VAL_");
        current_ = t.is("SG_") ? current_ : std::nullopt;
        if (t.is("VERSION"))
            p_.db.version = text("the version text after VERSION");
        else if (t.is("NS_"))
            new_symbols();
        else if (t.is("BS_"))
            bit_timing();
        else if (t.is("BU_"))
            nodes();
        else if (t.is("BO_"))
            message(t);
        else if (t.is("SG_"))
            signal(t);
        else if (t.is("CM_"))
            comment(t);
        else if (t.is("BA_DEF_"))
            attribute_definition();
        else if (t.is("BA_DEF_DEF_"))
            attribute_default(t);
        else if (t.is("BA_"))
            attribute(t);
        else if (t.is("VAL_"))
            value_texts(t);
        else if (t.is("VAL_TABLE_"))
            value_table();
        else if (t.is("SIG_VALTYPE_"))
            value_type(t);
        else if (t.is("SG_MUL_VAL_"))
            mux_values(t);
        else if (t.is("BO_TX_BU_"))
            senders(t);
        else {
            if (!one_of(t, skipped_statements) && !t.is("EV_"))
                p_.warn(place(t), "unknown statement " + std::string(t.text.substr(0, 40)) + " skipped");
            skip_unknown();
        }
    }

    void new_symbols()
    {
        const DbcToken keyword_place = lex_.peek();
        punct(':', "after NS_");
        // The list of symbols is indented under NS_ and ends at the first line that starts at the
        // left margin. Some tools write the list at the margin too: a name alone on its line is
        // still one of the list, a statement has more on its line.
        bool margin = false;
        while (true) {
            const DbcToken& t = lex_.peek();
            if (t.kind == DbcToken::Kind::End)
                p_.fail(place(t), "the file ends inside the NS_ list: it was cut short");
            if (t.kind != DbcToken::Kind::Identifier || t.is("BS_") || t.is("BU_") || t.is("BO_"))
                break;
            if (t.line_first && lex_.column(t) == 1) {
                DbcLexer ahead = lex_;
                ahead.next();
                if (!ahead.peek().line_first && ahead.peek().kind != DbcToken::Kind::End)
                    break;
                margin = true;
            }
            lex_.next();
        }
        if (margin)
            p_.warn(place(keyword_place), "the NS_ list starts at the left margin");
    }

    void bit_timing()
    {
        punct(':', "after BS_");
        if (lex_.peek().kind == DbcToken::Kind::Number && !lex_.peek().line_first) {
            unsigned_number("the baud rate");
            punct(':', "after the baud rate");
            unsigned_number("BTR1");
            punct(',', "between BTR1 and BTR2");
            unsigned_number("BTR2");
        }
    }

    void nodes()
    {
        punct(':', "after BU_");
        while (lex_.peek().kind == DbcToken::Kind::Identifier && !is_statement(lex_.peek())) {
            DbcNode n;
            n.name = std::string(lex_.next().text);
            p_.db.nodes.push_back(std::move(n));
        }
    }

    void message(const DbcToken& keyword)
    {
        DbcMessage m;
        m.id = message_id();
        m.name = name("the message name");
        punct(':', "after the message name");
        m.length = static_cast<std::uint32_t>(unsigned_number("the message length in bytes (0..64)", 64));
        if (lex_.peek().kind == DbcToken::Kind::Identifier && !lex_.peek().line_first)
            m.transmitter = std::string(lex_.next().text);
        p_.db.messages.push_back(std::move(m));
        p_.message_places.push_back(place(keyword));
        p_.sites.emplace_back();
        current_ = p_.db.messages.size() - 1;
    }

    void signal(const DbcToken& keyword)
    {
        if (!current_)
            p_.fail(place(keyword), "expected SG_ only in the lines after its message's BO_");
        DbcSignal s;
        SignalSite site;
        site.place = place(keyword);
        s.name = name("the signal name");
        if (lex_.peek().kind == DbcToken::Kind::Identifier) {
            const DbcToken mux = lex_.next();
            if (mux.text == "m")
                p_.warn(place(mux), "signal " + s.name +
                                        ": the multiplexer indicator 'm' has no value; the signal is "
                                        "read as always present");
            else if (!multiplexer(mux.text, s, site))
                expected(mux, "a multiplexer indicator (M, m<value> or m<value>M) or ':'");
        }
        punct(':', "after the signal name");
        const std::uint64_t start = unsigned_number("the start bit", 511);
        punct('|', "between start bit and length");
        const std::uint64_t length = unsigned_number("the signal length in bits (1..64)", 64);
        punct('@', "before the byte order");
        const DbcToken order = lex_.next();
        if (order.kind != DbcToken::Kind::Number || (order.text != "0" && order.text != "1"))
            expected(order, "the byte order, 1 (Intel) or 0 (Motorola)");
        const DbcToken sign = lex_.next();
        if (!sign.is('+') && !sign.is('-'))
            expected(sign, "'+' (unsigned) or '-' (signed) after the byte order");
        s.layout.start_bit = static_cast<std::uint16_t>(start);
        s.layout.length = static_cast<std::uint8_t>(length);
        s.layout.order = order.text == "1" ? ByteOrder::Intel : ByteOrder::Motorola;
        s.layout.type = sign.is('-') ? ValueType::Signed : ValueType::Unsigned;
        punct('(', "before the factor");
        s.layout.factor = number("the factor", &s.factor_decimal);
        punct(',', "between factor and offset");
        s.layout.offset = number("the offset", &s.offset_decimal);
        punct(')', "after the offset");
        punct('[', "before the minimum");
        s.minimum = number("the minimum");
        punct('|', "between minimum and maximum");
        s.maximum = number("the maximum");
        punct(']', "after the maximum");
        s.unit = text("the unit text");
        // Receivers: names on the same line, separated by commas or spaces.
        while (!lex_.peek().line_first) {
            if (lex_.peek().kind == DbcToken::Kind::Identifier)
                s.receivers.emplace_back(lex_.next().text);
            else if (!accept(','))
                break;
        }
        DbcMessage& m = p_.db.messages[*current_];
        m.signal_list.push_back(std::move(s));
        p_.sites[*current_].push_back(site);
    }

    // M, mN or mNM.
    static bool multiplexer(std::string_view t, DbcSignal& s, SignalSite& site)
    {
        if (t == "M") {
            s.multiplexor = true;
            return true;
        }
        if (t.size() < 2 || t[0] != 'm')
            return false;
        std::string_view digits = t.substr(1);
        if (digits.back() == 'M') {
            s.multiplexor = true;
            digits.remove_suffix(1);
        }
        std::uint64_t v = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (digits.empty() || r.ec != std::errc{} || r.ptr != digits.data() + digits.size())
            return false;
        site.mux_value = v;
        return true;
    }

    void comment(const DbcToken& keyword)
    {
        CommentLine c;
        c.place = place(keyword);
        const DbcToken& t = lex_.peek();
        if (t.kind == DbcToken::Kind::String) {
            p_.db.comment = text("the comment");
            end("comment");
            return;
        }
        const DbcToken kind = lex_.next();
        if (kind.is("BU_")) {
            c.object = Object::Node;
            c.name = identifier("the node name");
        } else if (kind.is("BO_")) {
            c.object = Object::Message;
            c.message = message_id();
        } else if (kind.is("SG_")) {
            c.object = Object::Signal;
            c.message = message_id();
            c.name = identifier("the signal name");
        } else if (kind.is("EV_")) {
            c.object = Object::EnvironmentVariable;
            c.name = identifier("the environment variable name");
        } else {
            expected(kind, "a comment text or BU_, BO_, SG_ or EV_ after CM_");
        }
        c.text = text("the comment text");
        end("comment");
        if (c.object != Object::EnvironmentVariable)
            p_.comments.push_back(std::move(c));
    }

    // BU_, BO_, SG_ or EV_ before an attribute's name, or nothing for the network.
    Object attribute_object()
    {
        const DbcToken& t = lex_.peek();
        Object o = Object::Network;
        if (t.is("BU_"))
            o = Object::Node;
        else if (t.is("BO_"))
            o = Object::Message;
        else if (t.is("SG_"))
            o = Object::Signal;
        else if (t.is("EV_"))
            o = Object::EnvironmentVariable;
        else
            return o;
        lex_.next();
        return o;
    }

    AttributeValue attribute_value()
    {
        const DbcToken& t = lex_.peek();
        if (t.kind == DbcToken::Kind::String)
            return text("the attribute value");
        return number("the attribute value (a number or a text)");
    }

    void attribute_definition()
    {
        AttributeDefinition d;
        d.object = static_cast<AttributeDefinition::Object>(attribute_object());
        d.name = text("the attribute name");
        const DbcToken type = lex_.next();
        if (type.is("INT") || type.is("HEX") || type.is("FLOAT")) {
            d.type = type.is("INT")   ? AttributeDefinition::Type::Int
                     : type.is("HEX") ? AttributeDefinition::Type::Hex
                                      : AttributeDefinition::Type::Float;
            d.minimum = number("the attribute's minimum");
            d.maximum = number("the attribute's maximum");
        } else if (type.is("STRING")) {
            d.type = AttributeDefinition::Type::String;
        } else if (type.is("ENUM")) {
            d.type = AttributeDefinition::Type::Enum;
            if (lex_.peek().kind == DbcToken::Kind::String) {
                d.enum_values.push_back(text("an enumeration text"));
                while (accept(','))
                    d.enum_values.push_back(text("an enumeration text after ','"));
            }
        } else {
            expected(type, "the attribute type INT, HEX, FLOAT, STRING or ENUM");
        }
        end("attribute definition");
        p_.db.attribute_definitions.push_back(std::move(d));
    }

    void attribute_default(const DbcToken& keyword)
    {
        DefaultLine d;
        d.place = place(keyword);
        d.name = text("the attribute name");
        d.value = attribute_value();
        end("attribute default");
        p_.defaults.push_back(std::move(d));
    }

    void attribute(const DbcToken& keyword)
    {
        AttributeLine a;
        a.place = place(keyword);
        a.name = text("the attribute name");
        a.object = attribute_object();
        switch (a.object) {
        case Object::Node:
            a.target = identifier("the node name");
            break;
        case Object::Message:
            a.message = message_id();
            break;
        case Object::Signal:
            a.message = message_id();
            a.target = identifier("the signal name");
            break;
        case Object::EnvironmentVariable:
            a.target = identifier("the environment variable name");
            break;
        case Object::Network:
            break;
        }
        a.value = attribute_value();
        end("attribute");
        if (a.object != Object::EnvironmentVariable)
            p_.attributes.push_back(std::move(a));
    }

    ValueTable value_pairs()
    {
        ValueTable table;
        while (lex_.peek().kind == DbcToken::Kind::Number || lex_.peek().is('-')) {
            const std::int64_t v = table_value();
            table.entries.emplace_back(v, text("the text for the value"));
        }
        return table;
    }

    void value_texts(const DbcToken& keyword)
    {
        if (lex_.peek().kind == DbcToken::Kind::Identifier) { // an environment variable's texts
            lex_.next();
            value_pairs();
            end("value texts");
            return;
        }
        ValueLine v;
        v.place = place(keyword);
        v.message = message_id();
        v.signal = identifier("the signal name");
        v.table = value_pairs();
        end("value texts");
        p_.values.push_back(std::move(v));
    }

    void value_table()
    {
        std::string name = identifier("the value table name");
        ValueTable table = value_pairs();
        end("value table");
        table.normalise();
        p_.db.value_tables.emplace_back(std::move(name), std::move(table));
    }

    void value_type(const DbcToken& keyword)
    {
        ValueTypeLine v;
        v.place = place(keyword);
        v.message = message_id();
        v.signal = identifier("the signal name");
        accept(':');
        const DbcToken at = lex_.peek();
        v.type = unsigned_number("the value type 0 (integer), 1 (float) or 2 (double)");
        if (v.type > 2)
            expected(at, "the value type 0 (integer), 1 (float) or 2 (double)");
        end("value type");
        p_.value_types.push_back(std::move(v));
    }

    void mux_values(const DbcToken& keyword)
    {
        MuxLine m;
        m.place = place(keyword);
        m.message = message_id();
        m.signal = identifier("the multiplexed signal's name");
        m.multiplexor = identifier("the multiplexor signal's name");
        do {
            MuxRange r;
            r.low = unsigned_number("the range's first value");
            punct('-', "between the range's first and last value");
            r.high = unsigned_number("the range's last value");
            if (r.high < r.low)
                p_.fail(m.place, "expected a range whose last value is not below its first");
            m.ranges.push_back(r);
        } while (accept(','));
        end("multiplexer values");
        p_.muxes.push_back(std::move(m));
    }

    void senders(const DbcToken& keyword)
    {
        SendersLine s;
        s.place = place(keyword);
        s.message = message_id();
        punct(':', "after the message identifier");
        while (lex_.peek().kind == DbcToken::Kind::Identifier && !is_statement(lex_.peek())) {
            s.nodes.emplace_back(lex_.next().text);
            accept(',');
        }
        end("list of senders");
        p_.senders.push_back(std::move(s));
    }

    Parse& p_;
    DbcLexer lex_;
    std::optional<std::size_t> current_; // the message SG_ lines belong to
};

} // namespace
} // namespace dbc_detail

namespace {

bool valid_utf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        if (c < 0x80)
            n = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        if (i + n >= s.size() && n > 0)
            return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

} // namespace

std::string dbc_text_utf8(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // Valid UTF-8 stays as it is; anything else is Windows-1252, the code page such files are
    // written in: Latin-1 but for 0x80..0x9F, which hold the euro sign, dashes, quotes and ‰.
    const bool valid = valid_utf8(bytes);
    if (valid)
        return std::string(bytes);
    static constexpr char16_t cp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const char16_t u = c >= 0x80 && c < 0xA0 ? cp1252[c - 0x80] : c;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

Database read_dbc(std::string_view bytes, std::string file)
{
    const std::string text = dbc_text_utf8(bytes);
    dbc_detail::Parse parse;
    parse.file = std::move(file);
    dbc_detail::Reader(parse, text).run();
    dbc_detail::resolve(parse);
    mark_j1939_messages(parse.db);
    parse.db.file = parse.file;
    // Warnings in the order of the file, whichever step found them.
    std::stable_sort(parse.notes.begin(), parse.notes.end(), [](const auto& a, const auto& b) {
        return a.first.line != b.first.line ? a.first.line < b.first.line : a.first.column < b.first.column;
    });
    for (const auto& [at, what] : parse.notes)
        parse.db.warnings.push_back(parse.file + ":" + std::to_string(at.line) + ":" +
                                    std::to_string(at.column) + ": " + what);
    return std::move(parse.db);
}

Database load_dbc(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error(path.string() + " is a folder, not a signal database file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > dbc_size_limit)
        throw std::runtime_error(name + " is larger than " + std::to_string(dbc_size_limit >> 20) +
                                 " MB and is not read as a signal database");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open " + path.string());
    std::string bytes;
    if (!ec)
        bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw std::runtime_error("Cannot read " + path.string());
    return read_dbc(bytes, name);
}

std::vector<std::string> shown_warnings(const Database& db, std::size_t shown)
{
    std::vector<std::string> lines(db.warnings.begin(),
                                   db.warnings.begin() +
                                       static_cast<std::ptrdiff_t>(std::min(shown, db.warnings.size())));
    if (db.warnings.size() > shown)
        lines.push_back(db.file + ": " + std::to_string(db.warnings.size() - shown) + " more warnings");
    return lines;
}

} // namespace tvr
