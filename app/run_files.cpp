/*
 * Lists the files a run's options name, then compares them pairwise and words a refusal for the
 * first two that are one file.
 */
#include "app/run_files.h"

#include <optional>

namespace app {

std::vector<RunFile> RunFiles(const Options& options) {
    // The entries only view the options' text; their order decides which file a refusal names
    // first.
    const RunFile all[] = {
        {"--image", options.imageFile},
        {options.task == Task::Read ? "--read" : "--backup", options.saveFile},
        {"--log", options.logFile},
        {"--trace", options.traceFile},
    };
    std::vector<RunFile> files;
    for (const RunFile& file : all) {
        // Two unset options, both empty, could otherwise pass for the same file.
        if (!file.path.empty()) files.push_back(file);
    }
    return files;
}

std::string SameFileRefusal(platform::FileStore& files, std::span<const RunFile> runFiles) {
    std::vector<std::string_view> paths;
    for (const RunFile& file : runFiles) paths.push_back(file.path);
    // Must hold one entry per path in the same order, as the loops index both lists together.
    const std::vector<std::optional<platform::FileStore::Identity>> identities = files.IdentitiesOf(paths);
    for (std::size_t i = 0; i < runFiles.size(); ++i) {
        for (std::size_t j = i + 1; j < runFiles.size(); ++j) {
            // With either identity unknown, "a.bin" and "./a.bin" count as different.
            const bool same = identities[i] && identities[j] ? *identities[i] == *identities[j]
                                                             : runFiles[i].path == runFiles[j].path;
            if (!same) continue;
            return std::string(runFiles[i].option) + " " + std::string(runFiles[i].path) + " and " +
                   std::string(runFiles[j].option) + " " + std::string(runFiles[j].path) + " are the same file";
        }
    }
    return {};
}

}  // namespace app
