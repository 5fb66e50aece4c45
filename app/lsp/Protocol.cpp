/*
 * Reads request parameters from nlohmann JSON values, raising ParamsError with the member's name
 * when a required one is missing or of the wrong type, and writes JSON text.
 */
#include "app/lsp/Protocol.h"

#include <algorithm>

#include "platform/Format.h"

namespace pellomir {

std::string JsonText(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json& Member(const Json& object, const char* name)
{
    if (!object.is_object()) throw ParamsError(Format("the parameters are not an object where %s is wanted", name));
    const auto found = object.find(name);
    if (found == object.end()) throw ParamsError(Format("%s is missing", name));
    // A present null is returned here; only OptionalMember treats null as missing.
    return *found;
}

const Json* OptionalMember(const Json& object, const char* name)
{
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string StringMember(const Json& object, const char* name)
{
    const Json& value = Member(object, name);
    if (!value.is_string()) throw ParamsError(Format("%s is not a string", name));
    return value.get<std::string>();
}

int64_t IntegerMember(const Json& object, const char* name)
{
    const Json& value = Member(object, name);
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    // nlohmann stores a non-negative integer read from text as unsigned, so most values arrive
    // here; one above INT64_MAX is clamped to it. Fractions are refused.
    if (value.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), INT64_MAX));
    throw ParamsError(Format("%s is not an integer", name));
}

const Json* Path(const Json& object, std::initializer_list<const char*> names)
{
    const Json* at = &object;
    for (const char* name : names) {
        at = OptionalMember(*at, name);
        if (at == nullptr) return nullptr;
    }
    return at;
}

bool Flag(const Json& object, std::initializer_list<const char*> names)
{
    const Json* value = Path(object, names);
    // A missing path or a non-boolean value is false.
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

ClientPosition PositionOf(const Json& position)
{
    return {IntegerMember(position, "line"), IntegerMember(position, "character")};
}

}  // namespace pellomir
