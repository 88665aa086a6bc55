/*
 * Holds the out-of-line half of the parser's cursor: ending the parse, recording errors and
 * allocating node storage. The error paths here meet in parser_error, which appends to the
 * parser's error list and sets its status. The halted flag is the state they share: once it is
 * set, tokens read as absent and further errors are dropped.
 */
#include "quillow/parser/parser.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "quillow/quillow.hpp"

namespace quillow {

namespace {

constexpr std::size_t node_arena_block_size = 65536;

}  // namespace

void parser_end_of_script(Parser* parser) {
    if (parser->halted) return;
    const auto& tokens = parser->lexer->tokens;
    if (!tokens.empty())
        parser_error(parser, Parser_Error_Custom{tokens.back(), "Unexpected end of script."},
                     Parser_Status::Strong_Error);
    // Set only after the error is recorded, since parser_error ignores calls on a halted parser.
    parser->halted = true;
}

// Inside these initialisers allocator names the parameter, not the member, so statements and
// errors can use it although the member is initialised after them.
Parser::Parser(std::pmr::memory_resource* allocator)
    : node_arena(node_arena_block_size, allocator),
      node_allocator(&node_arena),
      statements(allocator),
      errors(allocator),
      allocator(allocator),
      list_counts(allocator),
      list_regions(allocator) {}

// `type_name` is the compiler's mangled name of the node type; the message shows it as written in
// the code, without the namespace.
void parser_log_allocation_failure(std::string_view type_name) {
    try {
        // Copied because __cxa_demangle needs a NUL-terminated string, which a view does not
        // promise.
        std::string mangled(type_name);
        int status = 0;
        // __cxa_demangle returns a malloc buffer, hence std::free; name may view that buffer, so
        // it must live until the message is built.
        std::unique_ptr<char, void (*)(void*)> demangled(
            abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
        std::string_view name = status == 0 && demangled ? demangled.get() : type_name;
        if (name.starts_with("quillow::")) name.remove_prefix(std::string_view("quillow::").size());
        std::string message = "FATAL ERROR: Could not allocate new node '";
        message += name;
        message += "'";
        log_message(Log_Level::Error, message);
    } catch (const std::bad_alloc&) {
        // No memory to say it in either.
    }
}

void* parser_allocate_node_storage(Parser* parser, std::size_t size, std::size_t alignment,
                                   std::string_view type_name) {
    try {
        return parser->node_allocator->allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        parser_log_allocation_failure(type_name);
        return nullptr;
    }
}

void parser_error(Parser* parser, Parser_Error error, Parser_Status severity) {
    if (parser->halted) return;
    try {
        parser->errors.push_back(std::move(error));
    } catch (const std::bad_alloc&) {
        // The error is lost; its severity still counts.
    }
    // Holds the severity of the latest recorded error, not the highest so far.
    parser->status = severity;
}

std::pair<Token, bool> parser_expect(Parser* parser, Token_Kind kind, std::string_view message) {
    const Token* token = parser_demand(parser, kind, message);
    if (token == nullptr) return {Token{}, false};
    return {*token, true};
}

const Token* parser_demand_failed(Parser* parser, Token_Kind kind, std::string_view message) {
    const Token* next = parser_need_token(parser);
    if (next == nullptr) return nullptr;
    // The last consumed token, after which the expected one is missing: with index 3 it is
    // tokens[2], while next is tokens[3]. At index 0 nothing has been consumed, so an empty token
    // stands in.
    Token current = parser->index > 0
                        ? parser->lexer->tokens[static_cast<std::size_t>(parser->index - 1)]
                        : Token{};
    // The mismatched token is not consumed, so the caller still finds it next.
    parser_error(parser, Parser_Error_Non_Expected_Token{kind, *next, current, message},
                 Parser_Status::Weak_Error);
    return nullptr;
}

// The error keeps message as a view, so its text must outlive the parser's error list.
void parser_custom_error(Parser* parser, const Token& token, std::string_view message,
                         Parser_Status severity) {
    parser_error(parser, Parser_Error_Custom{token, message}, severity);
}

void parser_unexpected_token(Parser* parser, Token token) {
    parser_error(parser, Parser_Error_Unexpected_Token{token}, Parser_Status::Strong_Error);
}

void parser_push(Parser* parser, AST_Node_Declaration declaration) {
    parser->statements.push_back(std::move(declaration));
}

void parser_nesting_too_deep(Parser* parser) {
    const Token* next = parser_need_token(parser);
    // Here parser_need_token has already ended the parse.
    if (next == nullptr) return;
    parser_custom_error(parser, *next, "Nesting is too deep.", Parser_Status::Strong_Error);
    parser->halted = true;
}

}  // namespace quillow
