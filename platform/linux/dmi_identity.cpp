/*
 * Builds one PcFacts from four small text files and uname, each fact fetched on its own so that
 * one failure leaves the others intact.
 */
#include "platform/linux/dmi_identity.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>

namespace realpc {
namespace {

// DMI strings are short; a longer file is not one of them.
constexpr std::size_t kMaxFieldBytes = 256;

std::optional<std::string> ReadField(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, kMaxFieldBytes> buffer{};
    // A single read takes at most 256 bytes; the rest of a longer file is left unread.
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (got <= 0) return std::nullopt;
    std::string text(buffer.data(), static_cast<std::size_t>(got));
    // The kernel ends each with a newline.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // A field of nothing but spaces and newlines, such as " \n", trims to nothing and counts as
    // absent, like an unreadable one.
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

platform::PcFacts DmiIdentity::Describe() {
    platform::PcFacts facts;
    facts.vendor = ReadField(folder_ + "/sys_vendor");
    facts.product = ReadField(folder_ + "/product_name");
    facts.board = ReadField(folder_ + "/board_name");
    facts.firmware = ReadField(folder_ + "/bios_version");
    utsname system{};
    if (::uname(&system) == 0) facts.kernel = system.release;
    return facts;
}

}  // namespace realpc
