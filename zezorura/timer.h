// Stopwatches of the fitting run: Htimer on the processor clock (fine grain,
// but it wraps on long runs), timer on the calendar clock (whole seconds).
#ifndef ZEZORURA_TIMER_H
#define ZEZORURA_TIMER_H

#include <ctime>

class Htimer {
 public:
  Htimer() : _start_time(std::clock()) {}
  void restart() { _start_time = std::clock(); }
  double elapsed() const {
    return static_cast<double>(std::clock() - _start_time) / CLOCKS_PER_SEC;
  }
  // "%.2f sec" in a buffer shared by every Htimer: valid until the next call.
  char* print_time_sec() const;

 private:
  std::clock_t _start_time;
};

class timer {
 public:
  timer() : _start_time(std::time(nullptr)) {}
  void restart() { _start_time = std::time(nullptr); }
  double elapsed() const { return std::difftime(std::time(nullptr), _start_time); }
  // "%f sec" in a buffer shared by every timer: valid until the next call.
  char* print_time_sec() const;

 private:
  std::time_t _start_time;
};

#endif
