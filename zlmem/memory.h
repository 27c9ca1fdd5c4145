// The machine's physical memory, against which the run's large buffers are
// checked before they are allocated.
#ifndef ZLMEM_MEMORY_H
#define ZLMEM_MEMORY_H

#include <cstdio>

// Bytes of physical memory; 0 when the platform does not tell.
unsigned long long physicalMemory();

// True when bytes fit in available (0: unknown, anything fits). Otherwise
// prints "ERROR: <what>: <bytes> bytes needed, more than the <available>
// bytes of physical memory" on out and returns false.
bool fitsInMemory(std::FILE* out, const char* what, unsigned long long bytes, unsigned long long available);

#endif
