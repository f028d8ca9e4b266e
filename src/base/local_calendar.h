// Moments in the local time zone, for the times the launcher writes for people to read.
#pragma once

#include <ctime>

namespace kestro {

// The calendar fields of a moment in the local time zone, and that zone's offset from UTC in
// seconds at that moment.
struct localCalendar {
  std::tm fields{};
  long offsetSeconds = 0;
};
localCalendar toLocalCalendar(std::time_t moment);

}  // namespace kestro
