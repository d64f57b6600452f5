#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "host_pty.h"

// Runs body as a shell runs a command: the foreground job of a session whose
// controlling terminal is the pty's slave, in a process group of its own
// that is not orphaned, so that Ctrl-Z and the other job-control signals
// stop it. The session's leader passes on each change of the job's state.
class TerminalJob {
public:
    template <typename Body>
    TerminalJob(const Pty& pty, Body body) {
        if (::pipe(events_) != 0) return;
        std::fflush(nullptr);
        leader_ = ::fork();
        if (leader_ == 0) Lead(pty.Slave(), body);
        ::close(events_[1]);
        events_[1] = -1;
        pid_t job = 0;
        if (Receive(&job, sizeof job)) job_ = job;
    }
    ~TerminalJob() {
        if (job_ > 0 && !ended_) ::kill(job_, SIGKILL);
        if (leader_ > 0) ::waitpid(leader_, nullptr, 0);
        for (int fd : events_) {
            if (fd >= 0) ::close(fd);
        }
    }
    TerminalJob(const TerminalJob&) = delete;
    TerminalJob& operator=(const TerminalJob&) = delete;

    bool Started() const { return job_ > 0; }
    void Signal(int signal) const { ::kill(job_, signal); }

    // The job's next wait status (stopped, continued or ended); -1 when
    // none comes within the bound.
    int NextState() {
        int status = -1;
        if (!Receive(&status, sizeof status)) return -1;
        ended_ = WIFEXITED(status) || WIFSIGNALED(status);
        return status;
    }

private:
    template <typename Body>
    [[noreturn]] void Lead(int terminal, Body body) {
        ::close(events_[0]);
        int go[2];
        if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0 || ::pipe(go) != 0) ::_exit(120);
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            char byte = 0;
            // Until the job has the terminal's foreground.
            if (::read(go[0], &byte, 1) != 1) ::_exit(121);
            body();
            ::_exit(0);
        }
        ::setpgid(job, job);
        ::tcsetpgrp(terminal, job);
        [[maybe_unused]] auto n = ::write(go[1], "g", 1);
        n = ::write(events_[1], &job, sizeof job);
        for (int status = 0; ::waitpid(job, &status, WUNTRACED | WCONTINUED) == job;) {
            n = ::write(events_[1], &status, sizeof status);
            if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        }
        ::_exit(0);
    }

    bool Receive(void* data, std::size_t size) const {
        pollfd in{events_[0], POLLIN, 0};
        return ::poll(&in, 1, Pty::kBoundMs) == 1 && ::read(events_[0], data, size) == static_cast<ssize_t>(size);
    }

    int events_[2] = {-1, -1};
    pid_t leader_ = -1;
    pid_t job_ = -1;
    bool ended_ = false;
};
