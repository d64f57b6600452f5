#pragma once
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

// A pseudo-terminal for the host backend tests: the code under test gets the
// slave side as its terminal, the test plays the user on the master side.
// Waits are bounds on the kernel passing bytes between the two sides only.
class Pty {
public:
    static constexpr int kBoundMs = 2000;

    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        }
    }
    ~Pty() {
        if (slave_ >= 0) ::close(slave_);
        CloseMaster();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return master_ >= 0 && slave_ >= 0; }
    int Master() const { return master_; }
    int Slave() const { return slave_; }

    termios Modes() const {
        termios modes{};
        ::tcgetattr(slave_, &modes);
        return modes;
    }
    // True once the slave's modes meet `wanted`: the code under test sets
    // them in a process of its own.
    template <typename Wanted>
    bool ModesBecome(Wanted wanted) const {
        for (int waitedMs = 0; waitedMs < kBoundMs; ++waitedMs) {
            if (wanted(Modes())) return true;
            ::usleep(1000);
        }
        return wanted(Modes());
    }
    // What the code under test writes reaches the master unchanged.
    void RawOutput() {
        termios modes = Modes();
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave_, TCSANOW, &modes);
    }

    // The user types.
    void Type(std::string_view keys) const { [[maybe_unused]] auto n = ::write(master_, keys.data(), keys.size()); }
    // True once the slave side has something to read.
    bool InputArrives() const {
        pollfd in{slave_, POLLIN, 0};
        return ::poll(&in, 1, kBoundMs) == 1;
    }

    // What the slave side wrote: at least `bytes`, unless nothing more comes.
    std::string Output(std::size_t bytes) const {
        std::string out;
        while (true) {
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, out.size() < bytes ? kBoundMs : 0) != 1) break;
            char chunk[256];
            const ssize_t got = ::read(master_, chunk, sizeof chunk);
            if (got <= 0) break;
            out.append(chunk, static_cast<std::size_t>(got));
        }
        return out;
    }

    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};
