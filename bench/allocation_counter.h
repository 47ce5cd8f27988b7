#pragma once
// Every heap allocation of the process, the extension's and Lua's included:
// the benchmark binary replaces operator new and interposes malloc, so a
// library that it loads allocates through here too.
#include <cstdint>

namespace zelk::bench {

struct AllocationCount {
  std::uint32_t news = 0;     // operator new, any form
  std::uint32_t mallocs = 0;  // malloc, calloc, and realloc to a nonzero size (Lua's allocator)
  std::uint32_t total() const { return news + mallocs; }
};

AllocationCount Allocations();

// False when the interposition did not take, so that a run cannot show zero
// allocations that it never saw.
bool CountingWorks();

}  // namespace zelk::bench
