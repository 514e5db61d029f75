// Whole-file reads through mapped windows, or read() where a file cannot
// be mapped.
#include "platform/file_blocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/host_names.h"

namespace velk {

bool file_blocks::open(const char* path) {
  close();
  if (!path || !*path) {
    errno = ENOENT;
    return false;
  }
  fd_ = ::open(host_name(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    close();
    return false;
  }
  // A directory opens for reading on POSIX but holds no bytes: it is no
  // file to read, and must not pass as an empty one.
  if (S_ISDIR(st.st_mode)) {
    close();
    errno = EISDIR;
    return false;
  }
  mapped_ = S_ISREG(st.st_mode);
  return true;
}

void file_blocks::unmap() {
  if (view_) ::munmap(view_, view_size_);
  view_ = nullptr;
  view_size_ = 0;
}

void file_blocks::close() {
  unmap();
  delete[] buffer_;
  buffer_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  error_ = false;
  mapped_ = false;
  offset_ = 0;
}

const unsigned char* file_blocks::next(size_t& n) {
  n = 0;
  if (fd_ < 0 || error_) return nullptr;
  if (mapped_) {
    unmap();
    // The size is asked anew for each window, so that a file cut short
    // meanwhile is read to its new end and no further.
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      error_ = true;
      return nullptr;
    }
    uint64_t size = uint64_t(st.st_size);
    if (offset_ >= size) return nullptr;
    size_t want = size - offset_ < WINDOW ? size_t(size - offset_) : WINDOW;
    void* view = ::mmap(nullptr, want, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, off_t(offset_));
    if (view != MAP_FAILED) {
      view_ = view;
      view_size_ = want;
      offset_ += want;
      n = want;
      return static_cast<const unsigned char*>(view);
    }
    // A file system that cannot map: read from here on.
    mapped_ = false;
    if (::lseek(fd_, off_t(offset_), SEEK_SET) < 0) {
      error_ = true;
      return nullptr;
    }
  }
  if (!buffer_) {
    buffer_ = new (std::nothrow) unsigned char[BUFFER];
    if (!buffer_) {
      error_ = true;
      return nullptr;
    }
  }
  for (;;) {
    ssize_t got = ::read(fd_, buffer_, BUFFER);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = true;
      return nullptr;
    }
    n = size_t(got);
    return n ? buffer_ : nullptr;
  }
}

}  // namespace velk
