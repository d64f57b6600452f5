#pragma once
#include <array>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "platform/host/fd_write.h"

namespace sim {

// An output stream onto a file descriptor it does not own, buffered: for a
// file made with flags a std::ofstream cannot give.
class FdOutputStream final : public std::ostream {
public:
    // The buffer exists only once the stream's base is made: given after.
    explicit FdOutputStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

private:
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(int fd) : fd_(fd) { setp(bytes_.data(), bytes_.data() + bytes_.size()); }

    protected:
        int_type overflow(int_type c) override {
            if (!Drain()) return traits_type::eof();
            if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
            return traits_type::not_eof(c);
        }
        int sync() override { return Drain() ? 0 : -1; }

    private:
        bool Drain() {
            const bool written =
                host::WriteAll(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
            setp(bytes_.data(), bytes_.data() + bytes_.size());
            return written;
        }

        int fd_;
        std::array<char, 1 << 16> bytes_{};
    };

    Buffer buffer_;
};

}  // namespace sim
