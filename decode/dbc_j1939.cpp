#include "decode/dbc_j1939.h"

#include <string_view>

namespace tvr {

namespace {

// The text of an attribute on the object, else of its definition's default.
const std::string* attribute_text(const Database& db, const std::vector<Attribute>& on,
                                  AttributeDefinition::Object object, std::string_view name)
{
    for (auto it = on.rbegin(); it != on.rend(); ++it)
        if (it->name == name)
            return std::get_if<std::string>(&it->value);
    for (const AttributeDefinition& d : db.attribute_definitions)
        if (d.object == object && d.name == name && d.default_value)
            return std::get_if<std::string>(&*d.default_value);
    return nullptr;
}

} // namespace

void mark_j1939_messages(Database& db)
{
    const std::string* protocol =
        attribute_text(db, db.attributes, AttributeDefinition::Object::Network, "ProtocolType");
    const bool network = protocol && *protocol == "J1939";
    for (DbcMessage& m : db.messages) {
        const std::string* format =
            attribute_text(db, m.attributes, AttributeDefinition::Object::Message, "VFrameFormat");
        m.j1939 = m.extended() && (network || (format && *format == "J1939PG"));
    }
}

} // namespace tvr
