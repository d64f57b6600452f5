#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "sim/machine.h"
#include "sim/screen_model.h"

namespace fuzz {

// A key the fuzzed user presses: a while after the previous one, and when
// atPrompt only once the position prompt has been written since.
struct FuzzKey {
    int key;
    std::uint64_t afterNs;
    bool atPrompt;
};

// Keys at given times, then the end of input. Waiting costs simulated time:
// a poll between port accesses costs 1 us, as a poll does in a device wait;
// polls with no port access between them (the program waits for nothing
// but the user) move the machine on by up to 1 ms towards the next key. The
// first key read with echo that names one of the run's positions (0 to 9,
// then letters) is the user's choice (only the position prompt reads with
// echo).
class FuzzedKeyboard final : public platform::Keyboard {
public:
    static constexpr std::uint64_t kPollNs = 1'000;
    static constexpr std::uint64_t kIdlePollNs = 1'000'000;
    // The position prompt's start, the same for every task.
    static constexpr std::string_view kPrompt = "Please Choice ";

    FuzzedKeyboard(sim::Machine& machine, sim::ScreenModel& screen, std::vector<FuzzKey> keys, int positions)
        : machine_(machine), screen_(screen), keys_(std::move(keys)), positions_(positions) {}

    bool KeyWaiting() override {
        if (next_ >= keys_.size()) return true;
        const std::uint64_t step = machine_.PortAccesses() == accessesAtPoll_ ? kIdlePollNs : kPollNs;
        const std::uint64_t due = sinceNs_ + keys_[next_].afterNs;
        const std::uint64_t now = machine_.NowNs();
        if (now < due) machine_.Advance(std::min(due - now, step));
        if (now >= due && keys_[next_].atPrompt && !PromptShown()) machine_.Advance(step);
        accessesAtPoll_ = machine_.PortAccesses();
        return machine_.NowNs() >= due && (!keys_[next_].atPrompt || PromptShown());
    }
    // The idle polls above, until the key is due or ms have passed.
    bool WaitForKey(std::uint32_t ms) override {
        const std::uint64_t until = machine_.NowNs() + std::uint64_t{ms} * 1'000'000;
        while (!KeyWaiting()) {
            if (machine_.NowNs() >= until) return false;
        }
        return true;
    }
    int ReadKey() override {
        while (!KeyWaiting()) {
        }
        if (next_ >= keys_.size()) return platform::kEndOfInput;
        const int key = keys_[next_++].key;
        sinceNs_ = machine_.NowNs();
        mark_ = screen_.Transcript().size();
        searchedSize_ = ~std::size_t{0};
        return key;
    }
    int ReadKeyEcho() override {
        const int key = ReadKey();
        if (key >= 0x20 && key < 0x7F) screen_.Write(std::string(1, static_cast<char>(key)));
        if (const int position = PositionOf(key); choice_ < 0 && position >= 0 && position < positions_) {
            choice_ = position;
        }
        return key;
    }

    // The position the user chose, or -1 before a choice.
    int Choice() const { return choice_; }

private:
    static int PositionOf(int key) {
        if (key >= '0' && key <= '9') return key - '0';
        if (key >= 'A' && key <= 'Z') return key - 'A' + 10;
        if (key >= 'a' && key <= 'z') return key - 'a' + 10;
        return -1;
    }

    // Looked for again only when the screen has had text written.
    bool PromptShown() {
        const std::string& transcript = screen_.Transcript();
        if (transcript.size() != searchedSize_) {
            searchedSize_ = transcript.size();
            promptShown_ = transcript.find(kPrompt, mark_) != std::string::npos;
        }
        return promptShown_;
    }

    sim::Machine& machine_;
    sim::ScreenModel& screen_;
    std::vector<FuzzKey> keys_;
    int positions_;
    std::size_t next_ = 0;
    std::uint64_t sinceNs_ = 0;
    std::size_t mark_ = 0;
    std::size_t searchedSize_ = ~std::size_t{0};
    bool promptShown_ = false;
    std::uint64_t accessesAtPoll_ = ~std::uint64_t{0};
    int choice_ = -1;
};

}  // namespace fuzz
