#pragma once
#include <string>
#include <string_view>

#include "platform/forwarding_process.h"

namespace record {

// The process, keeping a copy of the closing notes for the service record.
class NoteKeepingProcess final : public platform::ForwardingProcess {
public:
    using ForwardingProcess::ForwardingProcess;

    const std::string& Notes() const { return notes_; }

    void AddClosingNote(std::string_view text) override {
        notes_.append(text);
        ForwardingProcess::AddClosingNote(text);
    }

private:
    std::string notes_;
};

}  // namespace record
