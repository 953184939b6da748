#pragma once
// A PDF in two pieces. Its cross references give every object's offset, so the second piece
// is where the references (read from it) and the objects behind the joint stand, and the first
// piece is where the objects before the joint stand. The object the joint cuts must be whole
// across it; when more than one joint would do and nothing proves which, the file is none.
#include "calloway/format.h"

namespace calloway::pdf {

// The PDF's length when it holds up as read from file (its cross references stand); 0 otherwise.
uint64_t whole_length(source_c& file);

// The PDF put back together from two pieces, or no file.
carve_result_s rejoin(source_c& file);

}  // namespace calloway::pdf
