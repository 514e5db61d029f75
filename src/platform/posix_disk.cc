// Files, time stamps, attributes and free space on a POSIX host.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_names.h"
#include "platform/services.h"

namespace velk {
namespace {

class posix_disk : public disk {
 public:
  // A link counts by itself, so a name held by a dangling link is taken:
  // a new file never goes through a link planted in a shared directory.
  bool exists(const char* path) override {
    struct stat st;
    return path && *path && ::lstat(host_name(path).c_str(), &st) == 0;
  }

  bool modified_time(const char* path, file_time& time) override {
    struct stat st;
    if (!path || ::stat(host_name(path).c_str(), &st) != 0) return false;
    time.seconds = st.st_mtim.tv_sec;
    time.nanoseconds = st.st_mtim.tv_nsec;
    return true;
  }

  // Asks the nearest existing directory of the path, so a file about to be
  // created is judged by the drive it will land on.
  bool free_space(const char* path, uint32_t& bytes) override {
    struct statvfs vs;
    if (!drive_of(path, vs)) return false;
    unsigned long long total = (unsigned long long)vs.f_bavail * vs.f_frsize;
    bytes = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
    return true;
  }

  bool total_space(const char* path, uint64_t& bytes) override {
    struct statvfs vs;
    if (!drive_of(path, vs)) return false;
    bytes = uint64_t(vs.f_blocks) * vs.f_frsize;
    return true;
  }

  // Judged by the mode bits, never by access(2): root may write anything.
  int attributes(const char* path) override {
    struct stat st;
    if (!path || ::stat(host_name(path).c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return ATTR_DIRECTORY;
    if (!S_ISREG(st.st_mode)) return ATTR_SYSTEM;
    int a = 0;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READONLY;
    return a;
  }

  bool set_readonly(const char* path) override {
    std::string name = host_name(path);
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return false;
    return ::chmod(name.c_str(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777) == 0;
  }

  bool set_normal(const char* path) override { return ::chmod(host_name(path).c_str(), 0644) == 0; }

  bool remove(const char* path) override { return path && ::unlink(host_name(path).c_str()) == 0; }

  bool rename(const char* from, const char* to) override {
    return ::rename(host_name(from).c_str(), host_name(to).c_str()) == 0;
  }

 private:
  static bool drive_of(const char* path, struct statvfs& vs) {
    std::string p = (path && *path) ? host_name(path) : ".";
    while (::statvfs(p.c_str(), &vs) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return false;
      while (p.size() > 1 && p.back() == '/') p.pop_back();
      size_t slash = p.rfind('/');
      if (slash == std::string::npos) {
        if (p == ".") return false;
        p.assign(1, '.');
      } else {
        p.resize(slash == 0 ? 1 : slash);
      }
    }
    return true;
  }
};

}  // namespace

disk& posix_disk_instance() {
  static posix_disk d;
  return d;
}

}  // namespace velk
