#include "trace/text_trace.h"

#include "platform/port_access_text.h"

namespace trace {

TextTrace::TextTrace(std::ostream& out) : out_(out) {
    out_ << "# simulated time (us), access, port, value (hex); xN: the same N times in a row; "
            "a line of # names the phase of the drive's dialogue that begins there\n";
}

void TextTrace::Write(const Line& line, std::uint64_t times) {
    const bool word = line.tag == Tag::In16 || line.tag == Tag::Out16;
    out_ << platform::PortAccessText(line.atNs, kTagNames[static_cast<std::size_t>(line.tag)].data(), word, line.port,
                                     line.value);
    if (times > 1) out_ << " x" << times;
    out_ << '\n';
}

void TextTrace::WriteHeld() {
    if (held_) Write(*held_);
    held_.reset();
}

void TextTrace::Access(const Event& event, std::uint64_t atNs) {
    const Line line{atNs, event.tag, event.port, event.value};
    if (event.group == 0) {
        EndGroup(true);
        WriteHeld();
        held_ = line;
        return;
    }
    if (event.group != group_) {
        EndGroup(true);
        group_ = event.group;
        round_ = event.round;
    } else if (event.round != round_) {
        ++rounds_;
        roundAccesses_ = partial_.size();
        partial_.clear();
        round_ = event.round;
    }
    // A round folds at most kLongestGroup events.
    if (partial_.size() < kLongestGroup) partial_.push_back(line);
}

void TextTrace::EndGroup(bool whole) {
    if (group_ == 0) return;
    if (whole || (rounds_ > 0 && partial_.size() == roundAccesses_)) {
        ++rounds_;
        roundAccesses_ = partial_.size();
        partial_.clear();
    }
    // The accesses of a round are the last the trace holds before its group.
    if (roundAccesses_ == 1 && held_) {
        Write(*held_, rounds_ + 1);
        held_.reset();
    } else if (rounds_ > 0) {
        WriteHeld();
        out_ << 'x' << rounds_ + 1 << ": the ";
        if (roundAccesses_ == 1) {
            out_ << "access above\n";
        } else {
            out_ << roundAccesses_ << " accesses above\n";
        }
    }
    // A round begun and not ended: its accesses as they came.
    for (const Line& line : partial_) Write(line);
    partial_.clear();
    group_ = round_ = rounds_ = 0;
    roundAccesses_ = 0;
}

void TextTrace::Phase(std::string_view described) {
    // Within a group's rounds the phase was marked where the trace holds them.
    if (group_ != 0) return;
    WriteHeld();
    out_ << "# " << described << '\n';
}

void TextTrace::Flush() {
    // The replay may have ended inside a round.
    EndGroup(false);
    WriteHeld();
    out_.flush();
}

}  // namespace trace
