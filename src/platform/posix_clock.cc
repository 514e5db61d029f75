// Local date and time on a POSIX host.
#include <sys/time.h>

#include <ctime>

#include "platform/services.h"

namespace velk {
namespace {

class posix_clock : public clock {
 public:
  void now(dos_date& date, dos_time& time) override {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &t);
    date.day = uint8_t(t.tm_mday);
    // localtime_r counts months from 0 and years from 1900, so January 2024 arrives as 0 and 124
    // and is stored as 1 and 2024.
    date.month = uint8_t(t.tm_mon + 1);
    date.year = uint16_t(t.tm_year + 1900);
    date.weekday = uint8_t(t.tm_wday);
    time.hour = uint8_t(t.tm_hour);
    time.minute = uint8_t(t.tm_min);
    time.second = uint8_t(t.tm_sec);
    // Microseconds stay below 1000000, so the result stays within 0 to 99: 999999 gives 99.
    time.hundredths = uint8_t(tv.tv_usec / 10000);
  }
};

}  // namespace

clock& posix_clock_instance() {
  static posix_clock c;
  return c;
}

}  // namespace velk
