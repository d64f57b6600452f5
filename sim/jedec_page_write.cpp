// The protected page write of page-write chips: after the prefix, bytes of
// one 128-byte page are latched; a pause of the byte-load time, or the 128th
// byte, starts the write, which erases and programs the whole page.
#include "sim/jedec_flash_chip.h"

namespace sim {

namespace {
constexpr std::uint32_t kPageMask = ~(kPageBytes - 1);
}  // namespace

void JedecFlashChip::StartPageLoad(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data) {
    pageBase_ = address & kPageMask;
    pageLoaded_.reset();
    phase_ = Phase::PageLoad;
    LoadPageByte(nowNs, address, data);
}

void JedecFlashChip::LoadPageByte(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data) {
    // The first byte fixes A16..A7; a byte for another page is not latched
    // and does not restart the byte-load time.
    if ((address & kPageMask) != pageBase_) {
        Ignore(nowNs, address, data, IgnoredWhy::OutsidePage);
        return;
    }
    const std::uint32_t offset = address - pageBase_;
    page_[offset] = data;
    pageLoaded_.set(offset);
    lastLoaded_ = data;
    lastLoadNs_ = nowNs;
    // A byte loaded again replaces the earlier one; only a full page starts the write.
    if (pageLoaded_.all()) StartPageWrite(nowNs);
}

void JedecFlashChip::StartPageWrite(std::uint64_t startNs) {
    ++counts_.pageWrites;
    for (std::uint32_t offset = 0; offset < kPageBytes; ++offset) {
        const std::uint32_t address = pageBase_ + offset;
        if (!pageLoaded_[offset]) {
            page_[offset] = 0xFF;
            continue;
        }
        page_[offset] = WrittenValue(address, page_[offset], WeakAttemptFails(address) != nullptr);
    }
    const std::uint64_t endNs = startNs + std::uint64_t{traits_.pageWriteMs} * 1'000'000;
    Begin({Operation::PageWrite, endNs, kNever, static_cast<std::uint8_t>(~lastLoaded_ & kDq7), pageBase_, 0});
}

}  // namespace sim
