// The one allocator behind every list: the C heap. Kept behind a seam so
// that fuzzers can choose which allocations fail.
#pragma once

#include <stddef.h>

namespace console::heap {

// Both return null when memory runs out; nothing throws or aborts.
void* allocate(size_t bytes);
void* reallocate(void* block, size_t bytes);
void release(void* block);

}  // namespace console::heap
