// Reading a whole model file into memory, with the size limit every model
// reader applies (main file, SM and GSM rotation files, imported models).
#pragma once

#include <cstddef>
#include <string>

namespace orvik::detail {

// Files larger than this are refused unread: the largest model file (degree
// 120 with secular variation, full rotation tables) is a few megabytes, so
// anything this large is not a model file (or is a device such as /dev/zero).
inline constexpr std::size_t max_model_file_bytes = std::size_t{256} << 20; // 256 MiB

enum class ReadFile { ok, cannot_open, too_large };

// Reads the whole file at `path` into *text. A regular file larger than
// `limit` bytes is refused before it is read; from a pipe or device at most
// `limit` bytes are read before it is refused. cannot_open also covers read
// errors (a directory, for example) and a null path.
ReadFile read_text_file(const char *path, std::string *text,
                        std::size_t limit = max_model_file_bytes);

// The message for ReadFile::too_large, with its line end: "file F is larger
// than 268435456 bytes (256 MiB), far larger than any model file: not read".
std::string too_large_text(const char *path, std::size_t limit = max_model_file_bytes);

} // namespace orvik::detail
