#include "trace/traced_run.h"

#include "app/entry.h"
#include "trace/recorder.h"

namespace trace {

int RunProgramTraced(platform::Platform& pc, const app::FirmwareImage& image, std::span<const std::string_view> args,
                     const app::Options& options, const ide::ChannelList& channels) {
    if (options.traceFile.empty()) return app::RunProgram(pc, image, args, channels);
    // An image read from a file is in the trace as the file's bytes.
    Recorder recorder(pc, args, options.imageFile.empty() ? &image : nullptr, channels);
    const int status = app::RunProgram(recorder.Traced(), image, args, channels);
    recorder.Finish(status);
    return status;
}

}  // namespace trace
