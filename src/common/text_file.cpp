#include "common/text_file.hpp"

#include <cstdio>
#include <new>

#include "common/message.hpp"

namespace orvik::detail {

ReadFile read_text_file(const char *path, std::string *text, std::size_t limit) {
  if (!path) return ReadFile::cannot_open;
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return ReadFile::cannot_open;
  ReadFile result = ReadFile::ok;
  try {
    text->clear();
    // A regular file reports its size: refuse a large one unread and make
    // room for the rest. Pipes and devices report 0 or fail here and are
    // read up to the limit below.
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long size = std::ftell(f);
      std::rewind(f);
      if (size > 0 && static_cast<unsigned long>(size) > limit) {
        // A directory reports a meaningless size and fails at the first read.
        char probe;
        const bool readable = std::fread(&probe, 1, 1, f) == 1;
        std::fclose(f);
        return readable ? ReadFile::too_large : ReadFile::cannot_open;
      }
      if (size > 0) text->reserve(static_cast<std::size_t>(size));
    } else {
      std::clearerr(f);
    }
    char buf[1 << 16];
    for (;;) {
      const std::size_t got = std::fread(buf, 1, sizeof buf, f);
      if (got > limit - text->size()) {
        result = ReadFile::too_large;
        break;
      }
      text->append(buf, got);
      if (got < sizeof buf) {
        if (std::ferror(f)) result = ReadFile::cannot_open;
        break;
      }
    }
  } catch (const std::bad_alloc &) {
    result = ReadFile::cannot_open;
  }
  std::fclose(f);
  if (result != ReadFile::ok) {
    text->clear();
    text->shrink_to_fit();
  }
  return result;
}

std::string too_large_text(const char *path, std::size_t limit) {
  const std::string mib = limit >= (std::size_t{1} << 20) && limit % (std::size_t{1} << 20) == 0
                              ? format(" (%zu MiB)", limit >> 20)
                              : std::string();
  return format("file %s is larger than %zu bytes%s, far larger than any model file: not read\n",
                path ? path : "(null)", limit, mib.c_str());
}

} // namespace orvik::detail
