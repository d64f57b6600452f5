/*
 * Answers lookups from two maps sorted by full path; folders are not stored, so listing one
 * derives its entries from the paths below it.
 */
#include "sim/sim_system_files.h"

#include <set>

namespace sim {

std::optional<std::string> SimSystemFiles::Read(std::string_view path, std::size_t maxBytes) {
    const auto found = files_.find(path);
    if (found == files_.end() || found->second.size() > maxBytes) return std::nullopt;
    return found->second;
}

std::vector<std::string> SimSystemFiles::List(std::string_view folder) {
    std::string prefix(folder);
    // The slash keeps /a/bc out of the listing of /a/b.
    if (!prefix.ends_with('/')) prefix += '/';
    std::set<std::string> names;
    for (const auto* paths : {&files_, &links_}) {
        for (auto it = paths->lower_bound(prefix); it != paths->end() && it->first.starts_with(prefix); ++it) {
            const std::string rest = it->first.substr(prefix.size());
            // For /a, both /a/b/c and /a/b/d give b, which the set keeps once.
            names.insert(rest.substr(0, rest.find('/')));
        }
    }
    return {names.begin(), names.end()};
}

std::optional<std::string> SimSystemFiles::LinkName(std::string_view path) {
    const auto found = links_.find(path);
    if (found == links_.end()) return std::nullopt;
    return found->second;
}

}  // namespace sim
