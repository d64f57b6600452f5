#pragma once
#include <string>
#include <string_view>

#include "platform/printable_text.h"
#include "platform/text_wrap.h"

namespace platform {

// The note for standard error when a file could not be made, written or
// read: what names the file's role, the system's reason follows the path.
// Both come from outside and are shown as printable text, in lines that fit
// the console.
inline std::string FileNote(std::string_view what, std::string_view path, std::string_view reason) {
    return WrapToColumns("73KV: " + std::string(what) + " " + Printable(path) + ": " + Printable(reason) + "\n");
}

}  // namespace platform
