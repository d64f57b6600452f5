#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_store.h"

namespace sim {

// Files in memory, with the failures of a real file system made on request:
// a create or a read that fails as given, and something done (a file that
// someone else makes, a stop request) while a file is written or read.
class SimFileStore final : public platform::FileStore {
public:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
    std::optional<Outcome> createFails;  // CannotCreate or WriteFailed
    std::optional<Outcome> readFails;    // CannotOpen or ReadFailed
    // Done once, while the next create writes its file, before the file is
    // put in place.
    std::function<void()> whileCreating;
    // Done once, while the next read reads its file.
    std::function<void()> whileReading;
    // Paths that name one file by other spellings; any other path is a file
    // of its own.
    std::map<std::string, Identity, std::less<>> identities;

    Result CheckNewFileTarget(std::string_view path) override {
        if (files.find(path) != files.end()) return {Outcome::CannotCreate, "the file exists already"};
        return {Outcome::Done, {}};
    }

    Result CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes,
                         const std::function<bool()>& stopRequested) override {
        ++creates_;
        if (whileCreating) std::exchange(whileCreating, nullptr)();
        if (createFails) return {*createFails, "failed as the test asked"};
        if (stopRequested()) return {Outcome::Stopped, {}};
        if (Result checked = CheckNewFileTarget(path); checked.outcome != Outcome::Done) return checked;
        files.emplace(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        return {Outcome::Done, {}};
    }

    std::vector<std::optional<Identity>> IdentitiesOf(std::span<const std::string_view> paths) override {
        std::vector<std::optional<Identity>> found;
        for (const std::string_view path : paths) {
            const auto given = identities.find(path);
            found.push_back(given != identities.end() ? given->second : Identity{0, 0, std::string(path)});
        }
        return found;
    }

    Result ReadWholeFile(std::string_view path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        if (whileReading) std::exchange(whileReading, nullptr)();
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
