#pragma once
#include <string>

#include "platform/system_files.h"

namespace host {

// The system's files under a root folder: "/" on the PC itself, a folder of
// made-up sysfs and procfs files in a test. A path is the root and the
// absolute path joined; nothing is followed out of the tree on purpose,
// though the tree's own links (sysfs is made of them) are.
class RootedSystemFiles final : public platform::SystemFiles {
public:
    explicit RootedSystemFiles(std::string root = "") : root_(std::move(root)) {}
    std::optional<std::string> Read(std::string_view path, std::size_t maxBytes) override;
    std::vector<std::string> List(std::string_view folder) override;
    std::optional<std::string> LinkName(std::string_view path) override;

private:
    std::string Full(std::string_view path) const { return root_ + std::string(path); }
    std::string root_;
};

}  // namespace host
