// Template definition of parser_allocate_node, included by parser.hpp.
#pragma once

#include <new>
#include <typeinfo>

namespace quillow {

void parser_log_allocation_failure(std::string_view type_name);

template <typename T>
T* parser_allocate_node(Parser* parser, T value) {
    void* storage = nullptr;
    try {
        storage = parser->node_allocator->allocate(sizeof(T), alignof(T));
    } catch (const std::bad_alloc&) {
        parser_log_allocation_failure(typeid(T).name());
        return nullptr;
    }
    return new (storage) T(std::move(value));
}

}  // namespace quillow
