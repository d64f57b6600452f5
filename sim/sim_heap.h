#pragma once
#include <cstddef>
#include <cstdlib>
#include <set>

#include "platform/heap.h"

namespace sim {

// The heap, with the blocks it has handed out counted and one allocation
// made to fail on request.
class SimHeap final : public platform::Heap {
public:
    ~SimHeap() override {
        for (void* block : live_) std::free(block);
    }
    // Makes the n-th allocation from now on (1 = the next) fail.
    void FailAllocation(int n) { failIn_ = n; }
    std::size_t LiveBlocks() const { return live_.size(); }
    int Allocations() const { return allocations_; }

    void* Allocate(std::size_t bytes) override {
        ++allocations_;
        if (failIn_ > 0 && --failIn_ == 0) return nullptr;
        void* block = std::malloc(bytes);
        if (block != nullptr) live_.insert(block);
        return block;
    }
    void Release(void* block) override {
        if (block == nullptr) return;
        live_.erase(block);
        std::free(block);
    }

private:
    std::set<void*> live_;
    int failIn_ = 0;
    int allocations_ = 0;
};

}  // namespace sim
