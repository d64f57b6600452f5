#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace test {

// One of the project's executables run as a user runs it: its standard
// output to outFd (a pipe's write end or a pseudo-terminal's slave) while
// the test reads readFd (the pipe's read end or the master); its standard
// input a pipe that gets `answer` once `prompt` has appeared in the output
// and then ends. With a readLimit, the test stops reading after that many
// bytes and closes readFd, as `| head -c` does. readFd is the run's to
// close; outFd stays the caller's. Standard error goes to errFd when one
// is given, else where the test's own goes.
struct ExecutableRun {
    int waitStatus = -1;
    std::string output;

    bool Exited(int status) const { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == status; }
};

struct ExecutableIo {
    int outFd;
    int readFd;
    std::string prompt;
    std::string answer;
    std::size_t readLimit = std::string::npos;
    int errFd = -1;
    void (*inChild)() = nullptr;  // runs in the child just before the program starts
};

inline ExecutableRun RunExecutable(const std::vector<std::string>& argv, const ExecutableIo& io) {
    ExecutableRun run;
    int in[2];
    if (::pipe(in) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(io.outFd, STDOUT_FILENO);
        if (io.errFd >= 0) ::dup2(io.errFd, STDERR_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        ::close(io.readFd);
        if (io.inChild != nullptr) io.inChild();
        std::vector<char*> args;
        for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    int toChild = in[1];
    if (io.prompt.empty()) {
        ::close(toChild);
        toChild = -1;
    }
    int readFd = io.readFd;
    // Bounded, so that a program that hangs fails the test instead of holding it.
    for (int idleMs = 0; idleMs < 60'000;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            run.waitStatus = status;
            break;
        }
        pollfd out{readFd, POLLIN, 0};
        if (readFd < 0 || ::poll(&out, 1, 20) != 1) {
            if (readFd < 0) ::usleep(20'000);
            idleMs += 20;
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(readFd, chunk, sizeof chunk);
        if (got <= 0) {
            ::close(readFd);
            readFd = -1;
            continue;
        }
        idleMs = 0;
        run.output.append(chunk, static_cast<std::size_t>(got));
        if (toChild >= 0 && run.output.find(io.prompt) != std::string::npos) {
            [[maybe_unused]] const auto n = ::write(toChild, io.answer.data(), io.answer.size());
            ::close(toChild);
            toChild = -1;
        }
        if (run.output.size() >= io.readLimit) {
            ::close(readFd);  // the reader goes away
            readFd = -1;
        }
    }
    if (toChild >= 0) ::close(toChild);
    if (run.waitStatus == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.waitStatus, 0);
    }
    // What is left once the program has ended.
    for (char chunk[4096]; readFd >= 0;) {
        pollfd out{readFd, POLLIN, 0};
        const ssize_t got = ::poll(&out, 1, 0) == 1 ? ::read(readFd, chunk, sizeof chunk) : 0;
        if (got <= 0) break;
        run.output.append(chunk, static_cast<std::size_t>(got));
    }
    if (readFd >= 0) ::close(readFd);
    return run;
}

}  // namespace test
