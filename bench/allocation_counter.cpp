/*
 * Replaces the global operator new and delete and the C allocation functions with versions that
 * bump one of two running counters and then forward to glibc. Both families call the __libc_ entry
 * points directly and not each other, so one request is never counted under both kinds. Releases
 * leave the counters alone. Callers take a snapshot before and after the work they measure and
 * subtract.
 */
#include "bench/allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own entry points, which the interposed ones forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// One thread runs the benchmarks; plain counters keep the hooks cheap.
std::uint32_t news = 0;
std::uint32_t mallocs = 0;

// The counter rises before the attempt, so a request that ends in bad_alloc is counted too. A size
// of 0 becomes 1 because operator new must return a non-null pointer, while malloc(0) is allowed
// to return null.
void* New(std::size_t size) {
  ++news;
  if (void* block = __libc_malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void* AlignedNew(std::size_t size, std::align_val_t alignment) {
  ++news;
  if (void* block = __libc_memalign(static_cast<std::size_t>(alignment), size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
  ++mallocs;
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  ++mallocs;
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  // A resize counts as one allocation even when the block grows in place; a size of 0 is left out
  // because glibc then frees an existing block.
  if (size != 0) ++mallocs;
  return __libc_realloc(block, size);
}

void free(void* block) noexcept { __libc_free(block); }

}  // extern "C"

void* operator new(std::size_t size) { return New(size); }
void* operator new[](std::size_t size) { return New(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AlignedNew(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AlignedNew(size, alignment); }

// Failure comes back as null here, so this form cannot share New, which throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++news;
  return __libc_malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++news;
  return __libc_malloc(size != 0 ? size : 1);
}

void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
// glibc's free also accepts memalign blocks, so the aligned forms need no separate release path.
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }

namespace zelk::bench {

AllocationCount Allocations() { return {news, mallocs}; }

// Through the hooks, a plain allocation counts once under its own kind.
bool CountingWorks() {
  AllocationCount before = Allocations();
  void* volatile block = std::malloc(24);  // volatile: the pairs must not be elided
  int* volatile object = new int(7);
  AllocationCount after = Allocations();
  delete object;
  std::free(block);
  // Each difference must be exactly 1: 0 means a hook was bypassed, and 2 mallocs would mean that
  // new also passed through the malloc hook. Unsigned subtraction stays right if a counter wraps
  // between the snapshots.
  return after.mallocs - before.mallocs == 1 && after.news - before.news == 1;
}

}  // namespace zelk::bench
