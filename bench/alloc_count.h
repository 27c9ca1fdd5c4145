// Counts the allocations of the program it is linked into: every global
// operator new, and with the GNU C library also every call of the C
// allocation functions (malloc, calloc, realloc and the aligned ones) made
// by anything else, such as FFTW.
#ifndef ZLMEM_BENCH_ALLOC_COUNT_H
#define ZLMEM_BENCH_ALLOC_COUNT_H

namespace bench {

struct Allocations {
  long long cpp = 0;  // operator new
  long long c = 0;    // the C functions, where they can be counted
};

// Allocations since the program started.
Allocations allocationCount();

}  // namespace bench

#endif
