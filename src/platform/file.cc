// Buffered file access over stdio, with DOS text-mode line ends.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/host_names.h"

namespace velk {

// Clearing the source's handle leaves one owner, so the stream is closed once.
file::file(file&& other) noexcept : f_(other.f_), text_(other.text_) { other.f_ = nullptr; }

file& file::operator=(file&& other) noexcept {
  // Without this check, close() would drop the very handle about to be taken.
  if (this != &other) {
    close();
    f_ = std::exchange(other.f_, nullptr);
    text_ = other.text_;
  }
  return *this;
}

bool file::open(const char* path, const char* mode) {
  close();
  char m[8];
  int j = 0;
  text_ = false;
  // The letters t and b are taken out here and the rest goes to fopen: "a+t" opens as "a+" with
  // text_ set. The bound on j keeps m within its array, with room for the NUL.
  for (int i = 0; mode[i] && j < 6; ++i) {
    if (mode[i] == 't') {
      text_ = true;
      continue;
    }
    if (mode[i] != 'b') m[j++] = mode[i];
  }
  m[j] = '\0';
  if (!path || !*path) return false;
  f_ = std::fopen(host_name(path).c_str(), m);
  if (!f_) return false;
  // A directory opens for reading on POSIX but holds no bytes: it is no
  // file to read, and must not pass as an empty one.
  struct stat st;
  if (::fstat(fileno(f_), &st) == 0 && S_ISDIR(st.st_mode)) {
    close();
    // Set after close(), since fclose may itself change errno.
    errno = EISDIR;
    return false;
  }
  return true;
}

void file::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

int file::get_byte() {
  int c = getc_unlocked(f_);
  // Only a CR directly before an LF is folded: CR CR LF gives CR, then LF. Any other byte read
  // ahead is pushed back for the next call. The file must be open, as f_ is not checked here.
  if (c == '\r' && text_) {
    int next = getc_unlocked(f_);
    if (next == '\n') return '\n';
    if (next != EOF) ungetc(next, f_);
  }
  return c;
}

bool file::read_line(char* buffer, int size) {
  if (!f_ || size < 1) return false;
  int n = 0;
  // One place is kept for the NUL. With size 4, "abcdef\n" arrives as "abc", "def" and "\n".
  while (n < size - 1) {
    int c = get_byte();
    if (c == EOF) break;
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n > 0;
}

size_t file::read(void* buffer, size_t count) {
  if (!f_) return 0;
  // Text mode cannot read in bulk like this, because a folded CR LF takes two bytes from the file
  // and fills one in the buffer.
  if (!text_) return std::fread(buffer, 1, count, f_);
  auto* p = static_cast<unsigned char*>(buffer);
  size_t n = 0;
  while (n < count) {
    int c = get_byte();
    if (c == EOF) break;
    p[n++] = static_cast<unsigned char>(c);
  }
  return n;
}

size_t file::write(const void* buffer, size_t count) {
  if (!f_) return 0;
  if (!text_) return std::fwrite(buffer, 1, count, f_);
  const auto* p = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // The run up to the next LF goes out in one call, then the LF as CR LF, which adds one to
    // done. So "a\nb" returns 3 but puts four bytes in the file.
    const void* lf = std::memchr(p + done, '\n', count - done);
    size_t run = lf ? size_t(static_cast<const unsigned char*>(lf) - (p + done)) : count - done;
    if (run && std::fwrite(p + done, 1, run, f_) != run) return done;
    done += run;
    if (!lf) break;
    if (std::fwrite("\r\n", 1, 2, f_) != 2) return done;
    ++done;
  }
  return done;
}

bool file::write_text(const char* text) {
  size_t n = std::strlen(text);
  return write(text, n) == n;
}

bool file::put_byte(int c) {
  unsigned char b = static_cast<unsigned char>(c);
  return write(&b, 1) == 1;
}

// Offsets count the bytes as stored, so in text mode a CR LF counts as two.
bool file::seek(uint32_t offset) { return f_ && fseeko(f_, off_t(offset), SEEK_SET) == 0; }
bool file::seek_end() { return f_ && fseeko(f_, 0, SEEK_END) == 0; }
uint32_t file::tell() { return f_ ? uint32_t(ftello(f_)) : 0; }
bool file::flush() { return f_ && std::fflush(f_) == 0; }
// The flush must come first: fsync covers only bytes that have left the stdio buffer.
bool file::sync() { return flush() && ::fsync(fileno(f_)) == 0; }

bool sync_file(const char* path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool sync_drive_of(const char* directory) {
#ifdef __linux__
  int fd = ::open(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
#else
  (void)directory;
  ::sync();
  // sync() returns no result, so this branch has no failure to report.
  return true;
#endif
}

bool sync_directory_of(const char* path) {
  std::string dir = path ? path : "";
  size_t slash = dir.rfind('/');
  // "a/b" gives "a", "b" gives "." and "/b" gives "/", where cutting at the slash would leave an
  // empty name.
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool file::error() const { return f_ && std::ferror(f_); }

}  // namespace velk
