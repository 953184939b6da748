// The NTFS scan engine over a disk that is the input: the volume list probed from it, a scan of
// each of its volumes, the folders and rows the result rules make of the records (whose parent
// references may form any graph), full paths, and the recovery of the rows shown.
#include "engines/ntfs_recovery.h"
#include "tests/fuzz/engine_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* engine = new ntfs_recovery_c;
    fuzz::scan_every_volume(*engine, engine_ntfs, data, size);
    return 0;
}
