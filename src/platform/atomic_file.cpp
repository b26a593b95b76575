/*
 * Replaces a file's contents through a temporary sibling, carrying one success flag through the
 * steps so that a failed write, flush or close prevents the rename.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may be partial: if 60 of 100 bytes go out, the next turn sends the remaining 40.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool AtomicFile_Replace(const std::filesystem::path& file, std::string_view bytes, int crashPoint) {
  std::filesystem::path temp = file;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t first = crashPoint == 1 ? bytes.size() / 2 : bytes.size();
  bool ok = WriteAll(fd, bytes.data(), first);
  if (crashPoint) {
    ::close(fd);
    return false;
  }
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so it runs even after an earlier failure.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename has already happened, so a failure here still returns true.
  int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
