#pragma once
#include <map>
#include <string>

#include "platform/system_files.h"

namespace sim {

// The simulated PC's sysfs and procfs: files and links in memory, named by
// their absolute paths; a folder is there when something is below it.
class SimSystemFiles final : public platform::SystemFiles {
public:
    void AddFile(const std::string& path, std::string contents) { files_[path] = std::move(contents); }
    // A link whose target's last part is name, as sysfs's driver links.
    void AddLink(const std::string& path, std::string name) { links_[path] = std::move(name); }

    std::optional<std::string> Read(std::string_view path, std::size_t maxBytes) override;
    std::vector<std::string> List(std::string_view folder) override;
    std::optional<std::string> LinkName(std::string_view path) override;

private:
    std::map<std::string, std::string, std::less<>> files_;
    std::map<std::string, std::string, std::less<>> links_;
};

}  // namespace sim
