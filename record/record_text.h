#pragma once
#include <string>
#include <string_view>

namespace record {

// Text from outside (a drive's answers, file names, the command line) as the
// record's JSON strings hold it: valid UTF-8 with one character for every
// byte string, and the bytes had back from it exactly. Valid UTF-8 stays as
// it is; a byte that is not part of a valid UTF-8 character becomes the
// private-use character U+EF00 plus the byte (U+EF80 to U+EFFF), and so do
// the bytes of those characters themselves, so that no two byte strings
// give the same text.
std::string RecordText(std::string_view bytes);
// The bytes that RecordText was given.
std::string RecordBytes(std::string_view text);
// The bytes a record of the first format held: a text of characters up to
// U+00FF whose bytes are not valid UTF-8 was kept byte for byte (ISO
// 8859-1); any other as it is.
std::string FirstFormatBytes(std::string_view text);

}  // namespace record
