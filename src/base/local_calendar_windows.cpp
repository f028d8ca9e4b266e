// Local time through the C runtime's localtime_s, with the zone's offset worked out.
#include <time.h>

#include <chrono>

#include "base/local_calendar.h"

namespace kestro {

localCalendar toLocalCalendar(std::time_t moment) {
  localCalendar out;
  // The C runtime refuses moments before 1970 and past 3000; those are shown in UTC rather
  // than not at all.
  if (localtime_s(&out.fields, &moment) != 0) {
    out.fields = std::tm{};
    gmtime_s(&out.fields, &moment);
    out.offsetSeconds = 0;
    return out;
  }
  // Windows' tm has no offset field. Reading the local fields back as if they were UTC gives
  // local minus UTC for this very moment, daylight saving time included.
  using namespace std::chrono;
  const std::tm& f = out.fields;
  auto day = sys_days(year(f.tm_year + 1900) / month(static_cast<unsigned>(f.tm_mon + 1)) /
                      std::chrono::day(static_cast<unsigned>(f.tm_mday)));
  long long localSeconds = static_cast<long long>(day.time_since_epoch().count()) * 86400 +
                           f.tm_hour * 3600LL + f.tm_min * 60LL + f.tm_sec;
  out.offsetSeconds = static_cast<long>(localSeconds - static_cast<long long>(moment));
  return out;
}

}  // namespace kestro
