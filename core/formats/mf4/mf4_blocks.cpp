#include "core/formats/mf4/mf4_blocks.h"

namespace tvr::mf4 {

bool parse_header(const std::uint8_t* p, BlockHeader& header)
{
    auto capital = [](std::uint8_t c) { return c >= 'A' && c <= 'Z'; };
    if (p[0] != '#' || p[1] != '#' || !capital(p[2]) || !capital(p[3]))
        return false;
    header.id[0] = static_cast<char>(p[2]);
    header.id[1] = static_cast<char>(p[3]);
    header.length = get64(p + 8);
    header.link_count = get64(p + 16);
    return header.length >= header_size && header.link_count <= (header.length - header_size) / 8;
}

Block parse_block(const BlockHeader& header, std::string_view whole)
{
    Block block;
    block.id[0] = header.id[0];
    block.id[1] = header.id[1];
    const auto* p = reinterpret_cast<const std::uint8_t*>(whole.data());
    block.links.resize(static_cast<std::size_t>(header.link_count));
    for (std::size_t i = 0; i < block.links.size(); ++i)
        block.links[i] = get64(p + header_size + 8 * i);
    const std::size_t data_at = header_size + 8 * block.links.size();
    if (data_at < whole.size())
        block.data.assign(whole.substr(data_at));
    return block;
}

namespace {

std::string unescaped(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool done = false;
        if (text[i] == '&')
            for (const auto& [name, c] : entities)
                if (text.substr(i, name.size()) == name) {
                    out += c;
                    i += name.size() - 1;
                    done = true;
                    break;
                }
        if (!done)
            out += text[i];
    }
    return out;
}

std::string_view trimmed(std::string_view s)
{
    const std::string_view space = " \t\r\n";
    const std::size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

} // namespace

std::string block_text(const Block& block)
{
    std::string_view text(block.data);
    text = text.substr(0, text.find('\0'));
    if (block.is("TX"))
        return std::string(text);
    const std::size_t open = text.find("<TX>");
    if (open == std::string_view::npos)
        return {};
    std::string_view inner = text.substr(open + 4);
    inner = inner.substr(0, inner.find("</TX>"));
    return unescaped(trimmed(inner));
}

std::string xml_escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::uint64_t BlockBuilder::add(const char* two, std::size_t links, std::size_t data_size)
{
    bytes_.resize((bytes_.size() + 7) / 8 * 8, '\0');
    const std::uint64_t address = end();
    const std::size_t length = header_size + 8 * links + data_size;
    bytes_.resize(bytes_.size() + length, '\0');
    std::uint8_t* p = at(address);
    p[0] = '#';
    p[1] = '#';
    p[2] = static_cast<std::uint8_t>(two[0]);
    p[3] = static_cast<std::uint8_t>(two[1]);
    put_u(p + 8, length, 8);
    put_u(p + 16, links, 8);
    return address;
}

void BlockBuilder::set_link(std::uint64_t block, std::size_t i, std::uint64_t target)
{
    put_u(at(block) + header_size + 8 * i, target, 8);
}

std::uint8_t* BlockBuilder::data(std::uint64_t block)
{
    return at(block) + header_size + 8 * get64(at(block) + 16);
}

std::uint64_t BlockBuilder::add_text(std::string_view text)
{
    const std::uint64_t block = add("TX", 0, text.size() + 1);
    if (!text.empty())
        std::memcpy(data(block), text.data(), text.size());
    return block;
}

std::uint64_t BlockBuilder::add_md(std::string_view xml)
{
    const std::uint64_t block = add("MD", 0, xml.size() + 1);
    if (!xml.empty())
        std::memcpy(data(block), xml.data(), xml.size());
    return block;
}

} // namespace tvr::mf4
