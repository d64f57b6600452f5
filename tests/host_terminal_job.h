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
// stop it. The session's leader passes on each change of the job's state
// and continues it as told.
class TerminalJob {
public:
    template <typename Body>
    TerminalJob(const Pty& pty, Body body) {
        if (::pipe(events_) != 0 || ::pipe(commands_) != 0) return;
        std::fflush(nullptr);
        leader_ = ::fork();
        if (leader_ == 0) Lead(pty.Slave(), body);
        ::close(events_[1]);
        ::close(commands_[0]);
        events_[1] = commands_[0] = -1;
        pid_t job = 0;
        if (Receive(&job, sizeof job)) job_ = job;
    }
    ~TerminalJob() {
        if (job_ > 0 && !ended_) ::kill(job_, SIGKILL);
        for (int fd : {events_[0], events_[1], commands_[0], commands_[1]}) {
            if (fd >= 0) ::close(fd);
        }
        if (leader_ > 0) ::waitpid(leader_, nullptr, 0);
    }
    TerminalJob(const TerminalJob&) = delete;
    TerminalJob& operator=(const TerminalJob&) = delete;

    bool Started() const { return job_ > 0; }
    void Signal(int signal) const { ::kill(job_, signal); }
    // As `fg` or `bg` does: the terminal's foreground to the job or to the
    // leader, then SIGCONT.
    void Continue(bool inForeground) const {
        const char command = inForeground ? 'f' : 'b';
        [[maybe_unused]] auto n = ::write(commands_[1], &command, 1);
    }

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
        ::close(commands_[1]);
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
        // As a shell: it takes the terminal back while it is in the background.
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(terminal, job);
        [[maybe_unused]] auto n = ::write(go[1], "g", 1);
        n = ::write(events_[1], &job, sizeof job);
        for (;;) {
            int status = 0;
            const pid_t changed = ::waitpid(job, &status, WUNTRACED | WCONTINUED | WNOHANG);
            if (changed < 0) break;
            if (changed == job) {
                n = ::write(events_[1], &status, sizeof status);
                if (WIFEXITED(status) || WIFSIGNALED(status)) break;
            }
            pollfd command{commands_[0], POLLIN, 0};
            char to = 0;
            if (::poll(&command, 1, 1) != 1) continue;
            if (::read(commands_[0], &to, 1) != 1) break;
            ::tcsetpgrp(terminal, to == 'f' ? job : ::getpgrp());
            ::kill(job, SIGCONT);
        }
        ::_exit(0);
    }

    bool Receive(void* data, std::size_t size) const {
        pollfd in{events_[0], POLLIN, 0};
        return ::poll(&in, 1, Pty::kBoundMs) == 1 && ::read(events_[0], data, size) == static_cast<ssize_t>(size);
    }

    int events_[2] = {-1, -1};
    int commands_[2] = {-1, -1};
    pid_t leader_ = -1;
    pid_t job_ = -1;
    bool ended_ = false;
};
