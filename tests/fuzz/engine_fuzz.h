#pragma once
// What the engine fuzz targets share: the input becomes a disk, its volume list is probed, and
// each of its first volumes is scanned by the engine; the folders and rows the result rules
// make of the store are walked (full paths included) and the first rows shown are recovered.
// Aborts, as a finding, when anything wrote to the disk.
#include <cstddef>
#include <cstdint>

#include "results/result_rules.h"

class recovery_base_c;

namespace fuzz {

void scan_every_volume(recovery_base_c& engine, engine_kind_e kind, const uint8_t* data, size_t size);

}  // namespace fuzz
