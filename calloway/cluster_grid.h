#pragma once
// The cluster size of a volume's file system, read from its boot sector: a file's pieces begin
// at cluster boundaries, so looking only there makes the search for a second piece cheaper.
#include "calloway/volume_reader.h"

namespace calloway {

// The clusters of the FAT, exFAT or NTFS file system at the volume's start; sectors when there
// is none (or its boot sector does not hold up).
cluster_grid_s read_cluster_grid(volume_reader_c& volume);

}  // namespace calloway
