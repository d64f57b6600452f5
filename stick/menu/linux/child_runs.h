#pragma once
#include <string>

#include "stick/menu/runs.h"

namespace menu {

// 73KV as a child process, found on the PATH. The run's lock is an flock on
// lockPath taken before the fork: the child inherits it, so it is held as
// long as that 73KV lives, even after the menu has gone.
class ChildRuns final : public Runs {
public:
    explicit ChildRuns(std::string lockPath, std::string program = "73KV")
        : lockPath_(std::move(lockPath)), program_(std::move(program)) {}
    bool Busy() override;
    std::optional<int> Run(const std::string& folder, const std::vector<std::string>& args) override;
    std::string Output(const std::string& folder, const std::vector<std::string>& args, std::size_t maxBytes) override;

private:
    // The lock's fd, held; -1 when another run holds it or it cannot be made.
    int TakeLock();
    // -1 when it could not start.
    int Start(const std::string& folder, const std::vector<std::string>& args, int outputFd);
    static int Wait(int pid);

    std::string lockPath_;
    std::string program_;
};

}  // namespace menu
