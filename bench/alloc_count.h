// Counts the allocations of the program it is linked into: every global
// operator new, and with the GNU C library also every malloc-family call
// (which is how FFTW and the C parts allocate).
#ifndef ZLMEM_BENCH_ALLOC_COUNT_H
#define ZLMEM_BENCH_ALLOC_COUNT_H

namespace bench {

// Allocations since the program started.
long long allocationCount();

}  // namespace bench

#endif
