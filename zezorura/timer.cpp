/*
 * Formats elapsed seconds into one static buffer per class, so each call overwrites the text that
 * an earlier call of that class returned.
 */
#include "timer.h"

#include <cstdio>

namespace {
char htimer_text[128];
char timer_text[128];
}  // namespace

char* Htimer::print_time_sec() const {
  std::snprintf(htimer_text, sizeof htimer_text, "%.2f sec", elapsed());
  return htimer_text;
}

char* timer::print_time_sec() const {
  std::snprintf(timer_text, sizeof timer_text, "%f sec", elapsed());
  return timer_text;
}
