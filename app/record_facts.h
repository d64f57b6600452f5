#pragma once
#include <optional>

#include "app/command_line.h"
#include "app/error_codes.h"
#include "app/firmware_image.h"
#include "record/run_record.h"
#include "record/service_record.h"

namespace app {

class FirmwareUpgrader;

// What the service record is told of a run, in its own terms: what the
// command line asked, what the upgrader has found, the image and how a
// failure ends.
record::RunAsked RecordAsked(const Options& options);
record::RunFacts RecordFacts(const FirmwareUpgrader& upgrader);
// None for a run that only reads the chip, or without an image to write.
std::optional<record::ImageFacts> RecordImage(const Options& options, const FirmwareImage& image);
record::OutcomeFacts RecordFailure(ErrorCode code);

}  // namespace app
