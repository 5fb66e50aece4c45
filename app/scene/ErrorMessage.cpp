/*
 * Words failures for display: ending full stops and exception texts.
 */
#include "app/scene/ErrorMessage.h"

#include <new>

#include "platform/Error.h"

namespace pellomir {

std::string WithFullStop(const std::string& message)
{
    // Unsigned, so UTF-8 lead and tail bytes sort after '.': "Done" gets "Done.", "(x)" stays, as
    // ')' is 0x29.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

std::string MessageOf(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error)) return messages::OutOfMemory;
    return error.what();
}

}  // namespace pellomir
