// Template definition of parser_allocate_node, included by parser.hpp.
#pragma once

#include <new>
#include <typeinfo>

namespace quillow {

void parser_log_allocation_failure(std::string_view type_name);

// Storage for one node from the node arena; null, with the failure logged, when there is none.
// Out of line, so that the recursive parse steps that make nodes keep small frames.
[[gnu::noinline]] void* parser_allocate_node_storage(Parser* parser, std::size_t size,
                                                     std::size_t alignment,
                                                     std::string_view type_name);

template <typename T>
T* parser_allocate_node(Parser* parser, T value) {
    void* storage = parser_allocate_node_storage(parser, sizeof(T), alignof(T), typeid(T).name());
    if (storage == nullptr) return nullptr;
    return new (storage) T(std::move(value));
}

}  // namespace quillow
