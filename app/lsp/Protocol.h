// The protocol's vocabulary that the dispatcher and every feature share: JSON, the error codes,
// reading a request's parameters (a wrong shape raises ParamsError, answered with -32602) and what
// the client said it takes when it started the session.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/lsp/OpenScript.h"
#include "app/lsp/Positions.h"

namespace pellomir {

using Json = nlohmann::json;

// The JSON text of a value, with anything that is not UTF-8 replaced rather than refused.
std::string JsonText(const Json& value);

// The protocol's error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kRequestFailed = -32803;

// A request of a method the server does not have: the error -32601, naming it.
class MethodNotFound : public std::runtime_error {
public:
    explicit MethodNotFound(const std::string& method) : std::runtime_error("the method is not known: " + method) {}
};

// A request that was understood but could not be done: the error -32803 with this message.
class RequestFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parameters of the wrong shape: the request's error -32602 with this message.
class ParamsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member that must be there (else ParamsError), or may be (null counts as missing).
const Json& Member(const Json& object, const char* name);
const Json* OptionalMember(const Json& object, const char* name);
std::string StringMember(const Json& object, const char* name);
int64_t IntegerMember(const Json& object, const char* name);
// A member down a path of optional objects; null when any step is missing.
const Json* Path(const Json& object, std::initializer_list<const char*> names);
// Whether the member down the path is `true`.
bool Flag(const Json& object, std::initializer_list<const char*> names);
// A Position object ({"line", "character"}).
ClientPosition PositionOf(const Json& position);

// What the client takes, as its `initialize` said.
struct ClientOptions {
    PositionEncoding encoding = PositionEncoding::Utf16;
    bool snippets = false;             // completion items as snippets
    bool hierarchicalSymbols = false;  // DocumentSymbol rather than SymbolInformation
    bool codeActionLiterals = false;   // CodeAction objects rather than bare Commands
    bool showDocument = false;         // window/showDocument
    Json capabilities = Json::object();  // all it said, for what a feature asks beyond these
};

}  // namespace pellomir
