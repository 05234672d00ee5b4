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

const DbcSignal* DbcMessage::signal(std::string_view wanted) const
{
    for (const DbcSignal& s : signal_list)
        if (s.name == wanted)
            return &s;
    return nullptr;
}

const DbcMessage* Database::message(std::uint32_t id) const
{
    auto it = std::lower_bound(messages.begin(), messages.end(), id,
                               [](const DbcMessage& m, std::uint32_t v) { return m.id < v; });
    return it != messages.end() && it->id == id ? &*it : nullptr;
}

DbcMessage* Database::message(std::uint32_t id)
{
    return const_cast<DbcMessage*>(static_cast<const Database*>(this)->message(id));
}

const DbcMessage* Database::message(std::string_view name) const
{
    for (const DbcMessage& m : messages)
        if (m.name == name)
            return &m;
    return nullptr;
}

} // namespace tvr
