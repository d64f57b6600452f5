/*
 * Runs IdeDevice against a simulated PC and checks the register traffic, elapsed simulated time
 * and buffer contents it leaves. A test first scripts what the task file registers will answer, or
 * claims the ports for a drive that never finishes, then calls one device method and reads the
 * trace. In the trace "Name=xx" is a write and "Name?xx" a read, and Squeeze folds repeats into
 * "+", so polling loops compare equal whatever their length. A scripted register hands out its
 * values in turn and then keeps repeating the last one, which is how a single busy status makes a
 * wait run out. Keys, stop requests and time away from the processor are injected through the same
 * simulated PC.
 */
#include "ide/ide_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/pc.h"
#include "tests/ide_scripted_task_file.h"
#include "tests/support/away_during_read.h"
#include "timing/tick_countdown.h"
#include "support/ide_channels.h"

namespace {

using ide::IdeDevice;
using test::Repeat;
using test::ScriptedTaskFile;
using test::Squeeze;

using test::kPrimary;

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test has to come first: the subtraction is unsigned and would wrap around for a
    // text shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Gives a test a machine, a scripted primary channel and a device whose construction no longer
// shows in the trace. Members are built in the order declared and destroyed in reverse, so the
// device goes first, while the machine whose tick vector it gives back still exists.
class IdeDeviceTest : public ::testing::Test {
protected:
    IdeDeviceTest() {
        // The countdown is a global that outlives any one simulated PC, so a value left by an
        // earlier test would otherwise carry over into this one.
        timing::TickCountdown = 0;
        pc.trace.Clear();  // the constructor's select
    }
    std::string Traffic() const { return Squeeze(pc.trace.TaskFile(kPrimary)); }
    std::uint64_t Ticks() const { return pc.machine.TicksDelivered(); }

    sim::Pc pc;
    ScriptedTaskFile taskFile{pc.machine};
    IdeDevice device{pc.platform};
};

TEST(IdeDeviceLifecycle, SelectsIdeOneSlaveTakesAZeroedBufferAndGivesEverythingBack) {
    sim::Pc pc;
    {
        // Built here without the fixture, because the fixture clears the trace and with it the one
        // access this test looks for.
        IdeDevice device(pc.platform);
        EXPECT_EQ(pc.trace.TaskFile(kPrimary), "DriveHead=B0");
        EXPECT_EQ(pc.trace.Accesses().size(), 1u);
        EXPECT_EQ(device.BasePort(), kPrimary);
        EXPECT_EQ(pc.machine.ReadTickVector(), &timing::TickHandler);
        ASSERT_TRUE(device.HasBuffer());
        EXPECT_EQ(device.DataBuffer().size(), ide::kDataBufferBytes);
        for (std::uint8_t byte : device.DataBuffer()) ASSERT_EQ(byte, 0);
        EXPECT_EQ(device.TransferCount(), 0u);
        EXPECT_EQ(pc.heap.LiveBlocks(), 1u);
    }
    // The device died with the inner scope while the PC lives on, so what it gave back can be
    // inspected: the BIOS handler is in the vector again and the heap is empty.
    EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
    EXPECT_EQ(pc.heap.LiveBlocks(), 0u);
}

TEST(IdeDeviceLifecycle, WithoutItsBufferTheObjectStillExistsAndReadsNothingIn) {
    sim::Pc pc;
    pc.heap.FailAllocation(1);
    IdeDevice device(pc.platform);
    EXPECT_FALSE(device.HasBuffer());
    EXPECT_TRUE(device.DataBuffer().empty());
    EXPECT_FALSE(device.ParseInquiry());
}

TEST_F(IdeDeviceTest, SetBasePortTakesOnlyTheTwoChannels) {
    struct Case {
        std::uint16_t port;
        std::uint16_t expected;
    };
    // The cases build on each other: a refused port leaves the previous channel in place. That is
    // why 0x1E8 and 0 still report 0x170, while 0x177, tried after 0x1F0 was accepted, reports
    // 0x1F0.
    for (const Case& c : {Case{0x170, 0x170}, Case{0x1E8, 0x170}, Case{0, 0x170}, Case{0x1F0, 0x1F0},
                          Case{0x177, 0x1F0}}) {
        device.SetBasePort(c.port);
        EXPECT_EQ(device.BasePort(), c.expected) << std::hex << c.port;
    }
    // Checks that the new base is used for register access and not just reported: the status must
    // be read at 0x170 + 7. Bit 0 of 0x51 is set, so NoError returns false.
    device.SetBasePort(0x170);
    ScriptedTaskFile secondary(pc.machine, 0x170);
    secondary.Script(7, {0x51});
    EXPECT_FALSE(device.NoError());
    EXPECT_EQ(pc.trace.TaskFile(0x170), "Status?51");
}

// A channel beyond the legacy pair is taken at any address; only one whose
// interrupt must be masked is written anything, nIEN, on its control port.
TEST_F(IdeDeviceTest, SetChannelTakesAnyAddressAndMasksTheInterruptWhereAsked) {
    const ide::IdeChannel pci{ide::ChannelKind::PciNative, 0xD000, 0xD00A, true, "PCI 03:00.0 #1", "0000:03:00.0"};
    const ide::IdeChannel named{ide::ChannelKind::UserNamed, 0x1E8, 0x3EE, false, "0x1E8", ""};
    device.SetChannel(pci);
    EXPECT_EQ(device.BasePort(), 0xD000);
    device.SetChannel(named);
    EXPECT_EQ(device.BasePort(), 0x1E8);
    device.SetChannel(ide::kLegacySecondary);
    EXPECT_EQ(device.BasePort(), 0x170);
    // Three channels were set but a single write is expected: just the first asks for masking, and
    // the legacy secondary adds none.
    ASSERT_EQ(pc.trace.Accesses().size(), 1u);
    EXPECT_EQ(pc.trace.Accesses()[0].port, 0xD00A);
    EXPECT_EQ(pc.trace.Accesses()[0].value, ide::kDeviceControlNien);
}

// One wait with the values scripted for the status (register 7) and the interrupt reason (register
// 2), and the squeezed traffic it must produce. timesOut is kept apart from result because NoError
// can return false at once, without any waiting.
struct WaitCase {
    const char* wait;
    bool (IdeDevice::*call)();
    std::vector<std::uint8_t> status;
    std::vector<std::uint8_t> reason;
    bool result;
    bool timesOut;
    const char* traffic;
};

TEST_F(IdeDeviceTest, EachWaitEndsOnItsOwnConditionOrAfterTwoTicks) {
    // BSY is 0x80 and DRQ 0x08 in the status. In the reason just the low two bits count: 01 asks
    // for the packet and 10 offers data, so 0xFD passes as a packet request and 0x06 as a data
    // request. A matching reason is enough even with BSY set, as 0xD8 with 0xFD shows, whereas DRQ
    // under BSY is not: 0xD8 with 0x03 times out.
    const WaitCase cases[] = {
        {"WaitIdle", &IdeDevice::WaitIdle, {0x50}, {}, true, false, "Status?50"},
        {"WaitIdle", &IdeDevice::WaitIdle, {0x80, 0x08, 0x00}, {}, true, false, "Status?80 Status?08 Status?00"},
        {"WaitIdle", &IdeDevice::WaitIdle, {0x77}, {}, true, false, "Status?77"},  // only BSY and DRQ count
        {"WaitIdle", &IdeDevice::WaitIdle, {0xFF}, {}, false, true, "Status?FF+"},
        // DRQ with BSY clear tells enough: the reason is not read.
        {"WaitPacketRequest", &IdeDevice::WaitPacketRequest, {0x58}, {}, true, false, "Status?58"},
        {"WaitPacketRequest", &IdeDevice::WaitPacketRequest, {0x50}, {0x01}, true, false, "Status?50 SectorCount?01"},
        {"WaitPacketRequest", &IdeDevice::WaitPacketRequest, {0xD8}, {0xFD}, true, false, "Status?D8 SectorCount?FD"},
        {"WaitPacketRequest", &IdeDevice::WaitPacketRequest, {0x50}, {0x02}, false, true, "(Status?50 SectorCount?02)+"},
        // No device answering but the status reading 0x00: idle, yet no packet request.
        {"WaitPacketRequest", &IdeDevice::WaitPacketRequest, {0x00}, {0x00}, false, true, "(Status?00 SectorCount?00)+"},
        {"WaitDataRequest", &IdeDevice::WaitDataRequest, {0x58}, {}, true, false, "Status?58"},
        {"WaitDataRequest", &IdeDevice::WaitDataRequest, {0x50}, {0x06}, true, false, "Status?50 SectorCount?06"},
        {"WaitDataRequest", &IdeDevice::WaitDataRequest, {0x50}, {0x01}, false, true, "(Status?50 SectorCount?01)+"},
        {"WaitDataRequest", &IdeDevice::WaitDataRequest, {0xD8}, {0x03}, false, true, "(Status?D8 SectorCount?03)+"},
        {"WaitNotBusy", &IdeDevice::WaitNotBusy, {0x7F}, {}, true, false, "Status?7F"},
        {"WaitNotBusy", &IdeDevice::WaitNotBusy, {0x80, 0xD8, 0x51}, {}, true, false, "Status?80 Status?D8 Status?51"},
        {"NoError", &IdeDevice::NoError, {0xFE}, {}, true, false, "Status?FE"},
        {"NoError", &IdeDevice::NoError, {0x51}, {}, false, false, "Status?51"},
    };
    for (const WaitCase& c : cases) {
        // The braces turn the byte into an int; streamed as std::uint8_t it would print as a
        // character.
        SCOPED_TRACE(testing::Message() << c.wait << " status " << std::hex << int{c.status[0]});
        taskFile.Script(7, c.status);
        taskFile.Script(2, c.reason);
        pc.trace.Clear();
        const std::uint64_t ticksBefore = Ticks();
        EXPECT_EQ((device.*c.call)(), c.result);
        EXPECT_EQ(Traffic(), c.traffic);
        const std::uint64_t ticks = Ticks() - ticksBefore;
        // A wait that gives up must have seen one or two ticks go by, depending on where in a tick
        // period it began. One that ends on its condition must be done before the next tick.
        if (c.timesOut) {
            EXPECT_GE(ticks, 1u);
            EXPECT_LE(ticks, 2u);
        } else {
            EXPECT_EQ(ticks, 0u);
        }
    }
}

// The program is kept off the processor right after the wait's first status
// read, past the wait's limit; meanwhile the drive may answer. The wait must
// look once more, and only once, and take that look's answer.
TEST_F(IdeDeviceTest, AWaitThatFindsItsLimitPassedLooksOnceMoreAndThatLookDecides) {
    // A PC tick lasts about 55 ms, so two ticks are about 110 ms and 1200 ticks about 66 s; both
    // absences are longer than the limit they are paired with.
    constexpr std::uint64_t kHandshakeAwayNs = 200'000'000;  // past 2 ticks
    constexpr std::uint64_t kCommandAwayNs = 70'000'000'000;  // past 1200 ticks
    // Where the second value differs from the first, the drive became ready during the absence. In
    // the first WaitPacketRequest case 0xD0 has BSY set and the reason does not match, then 0x58
    // shows DRQ with BSY clear and settles it without a second reason read. In the WaitDataRequest
    // case the status stays 0x50 and the reason changing from 03 to 02 decides.
    const struct {
        const char* wait;
        bool (IdeDevice::*call)();
        std::vector<std::uint8_t> status;
        std::vector<std::uint8_t> reason;
        std::uint64_t awayNs;
        bool result;
        const char* traffic;
    } cases[] = {
        {"WaitIdle", &IdeDevice::WaitIdle, {0x80, 0x50}, {}, kHandshakeAwayNs, true, "Status?80 Status?50"},
        {"WaitIdle", &IdeDevice::WaitIdle, {0x80}, {}, kHandshakeAwayNs, false, "Status?80 Status?80"},
        {"WaitPacketRequest", &IdeDevice::WaitPacketRequest, {0xD0, 0x58}, {0x00}, kHandshakeAwayNs, true,
         "Status?D0 SectorCount?00 Status?58"},
        {"WaitPacketRequest", &IdeDevice::WaitPacketRequest, {0xD0}, {0x00}, kHandshakeAwayNs, false,
         "Status?D0 SectorCount?00 Status?D0 SectorCount?00"},
        {"WaitDataRequest", &IdeDevice::WaitDataRequest, {0x50}, {0x03, 0x02}, kHandshakeAwayNs, true,
         "Status?50 SectorCount?03 Status?50 SectorCount?02"},
        {"WaitNotBusy", &IdeDevice::WaitNotBusy, {0x80, 0x50}, {}, kCommandAwayNs, true, "Status?80 Status?50"},
        {"WaitNotBusy", &IdeDevice::WaitNotBusy, {0x80}, {}, kCommandAwayNs, false, "Status?80 Status?80"},
    };
    test::AwayDuringRead away(pc.machine, taskFile, kPrimary, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wait << " ends " << (c.result ? "ready" : "not ready"));
        taskFile.Script(7, c.status);
        taskFile.Script(2, c.reason);
        // Armed anew for each case, so that the absence falls on the first status read of this
        // wait.
        away.Arm(1, c.awayNs);
        pc.trace.Clear();
        EXPECT_EQ((device.*c.call)(), c.result);
        // Compared unsqueezed, since the squeezed form would not tell two looks from three.
        EXPECT_EQ(pc.trace.TaskFile(kPrimary), c.traffic);
    }
}

TEST_F(IdeDeviceTest, WaitNotBusyGivesUpAfterTwelveHundredTicks) {
    taskFile.Script(7, {0x80});
    // About 66 s of simulated polling would fill the trace with status reads that this test does
    // not look at.
    pc.trace.SetRecording(false);
    const std::uint64_t ticksBefore = Ticks();
    EXPECT_FALSE(device.WaitNotBusy());
    EXPECT_EQ(Ticks() - ticksBefore, 1200u);
}

TEST_F(IdeDeviceTest, EscEndsWaitNotBusyAtOnceAndOtherKeysAreDiscardedUnechoed) {
    // The drive stays busy for good, so nothing but the keyboard or the tick limit can end the
    // wait.
    taskFile.Script(7, {0x80});
    pc.keyboard.Add(sim::KeyAt('x', 100'000'000));
    pc.keyboard.Add(sim::KeyAt('\r', 200'000'000));
    pc.keyboard.Add(sim::KeyAt(platform::kKeyEsc, 3'000'000'000));
    pc.keyboard.Add(sim::KeyAt('y', 4'000'000'000));
    pc.trace.SetRecording(false);
    EXPECT_FALSE(device.WaitNotBusy());
    // The wait must outlast the two earlier keys and end within 1 ms of Esc at 3 s, far below its
    // 66 s limit.
    EXPECT_GE(pc.machine.NowNs(), 3'000'000'000u);
    EXPECT_LT(pc.machine.NowNs(), 3'001'000'000u);
    EXPECT_EQ(pc.keyboard.KeysLeft(), 1u);  // the key after Esc is not read
    EXPECT_EQ(pc.screen.Transcript(), "");
}

TEST_F(IdeDeviceTest, KeysDoNotStopAWaitWhoseDriveBecomesReady) {
    // Three busy polls come before the ready status, which gives the wait time to consume both
    // keys. Neither key may change its result.
    taskFile.Script(7, {0x80, 0x80, 0x80, 0x50});
    pc.keyboard.Add(sim::KeyAt('a', 0));
    pc.keyboard.Add(sim::KeyAt('b', 0));
    EXPECT_TRUE(device.WaitNotBusy());
    EXPECT_EQ(Traffic(), "Status?80+ Status?50");
    EXPECT_EQ(pc.keyboard.KeysLeft(), 0u);
}

TEST_F(IdeDeviceTest, AStopRequestEndsWaitNotBusyAtOnce) {
    taskFile.Script(7, {0x80});
    pc.process.RequestStop();
    EXPECT_FALSE(device.WaitNotBusy());
    // The status is read once before the stop request is honoured, so one busy reading is expected
    // rather than none.
    EXPECT_EQ(Traffic(), "Status?80");
}

TEST_F(IdeDeviceTest, ReadDataReadsHighThenLowCountThenAWaitAndAnErrorCheckAfterEveryWord) {
    // One block announcing 4 bytes in 2 words. The payload counts up from 0 and a word carries its
    // low byte first, so bytes 0 and 1 arrive as 0100.
    taskFile.DataIn({{4, 2}});
    EXPECT_TRUE(device.ReadData());
    // The transfer has no explicit end marker: after the last word the wait for more data runs
    // out, here on status 50 with reason 03, and ReadData takes that as the end and returns true.
    EXPECT_EQ(Traffic(), "CylHigh?00 CylLow?04 Data?0100 Status?58+ Data?0302 (Status?50 SectorCount?03)+");
    // The first 60 characters, unsqueezed, show exactly two status reads between the words: the
    // wait finding DRQ, then the error check.
    EXPECT_EQ(pc.trace.TaskFile(kPrimary).substr(0, 60), "CylHigh?00 CylLow?04 Data?0100 Status?58 Status?58 Data?0302");
    EXPECT_EQ(device.TransferCount(), 4u);
}

TEST_F(IdeDeviceTest, ReadDataWhoseFirstCountIsZeroLeavesTheBufferAlone) {
    taskFile.DataIn({{4, 2}});
    ASSERT_TRUE(device.ReadData());
    pc.trace.Clear();
    EXPECT_TRUE(device.ReadData());  // the transfer is over: the count reads 0
    EXPECT_EQ(Traffic(), "CylHigh?00 CylLow?00");
    EXPECT_EQ(device.TransferCount(), 0u);
    // Byte 3 is left over from the first transfer. The second call resets TransferCount but does
    // not clear the buffer, so old bytes stay in it beyond the new count.
    EXPECT_EQ(device.DataBuffer()[3], 3);
}

// transferCount and storedBytes are separate because they can differ: an odd block counts a byte
// that is not stored, and dropped blocks store nothing.
struct TransferCase {
    const char* name;
    std::vector<ScriptedTaskFile::Block> blocks;
    std::uint32_t transferCount;
    std::size_t storedBytes;
};

// Halving rounds down, so an odd byte count would yield a block with one word less than its last
// byte needs.
std::vector<ScriptedTaskFile::Block> Blocks(std::size_t count, std::uint16_t bytes) {
    return std::vector<ScriptedTaskFile::Block>(count, {bytes, static_cast<std::uint32_t>(bytes / 2)});
}

TEST(IdeDeviceReadData, StoresWholeBlocksUpToTheBufferSizeAndCountsWhatWasOffered) {
    // Ten blocks of 3072 bytes make 30720, and the last 2048 bring the total to exactly 32768, the
    // largest transfer that is stored in full.
    std::vector<ScriptedTaskFile::Block> fullBuffer = Blocks(10, 3072);
    fullBuffer.push_back({2048, 1024});
    // In the last case 36864 bytes are offered and 30720 stored, yet TransferCount ends at 32768,
    // the buffer size. The count therefore does not say how many leading buffer bytes hold data.
    const TransferCase cases[] = {
        {"one block of 36", {{36, 18}}, 36, 36},
        {"odd block: its last byte is not read", {{37, 18}}, 37, 36},
        {"two blocks", {{4, 2}, {6, 3}}, 10, 10},
        {"exactly the buffer", fullBuffer, 32768, 32768},
        // The eleventh block takes the total to 33792: it and the twelfth are dropped.
        {"past the buffer", Blocks(12, 3072), 32768, 30720},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new PC and device per case give a zeroed buffer, which the check of the bytes past
        // storedBytes depends on.
        sim::Pc local;
        ScriptedTaskFile channel(local.machine);
        channel.DataIn(c.blocks);
        IdeDevice fresh(local.platform);
        EXPECT_TRUE(fresh.ReadData());
        EXPECT_EQ(fresh.TransferCount(), c.transferCount);
        std::uint32_t words = 0;
        for (const auto& block : c.blocks) words += block.words;
        // Words of dropped blocks are still taken from the data port: twelve blocks of 1536 words
        // mean 18432 reads, although two of the blocks are not stored.
        EXPECT_EQ(channel.WordsRead(), words);
        const auto buffer = fresh.DataBuffer();
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], i < c.storedBytes ? channel.Payload()[i] : 0) << "byte " << i;
        }
    }
}

TEST_F(IdeDeviceTest, ABlockOfOneByteIsReadAsOneWordAndTheTransferGoesOn) {
    // A count of 1 halves to zero words, yet one word has to be read to take the block from the
    // drive. Its low byte is kept and its high byte discarded, so sent[1] is skipped and the next
    // block starts at buffer index 1. The count is 1 + 4 + 1 = 6.
    taskFile.DataIn({{1, 1}, {4, 2}, {1, 1}});
    EXPECT_TRUE(device.ReadData());
    EXPECT_EQ(device.TransferCount(), 6u);
    EXPECT_EQ(taskFile.WordsRead(), 4u);
    const auto& sent = taskFile.Payload();
    const std::vector<std::uint8_t> expected = {sent[0], sent[2], sent[3], sent[4], sent[5], sent[6], 0};
    EXPECT_EQ(std::vector<std::uint8_t>(device.DataBuffer().begin(), device.DataBuffer().begin() + 7), expected);
}

TEST_F(IdeDeviceTest, AnErrorAfterAWordEndsReadDataWithFalse) {
    taskFile.DataIn({{36, 18}});
    taskFile.ErrorAfterWords(5);
    EXPECT_FALSE(device.ReadData());
    EXPECT_EQ(taskFile.WordsRead(), 5u);
    // The count is the 36 bytes the drive announced, although only 5 words, 10 bytes, were read
    // before the error.
    EXPECT_EQ(device.TransferCount(), 36u);
    // After the fifth word, 0908, status 51 shows no DRQ, but reason 02 satisfies the wait. The
    // error is caught by the separate status read that follows.
    EXPECT_TRUE(EndsWith(Traffic(), "Data?0908 Status?51 SectorCount?02 Status?51")) << Traffic();
}

// The uneven bytes expose the byte order on the data port: AA 55 must go out as the word 55AA, and
// the closing 00 80 as 8000.
constexpr ide::Packet kTestPacket = {0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0xAA, 0x55, 0x00, 0x00, 0x00, 0x80};

TEST_F(IdeDeviceTest, PacketCommandGoesOutInTheFixedOrder) {
    // The values serve the steps in order: 50 for idle, 58 for the packet request, D0 D0 50 for
    // the wait while the command runs, and the last 50 for the error check.
    taskFile.Script(7, {0x50, 0x58, 0xD0, 0xD0, 0x50, 0x50});
    EXPECT_TRUE(device.RunPacketCommand(kTestPacket, false));
    // The cylinder registers carry 0x0C00, 3072 bytes, as the byte count limit of the PACKET
    // command A0. With false as second argument no count is read back, so the error check is the
    // last access.
    EXPECT_EQ(pc.trace.TaskFile(kPrimary),
              "Status?50 Features=00 CylLow=00 CylHigh=0C Command=A0 Status?58 "
              "Data=001B Data=0000 Data=0001 Data=55AA Data=0000 Data=8000 "
              "Status?D0 Status?D0 Status?50 Status?50");
}

struct FailedStepCase {
    const char* step;
    std::vector<std::uint8_t> status;
    const char* writes;
};

TEST_F(IdeDeviceTest, PacketCommandStopsAtTheFirstStepThatFails) {
    const char* kSetup = "Features=00 CylLow=00 CylHigh=0C Command=A0";
    // This string must outlive the cases below, because one of them keeps the pointer from its
    // c_str().
    const std::string packetSent = std::string(kSetup) + " Data=001B Data=0000 Data=0001 Data=55AA Data=0000 Data=8000";
    // The last status repeats, which settles where each case stops: FF is never idle, 50 never
    // raises DRQ after the command, and 51 is not busy but carries the error bit.
    const FailedStepCase cases[] = {
        {"not idle", {0xFF}, ""},
        {"no packet request", {0x50, 0x50}, kSetup},
        {"error after the command", {0x50, 0x58, 0x51}, packetSent.c_str()},
    };
    for (const FailedStepCase& c : cases) {
        SCOPED_TRACE(c.step);
        taskFile.Script(7, c.status);
        pc.trace.Clear();
        EXPECT_FALSE(device.RunPacketCommand(kTestPacket, true));
        EXPECT_EQ(Squeeze(pc.trace.TaskFileWrites(kPrimary)), c.writes);
        // A question mark denotes a read, so the CylHigh=0C written during setup does not match.
        // The data phase was asked for, and its first access would be this read.
        EXPECT_EQ(pc.trace.TaskFile(kPrimary).find("CylHigh?"), std::string::npos);  // no data phase
    }
}

TEST_F(IdeDeviceTest, EscWhileTheCommandRunsEndsItWithNothingReadAfter) {
    taskFile.Script(7, {0x50, 0x58, 0x80});
    pc.keyboard.Add(sim::KeyAt(platform::kKeyEsc, 300'000'000));
    EXPECT_FALSE(device.RunPacketCommand(kTestPacket, true));
    // The traffic must end on busy polls: the packet went out in full, and no count or data read
    // follows the Esc.
    EXPECT_TRUE(EndsWith(Traffic(), "Data=8000 Status?80+")) << Traffic();
    EXPECT_LT(pc.machine.NowNs(), 301'000'000u);
}

}  // namespace

namespace {

// A drive that never ends its data phase: the same block again and again,
// DRQ raised once every dripEvery status reads.
class EndlessData final : public sim::PortDevice {
public:
    // dripEvery is used as a divisor and must not be 0. The default of 1 raises DRQ on every
    // status read.
    explicit EndlessData(std::uint16_t byteCount, unsigned dripEvery = 1) : byteCount_(byteCount), drip_(dripEvery) {}
    std::uint8_t Read8(std::uint16_t port) override {
        switch (port & 7) {
            case 2:
                return 0x03;  // DRQ shows in the status alone
            case 4:
                return static_cast<std::uint8_t>(byteCount_);
            case 5:
                return static_cast<std::uint8_t>(byteCount_ >> 8);
            case 7:
                // With a drip of 200, reads 1 to 199 return 0x50 and the 200th returns 0x58. Error
                // checks read the same register and advance the same counter.
                return ++statusReads_ % drip_ == 0 ? 0x58 : 0x50;
            default:
                return 0;
        }
    }
    std::uint16_t Read16(std::uint16_t) override {
        ++words;
        // Both bytes are equal and nonzero, so stored data stands out from the zeroed buffer
        // whatever the byte order.
        return 0xA5A5;
    }
    void Write8(std::uint16_t, std::uint8_t) override {}
    std::uint64_t words = 0;

private:
    std::uint16_t byteCount_;
    unsigned drip_;
    unsigned statusReads_ = 0;
};

bool BufferFrom(const IdeDevice& device, std::size_t from, std::uint8_t value) {
    const auto buffer = device.DataBuffer();
    // An offset equal to the buffer size gives an empty range, for which all_of is true; the case
    // that fills all 32768 bytes relies on this. A larger offset would be out of range.
    return std::all_of(buffer.begin() + static_cast<long>(from), buffer.end(), [&](auto b) { return b == value; });
}

}  // namespace

TEST(IdeDeviceReadData, ADriveThatNeverEndsItsDataPhaseFailsOnceItOfferedFarMoreThanAnyTransfer) {
    const struct {
        std::uint16_t byteCount;
        std::size_t storedBytes;  // whole blocks up to the buffer's size
    } cases[] = {{0xFFFE, 0}, {0xFFFF, 0}, {0x0C00, 30720}, {1, 32768}};
    // A block of 65534 bytes does not fit the buffer at all, so nothing is stored; blocks of 3072
    // fit ten times, and one-byte blocks fill it completely.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byteCount);
        sim::Pc pc;
        pc.trace.SetRecording(false);
        EndlessData drive(c.byteCount);
        pc.machine.Claim(kPrimary, 8, drive);
        IdeDevice device(pc.platform);
        EXPECT_FALSE(device.ReadData());
        // 256 KiB, eight data buffers: the figure, not the constant, so that
        // a limit grown by mistake shows.
        constexpr std::uint32_t kLimitBytes = 262'144;
        EXPECT_LE(device.TransferCount(), kLimitBytes);
        // Reading stops before the block that would pass the limit. Blocks of 3072 bytes end at 85
        // of them, 261120 bytes, since an 86th would make 264192; one-byte blocks reach 262144
        // exactly.
        EXPECT_GT(device.TransferCount(), kLimitBytes - c.byteCount);
        // One-byte blocks are the worst case at one word per byte, so the number of words may
        // equal the limit in bytes but not pass it.
        EXPECT_LE(drive.words, kLimitBytes);
        EXPECT_FALSE(device.UserAborted());
        EXPECT_TRUE(BufferFrom(device, c.storedBytes, 0));
        // Without this test the index would wrap around when nothing was stored.
        if (c.storedBytes > 0) {
            EXPECT_EQ(device.DataBuffer()[c.storedBytes - 1], 0xA5);
        }
    }
}

TEST(IdeDeviceReadData, EscOrAStopRequestEndsAnEndlessDataPhaseAtOnce) {
    for (const bool stopRequest : {false, true}) {
        SCOPED_TRACE(stopRequest ? "stop request" : "Esc");
        sim::Pc pc;
        pc.trace.SetRecording(false);
        // This drive shows DRQ at every poll, so no wait ever runs long; the abort has to be
        // noticed between words, not just inside a wait.
        EndlessData drive(0x0C00);
        pc.machine.Claim(kPrimary, 8, drive);
        IdeDevice device(pc.platform);
        pc.keyboard.Add(sim::KeyAt('x', 0));  // another key is read and dropped
        if (stopRequest) {
            pc.process.RequestStop();
        } else {
            pc.keyboard.Add(sim::KeyAt(platform::kKeyEsc, 0));
        }
        EXPECT_FALSE(device.ReadData());
        // Separates an abort from the other failures, which also make ReadData return false.
        EXPECT_TRUE(device.UserAborted());
        EXPECT_LE(drive.words, 2u);
    }
}

TEST(IdeDeviceReadData, ADriveThatOffersEachWordJustInTimeFailsAfterTheCommandsSixtySixSeconds) {
    // A bus access every 100 us; DRQ every 200 polls of status and reason,
    // 40 ms, within the one to two tick periods of each word's wait.
    sim::Pc pc(sim::Machine::Options{.busCycleNs = 100'000});
    pc.trace.SetRecording(false);
    // 200 polls of two accesses at 100 us take 40 ms, less than one tick of about 55 ms, so no
    // single wait runs out and only a limit on the whole transfer can end it.
    EndlessData drive(0x0C00, 200);
    pc.machine.Claim(kPrimary, 8, drive);
    IdeDevice device(pc.platform);
    const std::uint64_t start = pc.machine.NowNs();
    EXPECT_FALSE(device.ReadData());
    const std::uint64_t took = pc.machine.NowNs() - start;
    EXPECT_GE(took, 66'000'000'000u);
    EXPECT_LE(took, 66'200'000'000u);
    // At about 40 ms a word, 66 s allow some 1650 words, or 3300 bytes. That is far below the 256
    // KiB limit, so it is the time that ended the transfer.
    EXPECT_LT(drive.words, 2000u);
}
