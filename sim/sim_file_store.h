#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_store.h"

namespace sim {

// Files in memory, with the failures of a real file system made on request:
// a create or a read that fails as given, and a file that someone else
// makes between the check for its name and its creation.
class SimFileStore final : public platform::FileStore {
public:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
    std::optional<Outcome> createFails;  // CannotCreate or WriteFailed
    std::optional<Outcome> readFails;    // CannotOpen or ReadFailed
    // Made, with these bytes, just before the next create puts its file in place.
    std::optional<std::vector<std::uint8_t>> madeMeanwhile;

    bool Exists(std::string_view path) override { return files.find(path) != files.end(); }

    Result CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes) override {
        ++creates_;
        if (madeMeanwhile) files.emplace(path, *std::exchange(madeMeanwhile, std::nullopt));
        if (createFails) return {*createFails, "failed as the test asked"};
        if (Exists(path)) return {Outcome::CannotCreate, "File exists"};
        files.emplace(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return {Outcome::Done, {}};
    }

    Result ReadWholeFile(std::string_view path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        const auto file = files.find(path);
        if (file == files.end()) return {Outcome::CannotOpen, "No such file or directory"};
        if (readFails) return {*readFails, "failed as the test asked"};
        if (file->second.size() > maxBytes) return {Outcome::TooLarge, {}};
        bytes = file->second;
        return {Outcome::Done, {}};
    }

    int Creates() const { return creates_; }

private:
    int creates_ = 0;
};

}  // namespace sim
