// Local date and time in the form DOS reports them.
#pragma once

#include <cstdint>

namespace velk {

struct dos_date {
  uint8_t day = 0;      // 1-31
  uint8_t month = 0;    // 1-12
  uint16_t year = 0;    // full year
  uint8_t weekday = 0;  // 0 Sunday
};

struct dos_time {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

class clock {
 public:
  virtual ~clock() = default;
  virtual void now(dos_date& date, dos_time& time) = 0;
};

}  // namespace velk
