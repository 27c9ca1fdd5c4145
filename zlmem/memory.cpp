/*
 * Asks the operating system how much physical memory there is, and reports requests larger than
 * that or allocations that failed; an unknown size of 0 lets every request pass.
 */
#include "memory.h"

#if defined(_WIN32)
#define NOMINMAX
#include <windows.h>
#else
#include <unistd.h>
#endif

unsigned long long physicalMemory() {
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  // Pages times page size; if either query fails with -1 or gives zero, the size counts as
  // unknown.
  return pages > 0 && size > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) : 0;
#else
  return 0;
#endif
}

bool outOfMemory(const char* what, unsigned long long bytes) {
  std::printf("ERROR: not enough memory for %s: %llu bytes asked for\n", what, bytes);
  return false;
}

bool fitsInMemory(std::FILE* out, const char* what, unsigned long long bytes, unsigned long long available) {
  // A request equal to available still fits; only a larger one, against a known size, prints the
  // message.
  if (available == 0 || bytes <= available) return true;
  std::fprintf(out, "ERROR: %s: %llu bytes needed, more than the %llu bytes of physical memory\n", what, bytes,
               available);
  return false;
}
