#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/port_device.h"

namespace test {

// A channel's task file that answers reads from a script, so that a test
// can state the host's register traffic exactly. Each register gives the
// values of its script in turn and then its last value again and again
// (0x00 with no script). With data blocks given, the channel goes into its
// data phase at the first byte-count read: from then on the byte count, the
// status and the interrupt reason follow the transfer (DRQ and reason "data
// to host" while words of a block remain, 0x50 and reason "status" after the
// last) and the data register gives the payload, low byte first.
class ScriptedTaskFile final : public sim::PortDevice {
public:
    struct Block {
        std::uint16_t byteCount;
        std::uint32_t words;  // words the drive sends before it drops DRQ or moves on
    };

    explicit ScriptedTaskFile(sim::Machine& machine, std::uint16_t base = 0x1F0) { machine.Claim(base, 8, *this); }
    // Not on the bus until a test claims its ports.
    ScriptedTaskFile() = default;

    void Script(int offset, std::vector<std::uint8_t> values) {
        scripts_[offset] = std::move(values);
        next_[offset] = 0;
    }
    // The payload defaults to byte i = i mod 251, so that no two blocks of
    // a long transfer look alike.
    void DataIn(std::vector<Block> blocks, std::vector<std::uint8_t> payload = {}) {
        blocks_ = std::move(blocks);
        payload_ = std::move(payload);
        if (payload_.empty()) {
            std::uint32_t total = 0;
            for (const Block& b : blocks_) total += 2 * b.words;
            for (std::uint32_t i = 0; i < total; ++i) payload_.push_back(static_cast<std::uint8_t>(i % 251));
        }
    }
    // From this many data words on, the status shows ERR (0: never).
    void ErrorAfterWords(std::uint32_t words) { errorAfterWords_ = words; }

    std::uint32_t WordsRead() const { return wordsRead_; }
    const std::vector<std::uint8_t>& Payload() const { return payload_; }

    std::uint8_t Read8(std::uint16_t port) override {
        const int offset = port & 7;
        if ((offset == 4 || offset == 5) && !blocks_.empty() && !dataPhase_) dataPhase_ = true;
        if (!dataPhase_) return Scripted(offset);
        switch (offset) {
            case 2:
                return BlockWordsLeft() ? 0x02 : 0x03;
            case 4:
                return static_cast<std::uint8_t>(CurrentByteCount());
            case 5:
                if (++byteCountReads_ > blocks_.size() + 1) {
                    ADD_FAILURE() << "byte count read again and again without data being read";
                    return 0;
                }
                return static_cast<std::uint8_t>(CurrentByteCount() >> 8);
            case 7:
                if (errorAfterWords_ != 0 && wordsRead_ >= errorAfterWords_) return 0x51;
                return BlockWordsLeft() ? 0x58 : 0x50;
            default:
                return Scripted(offset);
        }
    }
    std::uint16_t Read16(std::uint16_t port) override {
        if ((port & 7) != 0 || !dataPhase_) return static_cast<std::uint16_t>(Scripted(port & 7));
        const std::uint32_t at = 2 * wordsRead_;
        const std::uint8_t low = at < payload_.size() ? payload_[at] : 0;
        const std::uint8_t high = at + 1 < payload_.size() ? payload_[at + 1] : 0;
        ++wordsRead_;
        if (block_ < blocks_.size() && ++wordsInBlock_ == blocks_[block_].words) {
            ++block_;
            wordsInBlock_ = 0;
            byteCountReads_ = 0;
        }
        return static_cast<std::uint16_t>(low | high << 8);
    }
    void Write8(std::uint16_t, std::uint8_t) override {}
    void Write16(std::uint16_t, std::uint16_t) override {}

private:
    std::uint8_t Scripted(int offset) {
        const std::vector<std::uint8_t>& script = scripts_[offset];
        if (script.empty()) return 0x00;
        std::size_t& next = next_[offset];
        const std::uint8_t value = script[next];
        if (next + 1 < script.size()) ++next;
        return value;
    }
    bool BlockWordsLeft() const { return block_ < blocks_.size(); }
    std::uint16_t CurrentByteCount() const { return block_ < blocks_.size() ? blocks_[block_].byteCount : 0; }

    std::array<std::vector<std::uint8_t>, 8> scripts_{};
    std::array<std::size_t, 8> next_{};
    std::vector<Block> blocks_;
    std::vector<std::uint8_t> payload_;
    bool dataPhase_ = false;
    std::size_t block_ = 0;
    std::uint32_t wordsInBlock_ = 0;
    std::uint32_t wordsRead_ = 0;
    std::size_t byteCountReads_ = 0;
    std::uint32_t errorAfterWords_ = 0;
};

inline std::vector<std::uint8_t> Repeat(std::uint8_t value, std::size_t times) {
    return std::vector<std::uint8_t>(times, value);
}

// A rendered trace with every run of a repeated item, or of a repeated pair
// of items, written once with "+" after it: a poll that ran until its
// limit reads "Status?FF+" or "(Status?50 SectorCount?03)+".
inline std::string Squeeze(const std::string& trace) {
    std::vector<std::string> items;
    std::istringstream in(trace);
    for (std::string item; in >> item;) items.push_back(item);
    std::string out;
    auto emit = [&](const std::string& text) { out += (out.empty() ? "" : " ") + text; };
    for (std::size_t i = 0; i < items.size();) {
        std::size_t run = 1;
        while (i + run < items.size() && items[i + run] == items[i]) ++run;
        if (run > 1) {
            emit(items[i] + "+");
            i += run;
            continue;
        }
        std::size_t pairs = 1;
        while (i + 2 * pairs + 1 < items.size() && items[i + 2 * pairs] == items[i] &&
               items[i + 2 * pairs + 1] == items[i + 1]) {
            ++pairs;
        }
        if (pairs > 1) {
            emit("(" + items[i] + " " + items[i + 1] + ")+");
            i += 2 * pairs;
            continue;
        }
        emit(items[i]);
        ++i;
    }
    return out;
}

}  // namespace test
