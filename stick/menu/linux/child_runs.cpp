#include "stick/menu/linux/child_runs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace menu {

int ChildRuns::TakeLock() {
    // Not close-on-exec: the lock goes with the program into its process.
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ChildRuns::Busy() {
    const int fd = TakeLock();
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

int ChildRuns::Start(const std::string& folder, const std::vector<std::string>& args, int outputFd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: the menu's signal handlers go at the exec; the lock's fd stays.
    if (outputFd >= 0) ::dup2(outputFd, STDOUT_FILENO);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

int ChildRuns::Wait(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::optional<int> ChildRuns::Run(const std::string& folder, const std::vector<std::string>& args) {
    const int lock = TakeLock();
    if (lock < 0) return std::nullopt;
    const int pid = Start(folder, args, -1);
    // The child holds the lock now, as long as it lives.
    ::close(lock);
    if (pid < 0) return 127;
    return Wait(pid);
}

std::string ChildRuns::Output(const std::string& folder, const std::vector<std::string>& args, std::size_t maxBytes) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const int pid = Start(folder, args, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // The rest is read and dropped, so that the child is not left waiting.
        if (text.size() < maxBytes) text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    if (pid > 0) Wait(pid);
    if (text.size() > maxBytes) text.resize(maxBytes);
    return text;
}

}  // namespace menu
