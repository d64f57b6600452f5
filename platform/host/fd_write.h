#pragma once
#include <string_view>

namespace host {

// Writes all of text to fd, going on after interruptions and partial writes.
// False when the fd takes no more (closed pipe, hung-up terminal). Safe to
// call from a signal handler: it uses only write(2) and poll(2) and keeps
// errno as it found it.
bool WriteAll(int fd, std::string_view text);

}  // namespace host
