/*
 * Replaces the global allocation functions so that each call adds one to a process-wide counter,
 * which allocationCount hands out as a copy. With the GNU C library, the C allocators are defined
 * here: each counts into c and forwards to glibc's internal __libc_ entry points. operator new
 * counts into cpp and takes its memory straight from __libc_malloc, so one C++ allocation is not
 * counted twice. Elsewhere only operator new is counted, through std::malloc. Every operator
 * delete releases with std::free.
 */
#include "alloc_count.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
bench::Allocations g_count;  // the programs run on one thread
}

namespace bench {
// A copy, so callers take two snapshots and subtract them to count the allocations of the code
// between.
Allocations allocationCount() { return g_count; }
}  // namespace bench

#if defined(__GLIBC__)
#include <cerrno>
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t n) {
  ++g_count.c;
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  ++g_count.c;
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  ++g_count.c;
  return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
  ++g_count.c;
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  ++g_count.c;
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t n) {
  // Rejects, before counting, any alignment that is not a power of two and a multiple of
  // sizeof(void*); with 8-byte pointers, 24 fails the first test and 4 the second.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  ++g_count.c;
  void* q = __libc_memalign(alignment, n);
  // On failure *p is left untouched, yet the call has already been counted.
  if (q == nullptr) return ENOMEM;
  *p = q;
  return 0;
}
}

namespace {
// operator new takes its memory past the counted C functions.
void* raw(std::size_t n) { return __libc_malloc(n ? n : 1); }
}  // namespace
#else
namespace {
// A zero-byte request asks for one byte.
void* raw(std::size_t n) { return std::malloc(n ? n : 1); }
}  // namespace
#endif

void* operator new(std::size_t n) {
  ++g_count.cpp;
  if (void* p = raw(n)) return p;
  throw std::bad_alloc();
}
// new[] adds one to cpp through the scalar form.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++g_count.cpp;
  return raw(n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
