/*
 * Backs platform::Heap with the C library's malloc and free; a failed allocation gives null, not
 * an exception.
 */
#pragma once
#include <cstddef>
#include <cstdlib>

#include "platform/heap.h"

namespace host {

class MallocHeap final : public platform::Heap {
public:
    void* Allocate(std::size_t bytes) override { return std::malloc(bytes); }
    void Release(void* block) override { std::free(block); }
};

}  // namespace host
