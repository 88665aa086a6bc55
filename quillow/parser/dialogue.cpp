// Dialogue text: a piece is a string literal, possibly behind compile-time names that each put
// their marker in front of the text.
#include <algorithm>
#include <array>
#include <new>

#include "quillow/parser/parse_helpers.hpp"
#include "quillow/parser/parser.hpp"

namespace quillow {

namespace {

struct Comptime_Function {
    std::string_view name;
    std::string_view marker;  // what the function puts in front of its argument
};

// Looked up by exact name, case included.
constexpr std::array<Comptime_Function, 2> comptime_functions = {{
    {"rainbow", "[rainbow]"},
    {"shake", "[shake]"},
}};

// The marker of the function a compile-time token names; empty for an unknown name and for
// "$true" and "$false", whose tokens carry a number: those pass their text through unchanged.
std::string_view comptime_marker(const Token& token) {
    const auto* name = std::get_if<std::string_view>(&token.value);
    if (name == nullptr) return {};
    for (const auto& function : comptime_functions)
        if (function.name == *name) return function.marker;
    return {};
}

// Room for a text of `length` bytes from the parser's allocator; null when it has none to give.
char* parser_allocate_text(Parser* parser, std::size_t length) {
    try {
        return static_cast<char*>(parser->allocator->allocate(length, 1));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// piece -> { Comptime_Function } String_Literal
// The name nearest the literal applies first, so the markers end up in the order the names are
// written. A chain can be as long as the script: it is read in one loop and its text made in one
// allocation, the markers in source order followed by the literal.
std::pair<std::string_view, bool> parser_evaluate_dialogue_string(Parser* parser) {
    const int64_t first_name = parser->index;
    const Token* literal = nullptr;
    while (true) {
        literal = parser_need_token(parser);
        if (literal == nullptr) return {{}, false};
        if (literal->kind == Token_Kind::String_Literal) break;
        if (literal->kind != Token_Kind::Comptime_Function) {
            parser_custom_error(parser, *literal, "Expected a string or a compile-time name.",
                                Parser_Status::Weak_Error);
            return {{}, false};
        }
        ++parser->index;
    }
    ++parser->index;
    std::string_view text = token_text(*literal);

    if (parser->index - 1 == first_name) return {text, true};
    std::span<const Token> names(parser->lexer->tokens.data() + first_name,
                                 static_cast<std::size_t>(parser->index - 1 - first_name));
    std::size_t length = text.size();
    for (const auto& name : names)
        length += comptime_marker(name).size();
    if (length == text.size()) return {text, true};
    char* bytes = parser_allocate_text(parser, length);
    if (bytes == nullptr) return {{}, true};
    char* end = bytes;
    for (const auto& name : names) {
        std::string_view marker = comptime_marker(name);
        end = std::copy(marker.begin(), marker.end(), end);
    }
    std::copy(text.begin(), text.end(), end);
    return {{bytes, length}, true};
}

}  // namespace quillow
