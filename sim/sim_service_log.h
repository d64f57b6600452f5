#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/service_log.h"
#include "sim/sim_file_store.h"

namespace sim {

// The service log among the simulated PC's files in memory, with the
// failures of a real file system made on request: a log that cannot be
// written at all, and one append that fails.
class SimServiceLog final : public platform::ServiceLog {
public:
    explicit SimServiceLog(SimFileStore& files) : files_(files) {}

    std::optional<std::string> checkFails;  // the reason CheckExisting gives
    int failAppend = 0;                     // 1: the next append fails, 2: the one after, ...

    Check CheckExisting(std::string_view path) override {
        if (checkFails) return {Found::Refused, *checkFails};
        return {files_.files.find(path) != files_.files.end() ? Found::Appendable : Found::Nothing, {}};
    }

    Result Append(std::string_view path, std::string_view line, bool newFile) override {
        ++appends_;
        if (failAppend != 0 && --failAppend == 0) return {false, "failed as the test asked"};
        if (newFile && files_.files.find(path) != files_.files.end()) return {false, "File exists"};
        auto& file = files_.files[std::string(path)];
        if (!file.empty() && file.back() != '\n') file.push_back('\n');
        file.insert(file.end(), line.begin(), line.end());
        return {true, {}};
    }

    int Appends() const { return appends_; }
    // The log's text.
    std::string Text(std::string_view path) const {
        const auto file = files_.files.find(path);
        return file == files_.files.end() ? std::string() : std::string(file->second.begin(), file->second.end());
    }

private:
    SimFileStore& files_;
    int appends_ = 0;
};

}  // namespace sim
