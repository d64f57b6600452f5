/*
 * Checks what ide::IdeDevice sends for an INQUIRY and for stopping the unit, and which parts of
 * the answer it keeps. In the fixture tests Answer() scripts the status reads and the data block,
 * the device runs a command against them, and GetDriveInfo() shows what was stored. One device
 * lives through a whole test, so its buffer and identity carry over between answers, and some
 * cases build on that. The last two tests use the simulated drive instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ide/ide_device.h"
#include "sim/pc.h"
#include "tests/ide_scripted_task_file.h"
#include "timing/tick_countdown.h"
#include "support/ide_channels.h"

namespace {

using test::ScriptedTaskFile;

using test::kPrimary;

// Standard INQUIRY data: type, 8 vendor, 16 product and 4 revision
// characters, byte 36, then filler up to the length sent.
std::vector<std::uint8_t> InquiryData(std::uint8_t byte0, std::string vendorProduct, std::string revision,
                                      std::uint8_t byte36, std::size_t length) {
    // The 37 bytes keep the writes below, up to index 36, in bounds even for a length of 0 or 35;
    // the resize at the end then cuts the answer to the length asked for.
    std::vector<std::uint8_t> data(std::max<std::size_t>(length, 37), 0x20);
    data[0] = byte0;
    std::memcpy(&data[8], vendorProduct.data(), std::min<std::size_t>(vendorProduct.size(), 24));
    std::memcpy(&data[32], revision.data(), std::min<std::size_t>(revision.size(), 4));
    data[36] = byte36;
    data.resize(length);
    return data;
}

class DriveIdentification : public ::testing::Test {
protected:
    DriveIdentification() { timing::TickCountdown = 0; }

    // One PACKET command that runs without a hitch and, when data are given,
    // sends them in one block.
    ScriptedTaskFile& Answer(std::vector<std::uint8_t> data) {
        channels.push_back(std::make_unique<ScriptedTaskFile>(pc.machine));
        ScriptedTaskFile& channel = *channels.back();
        // For StopUnit these are the reads before the command, before the packet (0x58 adds the
        // data request bit to 0x50), and two after it.
        channel.Script(7, {0x50, 0x58, 0x50, 0x50});
        if (!data.empty()) {
            // Taken before the move empties data. A length of 37 gives 18 words, which leaves the
            // 37th byte untransferred.
            const auto length = static_cast<std::uint16_t>(data.size());
            channel.DataIn({{length, static_cast<std::uint32_t>(length / 2)}}, std::move(data));
        }
        return channel;
    }
    ide::DriveInfo Info() const {
        ide::DriveInfo info;
        device.GetDriveInfo(info);
        return info;
    }

    sim::Pc pc;
    std::vector<std::unique_ptr<ScriptedTaskFile>> channels;
    ide::IdeDevice device{pc.platform};
};

const std::string kModel = "ATAPI-CDROM-DRIVE-73KV  ";  // vendor and product, padding kept

TEST_F(DriveIdentification, InquirySendsItsPacketAndKeepsTypeModelAndFiveCharacterVersion) {
    // 0x85 is type 5 in the low five bits under a qualifier of 4 in the top three.
    Answer(InquiryData(0x85, kModel, "73KV", 'B', 96));
    pc.trace.Clear();
    ASSERT_TRUE(device.Inquiry());
    // Six words, low byte first: 0012 puts INQUIRY in byte 0, and 00FF puts 0xFF, the longest
    // answer allowed, in byte 4.
    EXPECT_EQ(pc.trace.TaskFileWrites(kPrimary, {0}),
              "Data=0012 Data=0000 Data=00FF Data=0000 Data=0000 Data=0000");
    EXPECT_EQ(device.TransferCount(), 96u);
    const ide::DriveInfo info = Info();
    EXPECT_EQ(info.deviceType, 5);  // the qualifier bits are dropped
    EXPECT_EQ(std::string(info.model), kModel);
    EXPECT_EQ(std::string(info.firmwareVersion), "73KVB");
}

TEST_F(DriveIdentification, TheVersionHasAFifthCharacterOnlyWhenMoreThanThirtySixBytesCame) {
    struct Case {
        std::size_t length;
        const char* version;
    };
    // The long answer first, so that the buffer holds a fifth character
    // that a 36-byte answer must not pick up. The odd last byte of a block
    // is not read: from 37 bytes the fifth character is what the buffer held
    // there, here the one left by the long answer.
    for (const Case& c : {Case{96, "73KVB"}, Case{36, "73KV"}, Case{37, "73KVB"}}) {
        SCOPED_TRACE(c.length);
        Answer(InquiryData(0x05, kModel, "73KV", 'B', c.length));
        ASSERT_TRUE(device.Inquiry());
        const ide::DriveInfo info = Info();
        EXPECT_EQ(std::string(info.firmwareVersion), c.version);
        EXPECT_EQ(info.firmwareVersion[5], '\0');
    }
}

TEST_F(DriveIdentification, TooShortAnAnswerFailsAndKeepsTheIdentityReadBefore) {
    // 35 is one byte short of the 36 that suffice, and 0 means no data phase at all;
    // TransferCount() still reports what came although the call fails.
    for (std::size_t length : {35u, 0u}) {
        SCOPED_TRACE(length);
        Answer(InquiryData(0x05, kModel, "73KV", 'B', 96));
        ASSERT_TRUE(device.Inquiry());
        Answer(InquiryData(0x00, "OTHER   DEVICE          ", "1.00", 0, length));
        EXPECT_FALSE(device.Inquiry());
        EXPECT_EQ(device.TransferCount(), length);
        EXPECT_EQ(std::string(Info().model), kModel);
        EXPECT_EQ(Info().deviceType, 5);
    }
}

TEST_F(DriveIdentification, AZeroByteEndsATextAndZeroesTheRestOfItsField) {
    std::string model = kModel;
    model[4] = '\0';  // byte 12
    // The explicit length keeps the K and V behind the zero byte; they and the B from byte 36 must
    // not reach the stored version.
    Answer(InquiryData(0x05, model, std::string("7\0KV", 4), 'B', 96));
    ASSERT_TRUE(device.Inquiry());
    const ide::DriveInfo info = Info();
    const char expectedModel[25] = "ATAP";
    const char expectedVersion[6] = "7";
    EXPECT_EQ(std::memcmp(info.model, expectedModel, sizeof expectedModel), 0);
    EXPECT_EQ(std::memcmp(info.firmwareVersion, expectedVersion, sizeof expectedVersion), 0);
}

// Inquiry() stores a disk's type 0 like the 5 of the other tests, so telling device types apart is
// left to the code that reads deviceType.
TEST_F(DriveIdentification, AnyDeviceTypeIsAcceptedHere) {
    Answer(InquiryData(0x00, "SOME    DISK            ", "1.00", 0, 36));
    ASSERT_TRUE(device.Inquiry());
    EXPECT_EQ(Info().deviceType, 0);
}

TEST_F(DriveIdentification, GetDriveInfoCopiesUpToTheTerminatorsAndLeavesTheRest) {
    Answer(InquiryData(0x05, std::string("ABC\0", 4), std::string("12\0\0", 4), 0, 36));
    ASSERT_TRUE(device.Inquiry());
    ide::DriveInfo info;
    std::memset(info.model, 'x', sizeof info.model);
    std::memset(info.firmwareVersion, 'x', sizeof info.firmwareVersion);
    device.GetDriveInfo(info);
    EXPECT_EQ(info.deviceType, 5);
    // Four bytes copied and 21 untouched make up the 25 of the field; a caller can rely on nothing
    // behind the terminator.
    std::string expectedModel("ABC\0", 4);
    expectedModel.append(21, 'x');
    EXPECT_EQ(std::string(info.model, sizeof info.model), expectedModel);
    EXPECT_EQ(std::string(info.firmwareVersion, sizeof info.firmwareVersion), std::string("12\0xxx", 6));
}

TEST_F(DriveIdentification, StopUnitSendsItsPacketWithoutADataPhase) {
    Answer({});
    pc.trace.Clear();
    EXPECT_TRUE(device.StopUnit());
    // CylHigh and CylLow offer blocks of up to 0x0C00, or 3072, bytes, though no data follow. 001B
    // is START STOP UNIT, and the zero in byte 4 asks for a stop.
    EXPECT_EQ(pc.trace.TaskFile(kPrimary),
              "Status?50 Features=00 CylLow=00 CylHigh=0C Command=A0 Status?58 "
              "Data=001B Data=0000 Data=0000 Data=0000 Data=0000 Data=0000 Status?50 Status?50");
    Answer({}).Script(7, {0x50, 0x58, 0x50, 0x51});
    EXPECT_FALSE(device.StopUnit());
}

// Against the simulated drive, which runs the protocol with its own timing.
TEST(DriveIdentificationOnTheSimulatedDrive, ShortLongAndManyBlockAnswers) {
    struct Case {
        std::uint32_t length;
        std::uint32_t transferCount;
        const char* version;
    };
    // 40000 bytes overrun the buffer of 32768: ten blocks make 30720, and only 2048 bytes of the
    // eleventh are counted.
    const Case cases[] = {
        {36, 36, "74KV"},
        {96, 96, "74KV!"},
        {40000, 32768, "74KV!"},  // blocks of 3072 until the buffer is full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        timing::TickCountdown = 0;
        // The packet allows 255 bytes, so only a drive that ignores this limit can send 40000.
        sim::Pc pc(sim::PcSetup{}.At(1, sim::device::Atapi(5, "VENDOR", "PRODUCT", "74KV")
                                           .Byte36('!')
                                           .InquiryLength(c.length)
                                           .IgnoringAllocationLength()));
        ide::IdeDevice device(pc.platform);
        EXPECT_TRUE(device.Inquiry());
        EXPECT_EQ(device.TransferCount(), c.transferCount);
        ide::DriveInfo info;
        device.GetDriveInfo(info);
        EXPECT_EQ(std::string(info.firmwareVersion), c.version);
        EXPECT_EQ(std::string(info.model), "VENDOR  PRODUCT         ");
    }
}

TEST(DriveIdentificationOnTheSimulatedDrive, FailsOnAnErrorOrAnEscWhileTheDriveIsBusy) {
    timing::TickCountdown = 0;
    sim::Pc pc(sim::PcSetup{}
                   .At(0, sim::device::Atapi(5, "A", "B", "1").Inquiry(sim::InquiryFault::EndsWithError))
                   .At(1, sim::device::Atapi(5, "A", "B", "1").Inquiry(sim::InquiryFault::StaysBusy))
                   .Key(sim::KeyAt(platform::kKeyEsc, 5'000'000'000)));
    ide::IdeDevice device(pc.platform);
    // Bit 4 of this register picks the drive: 0xA0 is position 0, 0xB0 position 1.
    pc.platform.ports.Out8(kPrimary + 6, 0xA0);
    EXPECT_FALSE(device.Inquiry());
    pc.platform.ports.Out8(kPrimary + 6, 0xB0);
    pc.trace.SetRecording(false);
    EXPECT_FALSE(device.Inquiry());
    EXPECT_LT(pc.machine.NowNs(), 5'001'000'000u);  // at the Esc, long before 1200 ticks
}

}  // namespace
