// Parser creation and the declaration loop.
#include <cstdio>
#include <new>

#include "quillow/parser/parser.hpp"
#include "quillow/quillow.hpp"

namespace quillow {

std::pair<Parser*, bool> parser_create(Lexer* lexer, std::pmr::memory_resource* allocator) {
    temp_assert(lexer != nullptr, "lexer != nil");
    temp_assert(lexer->errors.empty(), "Can't parse from an unsuccessful lexer.");
    temp_assert(environment_was_initialized(), environment_message);

    void* storage = nullptr;
    try {
        storage = allocator->allocate(sizeof(Parser), alignof(Parser));
    } catch (const std::bad_alloc&) {
        flush_output();
        std::fputs("Could not allocate parser.\n", stderr);
        return {nullptr, false};
    }
    Parser* parser = new (storage) Parser(allocator);
    parser->lexer = lexer;
    return {parser, parser_parse_declarations(parser)};
}

// declarations -> { declaration }
// The status alone decides: without an error the declaration is kept (an empty one only where
// memory ran out), after a weak error it is dropped and the next one begins where it stopped, and
// a strong error ends the parse.
bool parser_parse_declarations(Parser* parser) {
    const auto token_count = static_cast<int64_t>(parser->lexer->tokens.size());
    while (parser->index < token_count) {
        AST_Node_Declaration declaration = parser_parse_declaration(parser).first;
        switch (parser->status) {
            case Parser_Status::Ok:
                parser_push(parser, declaration);
                break;
            case Parser_Status::Weak_Error:
                break;
            case Parser_Status::Strong_Error:
                return false;
        }
    }
    return parser->status == Parser_Status::Ok;
}

}  // namespace quillow
