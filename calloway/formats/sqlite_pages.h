#pragma once
// How long an SQLite database is when its header does not say (written before the header held
// the page count, or by a program that left it stale): the last page its b-trees, their
// overflow chains and the free list reach.
#include <cstdint>

#include "calloway/format.h"

namespace calloway::sqlite {

// The number of pages the database at the file's start uses; 0 when a page on the way does not
// hold up, one is reached twice, or the walk grows too long for a scan.
uint32_t pages_reached(source_c& file, uint32_t page_size, uint32_t usable_size);

}  // namespace calloway::sqlite
