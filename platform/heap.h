#pragma once
#include <cstddef>

namespace platform {

// Heap memory for the drive object, its buffer and the image blocks.
class Heap {
public:
    virtual ~Heap() = default;
    // nullptr when the memory cannot be had.
    virtual void* Allocate(std::size_t bytes) = 0;
    virtual void Release(void* block) = 0;
};

}  // namespace platform
