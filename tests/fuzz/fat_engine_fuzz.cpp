// The FAT scan engine over a disk that is the input: the volume list probed from it, a scan of
// each of its volumes, the folders and rows the result rules make of the store, full
// paths, and the recovery of the rows shown.
#include "engines/fat_recovery.h"
#include "tests/fuzz/engine_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* engine = new fat_recovery_c;
    fuzz::scan_every_volume(*engine, engine_fat, data, size);
    return 0;
}
