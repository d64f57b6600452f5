#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/absent_device.h"
#include "sim/pc.h"
#include "support/ide_channels.h"

namespace {

using sim::device::AtaDisk;
using sim::device::Atapi;
using sim::device::TargetDrive;

using test::kPrimary;
using test::kSecondary;
constexpr std::uint8_t kMaster = 0xA0;
constexpr std::uint8_t kSlave = 0xB0;

std::array<std::uint8_t, 12> InquiryPacket(std::uint16_t allocation) {
    return {0x12, 0, 0, static_cast<std::uint8_t>(allocation >> 8), static_cast<std::uint8_t>(allocation), 0,
            0,    0, 0, 0, 0, 0};
}
constexpr std::array<std::uint8_t, 12> kStopUnitPacket = {0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// What a host sees running one packet command: each change of status and
// interrupt reason as "status/reason", the byte count of every data block,
// the data, and the error register at the end.
struct PacketRun {
    std::string phases;
    std::vector<int> blocks;
    std::vector<std::uint8_t> data;
    std::uint8_t error = 0;
    std::uint64_t packetSentNs = 0;
    std::uint64_t doneNs = 0;
};

// A host that follows the drive's phases as the protocol asks, for at most
// maxNs of simulated time. Without a byte count limit it writes none and the
// drive takes what its registers hold.
PacketRun RunPacket(sim::Pc& pc, std::uint16_t base, const std::array<std::uint8_t, 12>& packet,
                    std::optional<std::uint16_t> byteCountLimit, std::uint64_t maxNs = 10'000'000'000) {
    auto& io = pc.platform.ports;
    pc.trace.SetRecording(false);
    PacketRun run;
    if (byteCountLimit) {
        io.Out8(base + 1, 0x00);
        io.Out8(base + 4, static_cast<std::uint8_t>(*byteCountLimit));
        io.Out8(base + 5, static_cast<std::uint8_t>(*byteCountLimit >> 8));
    }
    io.Out8(base + 7, 0xA0);
    struct {
        int status = -1, reason = -1;
    } last;
    const std::uint64_t endNs = pc.machine.NowNs() + maxNs;
    while (pc.machine.NowNs() < endNs) {
        // A phase is a status and an interrupt reason read while the status held.
        const std::uint8_t status = io.In8(base + 7);
        const std::uint8_t reason = io.In8(base + 2);
        if (io.In8(base + 7) != status) continue;
        if (status != last.status || reason != last.reason) {
            char phase[8];
            std::snprintf(phase, sizeof phase, "%02X/%02X", status, reason);
            run.phases += (run.phases.empty() ? "" : " ") + std::string(phase);
            last = {status, reason};
        }
        if ((status & 0x80) != 0) continue;
        if ((status & 0x08) == 0) break;
        if ((reason & 0x03) == 1) {
            for (int k = 0; k < 6; ++k) io.Out16(base, static_cast<std::uint16_t>(packet[2 * k] | packet[2 * k + 1] << 8));
            run.packetSentNs = pc.machine.NowNs();
        } else if ((reason & 0x03) == 2) {
            const int bytes = io.In8(base + 5) << 8 | io.In8(base + 4);
            run.blocks.push_back(bytes);
            for (int word = 0; word < (bytes + 1) / 2; ++word) {
                const std::uint16_t value = io.In16(base);
                run.data.push_back(static_cast<std::uint8_t>(value));
                if (2 * word + 1 < bytes) run.data.push_back(static_cast<std::uint8_t>(value >> 8));
            }
        }
    }
    run.doneNs = pc.machine.NowNs();
    run.error = io.In8(base + 1);
    return run;
}

TEST(SimAtapiDevice, InquiryGoesThroughEveryPhaseOfThePacketProtocol) {
    sim::Pc pc{sim::PcSetup{}.At(3, Atapi(5, "VEND", "PRODUCT", "1.0").Byte36('x'))};
    pc.platform.ports.Out8(kSecondary + 6, kSlave);
    EXPECT_EQ(pc.platform.ports.In8(kSecondary + 7), 0x50);

    const PacketRun run = RunPacket(pc, kSecondary, InquiryPacket(255), 0x0C00);

    // BSY (every register reads as status), DRQ with CoD for the packet, BSY
    // while it runs, DRQ with IO for the data, then done with CoD and IO.
    EXPECT_EQ(run.phases, "80/80 58/01 80/80 58/02 50/03");
    EXPECT_EQ(run.blocks, std::vector<int>{96});
    ASSERT_EQ(run.data.size(), 96u);
    EXPECT_EQ(run.data[0], 5);
    EXPECT_EQ(std::string(run.data.begin() + 8, run.data.begin() + 37), "VEND    PRODUCT         1.0 x");
    EXPECT_EQ(run.error, 0x00);
    EXPECT_EQ(pc.Atapi(3).Packets().size(), 1u);
}

TEST(SimAtapiDevice, SendsWhatTheAllocationAndTheByteCountLimitAllowInBlocks) {
    std::vector<int> longBlocks(13, 3072);
    longBlocks.push_back(64);
    const struct {
        std::uint32_t inquiryLength;
        bool ignoresAllocation;
        std::uint16_t allocation;
        std::uint16_t limit;
        std::vector<int> blocks;
    } cases[] = {
        {96, false, 36, 0x0C00, {36}},
        {35, false, 255, 0x0C00, {35}},
        {37, false, 255, 0x0C00, {37}},  // the odd last byte comes in a word of its own
        {0, false, 255, 0x0C00, {}},
        {1000, false, 1000, 0x0101, {256, 256, 256, 232}},  // an odd limit is taken as the even one below
        {40000, false, 40000, 0x0C00, longBlocks},
        {40000, true, 255, 0x0C00, longBlocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.inquiryLength << ", limit " << c.limit);
        auto drive = TargetDrive().InquiryLength(c.inquiryLength);
        if (c.ignoresAllocation) drive = drive.IgnoringAllocationLength();
        sim::Pc pc{sim::PcSetup{}.At(0, drive)};

        const PacketRun run = RunPacket(pc, kPrimary, InquiryPacket(c.allocation), c.limit);

        EXPECT_EQ(run.blocks, c.blocks);
        std::vector<std::uint8_t> expected = pc.Atapi(0).InquiryData();
        expected.resize(std::min<std::size_t>(expected.size(), c.ignoresAllocation ? expected.size() : c.allocation));
        EXPECT_EQ(run.data, expected);
        EXPECT_EQ(pc.platform.ports.In8(kPrimary + 7), 0x50);
        EXPECT_EQ(pc.platform.ports.In8(kPrimary + 2), 0x03);
    }
}

TEST(SimAtapiDevice, StartStopUnitStaysBusyWhileTheDiscSpinsDown) {
    sim::Pc pc{sim::PcSetup{}.At(0, TargetDrive().SpinDownNs(2'000'000'000))};
    const PacketRun run = RunPacket(pc, kPrimary, kStopUnitPacket, 0x0C00);
    EXPECT_EQ(run.phases, "80/80 58/01 80/80 50/03");
    EXPECT_GE(run.doneNs - run.packetSentNs, 2'000'000'000u);
    EXPECT_LT(run.doneNs - run.packetSentNs, 2'001'000'000u);
}

TEST(SimAtapiDevice, ErrorsEndWithErrAndBusyNeverEnds) {
    const std::array<std::uint8_t, 12> kReadCapacity = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    {
        sim::Pc pc{sim::PcSetup{}.At(0, TargetDrive())};
        const PacketRun run = RunPacket(pc, kPrimary, kReadCapacity, 0x0C00);
        EXPECT_EQ(run.phases, "80/80 58/01 80/80 51/03");
        EXPECT_EQ(run.error, 0x54);  // ILLEGAL REQUEST, ABRT
    }
    {
        sim::Pc pc{sim::PcSetup{}.At(0, TargetDrive().Inquiry(sim::InquiryFault::EndsWithError))};
        const PacketRun run = RunPacket(pc, kPrimary, InquiryPacket(255), 0x0C00);
        EXPECT_EQ(run.phases, "80/80 58/01 80/80 51/03");
        EXPECT_TRUE(run.blocks.empty());
    }
    {
        sim::Pc pc{sim::PcSetup{}.At(0, TargetDrive().Inquiry(sim::InquiryFault::StaysBusy))};
        const PacketRun run = RunPacket(pc, kPrimary, InquiryPacket(255), 0x0C00, 2'000'000'000);
        EXPECT_EQ(run.phases, "80/80 58/01 80/80");
        EXPECT_EQ(pc.platform.ports.In8(kPrimary + 7), 0x80);
    }
}

TEST(SimAtaDisk, AbortsThePacketCommand) {
    sim::Pc pc{sim::PcSetup{}.At(0, AtaDisk())};
    EXPECT_EQ(pc.platform.ports.In8(kPrimary + 7), 0x50);
    pc.platform.ports.Out8(kPrimary + 7, 0xA0);
    EXPECT_EQ(pc.platform.ports.In8(kPrimary + 7), 0x51);
    EXPECT_EQ(pc.platform.ports.In8(kPrimary + 1), 0x04);
    EXPECT_EQ(pc.platform.ports.In8(kPrimary + 2) & 0x03, 0x01);  // sector count, never a packet request
    EXPECT_EQ(pc.CommandsTo(0), std::vector<std::uint8_t>{0xA0});
}

TEST(SimIdeChannel, AbsentPositionsReadAsTheCableMakesThem) {
    sim::Pc pc{sim::PcSetup{}.At(0, AtaDisk()).At(3, sim::device::Absent(0x00))};
    auto& io = pc.platform.ports;
    io.Out8(kPrimary + 6, kSlave);  // beside the disk: the disk answers for it
    EXPECT_EQ(io.In8(kPrimary + 7), 0x00);
    EXPECT_EQ(io.In8(kPrimary + 2), 0x00);
    io.Out8(kSecondary + 6, kMaster);  // an empty cable
    EXPECT_EQ(io.In8(kSecondary + 7), 0xFF);
    EXPECT_EQ(io.In16(kSecondary), 0xFFFF);
    io.Out8(kSecondary + 6, kSlave);  // set by the test
    EXPECT_EQ(io.In8(kSecondary + 7), 0x00);
}

TEST(SimIdeChannel, TaskFileWritesReachBothDevicesAndCommandsOnlyTheSelectedOne) {
    sim::Pc pc{sim::PcSetup{}.At(0, AtaDisk()).At(1, TargetDrive().InquiryLength(1000))};
    auto& io = pc.platform.ports;
    io.Out8(kPrimary + 6, kMaster);
    io.Out8(kPrimary + 4, 0x00);  // a byte count limit of 0x0100, written while the disk is selected
    io.Out8(kPrimary + 5, 0x01);
    io.Out8(kPrimary + 6, kSlave);

    const PacketRun run = RunPacket(pc, kPrimary, InquiryPacket(1000), std::nullopt);

    EXPECT_EQ(run.blocks, (std::vector<int>{256, 256, 256, 232}));
    EXPECT_TRUE(pc.CommandsTo(0).empty());
    EXPECT_EQ(pc.CommandsTo(1), std::vector<std::uint8_t>{0xA0});
}

}  // namespace
