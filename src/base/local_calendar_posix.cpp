// Local time through localtime_r, whose fields carry the zone's offset.
#include <time.h>

#include "base/local_calendar.h"

namespace kestro {

localCalendar toLocalCalendar(std::time_t moment) {
  localCalendar out;
  localtime_r(&moment, &out.fields);
  out.offsetSeconds = out.fields.tm_gmtoff;
  return out;
}

}  // namespace kestro
