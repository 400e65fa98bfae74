/*
 * Passes each call straight to malloc, realloc or free.
 */
#include "console/heap.h"

#include <stdlib.h>

namespace console::heap {

void* allocate(size_t bytes) {
    return malloc(bytes);
}
void* reallocate(void* block, size_t bytes) {
    // When memory runs out, the old block stays valid.
    return realloc(block, bytes);
}
void release(void* block) {
    free(block);
}

}  // namespace console::heap
