#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace menu {

// 73KV, started in the stick's top folder. A run holds a lock that the
// kernel releases only when that 73KV ends, so that no second one starts
// beside it, even from a menu started again after this one ended.
class Runs {
public:
    virtual ~Runs() = default;
    // A 73KV of this menu or an earlier one is still running.
    virtual bool Busy() = 0;
    // Runs 73KV with args and waits for it: its exit status, 128 + N when
    // signal N ended it; none when it could not start (another one runs).
    virtual std::optional<int> Run(const std::string& folder, const std::vector<std::string>& args) = 0;
    // What 73KV with args writes to its standard output, up to maxBytes.
    virtual std::string Output(const std::string& folder, const std::vector<std::string>& args,
                               std::size_t maxBytes) = 0;
};

}  // namespace menu
