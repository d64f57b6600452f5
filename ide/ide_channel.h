#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ide {

// Where a channel came from. The legacy pair is always there; the others
// are found at run time (a PCI IDE function in native mode, an ISA Plug and
// Play IDE device) or named by the user on the command line.
enum class ChannelKind : std::uint8_t { Legacy, PciNative, IsaPnp, UserNamed };

// A command block is eight consecutive ports: data to status/command.
inline constexpr std::uint16_t kCommandBlockPorts = 8;
// Device Control register (write) / alternate status (read), at the
// channel's control port; bit 1 is nIEN.
inline constexpr std::uint8_t kDeviceControlNien = 0x02;

// Room for "PCI 0000:03:00.0 #2" or "PnP 00:0a 0x168" and the NUL.
inline constexpr std::size_t kChannelNameBytes = 24;
// Room for a PCI address "0000:03:00.0" or a PnP device "00:0a PNP0600".
inline constexpr std::size_t kChannelSourceBytes = 24;

// Fixed-size text, always NUL-terminated and printable: what is put in is
// cut to fit, and a byte outside printable ASCII becomes '?', for the text
// of a channel often comes from files of the running system.
template <std::size_t N>
struct ChannelText {
    std::array<char, N> bytes{};

    constexpr ChannelText() = default;
    constexpr explicit ChannelText(std::string_view text) { Assign(text); }
    // From a literal, so that channels can be written as aggregates.
    template <std::size_t M>
    constexpr ChannelText(const char (&text)[M]) {  // implicit on purpose
        Assign({text, M - 1});
    }
    constexpr void Assign(std::string_view text) {
        std::size_t n = 0;
        for (; n < text.size() && n + 1 < N; ++n) {
            const char c = text[n];
            bytes[n] = c >= ' ' && c <= '~' ? c : '?';
        }
        for (; n < N; ++n) bytes[n] = '\0';
    }
    constexpr std::string_view View() const {
        std::size_t n = 0;
        while (n + 1 < N && bytes[n] != '\0') ++n;
        return {bytes.data(), n};
    }
    constexpr bool operator==(const ChannelText&) const = default;
};

// One IDE channel: the task file at commandBase..commandBase+7 and its
// Device Control / alternate status register at controlPort.
struct IdeChannel {
    ChannelKind kind = ChannelKind::Legacy;
    std::uint16_t commandBase = 0;
    std::uint16_t controlPort = 0;
    // A native PCI channel's interrupt line is shared and level-triggered,
    // with no driver bound to answer it: the drive's interrupt is masked
    // (nIEN) before the first command is sent on it.
    bool setNien = false;
    // Shown on the screen and in the record: "IDE #1", "PCI 03:00.0 #1",
    // "0x1E8".
    ChannelText<kChannelNameBytes> name;
    // Where it was found: the PCI address or the PnP device and id; empty
    // for the legacy pair and a channel the user named.
    ChannelText<kChannelSourceBytes> source;

    constexpr bool operator==(const IdeChannel&) const = default;
};

inline constexpr IdeChannel kLegacyPrimary{ChannelKind::Legacy, 0x1F0, 0x3F6, false, "IDE #1", ""};
inline constexpr IdeChannel kLegacySecondary{ChannelKind::Legacy, 0x170, 0x376, false, "IDE #2", ""};

// Two positions a channel: master, then slave.
inline constexpr int kPositionsPerChannel = 2;
// Sixteen positions fit the drive list on an 80 x 25 screen with its title
// and prompt; channels found past the eighth are counted, not kept.
inline constexpr std::size_t kMaxChannels = 8;
inline constexpr int kMaxPositions = static_cast<int>(kMaxChannels) * kPositionsPerChannel;

// The channels of one run, the legacy pair first.
class ChannelList {
public:
    constexpr ChannelList() { channels_[0] = kLegacyPrimary, channels_[1] = kLegacySecondary; }

    // False, and the channel counted as left out, when the list is full.
    constexpr bool Add(const IdeChannel& channel) {
        if (count_ == kMaxChannels) {
            ++leftOut_;
            return false;
        }
        channels_[count_++] = channel;
        return true;
    }

    constexpr std::size_t Count() const { return count_; }
    constexpr int PositionCount() const { return static_cast<int>(count_) * kPositionsPerChannel; }
    // Channels found that did not fit.
    constexpr std::size_t LeftOut() const { return leftOut_; }
    constexpr bool LegacyOnly() const { return count_ == 2; }
    constexpr const IdeChannel& operator[](std::size_t index) const { return channels_[index]; }
    constexpr const IdeChannel& OfPosition(int position) const {
        return channels_[static_cast<std::size_t>(position / kPositionsPerChannel)];
    }
    constexpr const IdeChannel* begin() const { return channels_.data(); }
    constexpr const IdeChannel* end() const { return channels_.data() + count_; }

private:
    std::array<IdeChannel, kMaxChannels> channels_{};
    std::size_t count_ = 2;
    std::size_t leftOut_ = 0;
};

// The drive/head value that selects a position's device: bits 7 and 5 set,
// bit 4 the slave.
constexpr std::uint8_t DriveSelectOf(int position) { return position % kPositionsPerChannel == 0 ? 0xA0 : 0xB0; }

}  // namespace ide
