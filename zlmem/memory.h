// The machine's physical memory, against which the run's large buffers are
// checked before they are allocated.
#ifndef ZLMEM_MEMORY_H
#define ZLMEM_MEMORY_H

#include <cstdio>
#include <new>
#include <string>
#include <utility>

// Bytes of physical memory; 0 when the platform does not tell.
unsigned long long physicalMemory();

// True when bytes fit in available (0: unknown, anything fits). Otherwise
// prints "ERROR: <what>: <bytes> bytes needed, more than the <available>
// bytes of physical memory" on out and returns false.
bool fitsInMemory(std::FILE* out, const char* what, unsigned long long bytes, unsigned long long available);

// Says on standard output that an allocation failed: "ERROR: not enough
// memory for <what>: <bytes> bytes asked for". Returns false.
bool outOfMemory(const char* what, unsigned long long bytes);

// A failed allocation that knows what it was for and how many bytes it asked
// for, thrown where a container grows past what the checks foresee.
class OutOfMemory : public std::bad_alloc {
 public:
  OutOfMemory(std::string purpose, unsigned long long bytes) : purpose_(std::move(purpose)), bytes_(bytes) {}
  const char* what() const noexcept override { return "not enough memory"; }
  const std::string& purpose() const { return purpose_; }
  unsigned long long bytes() const { return bytes_; }

 private:
  std::string purpose_;
  unsigned long long bytes_;
};

#endif
