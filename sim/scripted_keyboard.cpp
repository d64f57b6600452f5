#include "sim/scripted_keyboard.h"

#include <algorithm>

namespace sim {

bool ScriptedKeyboard::FrontDue() {
    if (gaveUp_ || script_.empty()) return true;  // the end of input is waiting
    const ScriptedKey& front = script_.front();
    if (front.afterText.empty()) return machine_.NowNs() >= front.atNs;
    if (screen_.Transcript().find(front.afterText, transcriptMark_) != std::string::npos) return true;
    if (machine_.NowNs() - frontSinceNs_ >= kGiveUpNs) {
        gaveUp_ = true;
        return true;
    }
    return false;
}

bool ScriptedKeyboard::KeyWaiting() {
    machine_.Advance(kPollCostNs);
    return FrontDue();
}

bool ScriptedKeyboard::WaitForKey(std::uint32_t ms) {
    if (FrontDue()) return true;
    std::uint64_t waitNs = std::uint64_t{ms} * 1'000'000;
    // A key due at a time comes at that time; a key that waits for a text
    // waits out the whole time, as nothing is written meanwhile.
    const ScriptedKey& front = script_.front();
    if (front.afterText.empty()) waitNs = std::min(waitNs, front.atNs - machine_.NowNs());
    machine_.Advance(waitNs);
    return FrontDue();
}

int ScriptedKeyboard::ReadKey() {
    while (!KeyWaiting()) {
    }
    if (gaveUp_ || script_.empty()) return platform::kEndOfInput;
    const int key = script_.front().key;
    script_.pop_front();
    // Text written up to here no longer counts, so a prompt already on the screen cannot release
    // the next key.
    transcriptMark_ = screen_.Transcript().size();
    frontSinceNs_ = machine_.NowNs();
    return key;
}

int ScriptedKeyboard::ReadKeyEcho() {
    const int key = ReadKey();
    if (key >= 0x20 && key < 0x7F) echo_->Write(std::string(1, static_cast<char>(key)));
    return key;
}

}  // namespace sim
