#pragma once
#include "platform/host/host_file_store.h"
#include "platform/service_log.h"

namespace host {

// The service log on a Linux host: a regular file opened for appending, never
// through a link, never truncated; each line written with one write(2) and
// flushed with fsync(2), the folder as well when the file was made now.
class HostServiceLog final : public platform::ServiceLog {
public:
    explicit HostServiceLog(FileCalls calls = SystemFileCalls()) : calls_(std::move(calls)) {}

    Check CheckExisting(std::string_view path) override;
    Result Append(std::string_view path, std::string_view line, bool newFile) override;

private:
    FileCalls calls_;
};

}  // namespace host
