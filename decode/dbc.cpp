#include "decode/dbc.h"

#include <algorithm>

namespace tvr {

const std::string* ValueTable::find(std::int64_t value) const
{
    auto it = std::lower_bound(entries.begin(), entries.end(), value,
                               [](const auto& e, std::int64_t v) { return e.first < v; });
    return it != entries.end() && it->first == value ? &it->second : nullptr;
}

void ValueTable::normalise()
{
    // Stable, so that of two texts for one value the later one is last and kept.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::int64_t, std::string>> kept;
    kept.reserve(entries.size());
    for (auto& e : entries) {
        if (!kept.empty() && kept.back().first == e.first)
            kept.back() = std::move(e);
        else
            kept.push_back(std::move(e));
    }
    entries = std::move(kept);
}

const Signal* Message::signal(std::string_view wanted) const
{
    for (const Signal& s : signals)
        if (s.name == wanted)
            return &s;
    return nullptr;
}

const Message* Database::message(std::uint32_t id) const
{
    auto it = std::lower_bound(messages.begin(), messages.end(), id,
                               [](const Message& m, std::uint32_t v) { return m.id < v; });
    return it != messages.end() && it->id == id ? &*it : nullptr;
}

Message* Database::message(std::uint32_t id)
{
    return const_cast<Message*>(static_cast<const Database*>(this)->message(id));
}

const Message* Database::message(std::string_view name) const
{
    for (const Message& m : messages)
        if (m.name == name)
            return &m;
    return nullptr;
}

} // namespace tvr
