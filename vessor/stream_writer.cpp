/*
 * Writes a record's unnamed data stream into a new target file. write_data_stream refuses folders,
 * missing streams and encrypted streams, and checks a non-resident stream's run list against the
 * volume. It then takes one of three paths: resident bytes are written directly, plain extents are
 * copied range by range, or compressed streams are handled one compression unit at a time. Units
 * that store fewer clusters than they span are decompressed as LZNT1. Only bytes up to the
 * initialized size are written; finish then sets the file's length to the full data size.
 */
#include "vessor/stream_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/output_file.h"
#include "vessor/lznt1.h"
#include "vessor/vessor.h"

namespace vessor {

namespace {

// Plain data moves through a buffer of at most 1 MiB.
constexpr uint64_t copy_step = 1 << 20;
// Caps the compression unit buffer: a unit exponent of 4 with 4096-byte clusters gives 65536
// bytes, well inside it.
constexpr uint64_t max_unit_bytes = 4 << 20;
constexpr uint32_t file_attribute_encrypted = 0x4000;

// The record's stream in a new file: holes and zero ranges are never written, the length is
// set once at the end.
class target_file_c {
public:
    bool create(const char* path) { return file_.create(path); }
    bool write_at(uint64_t offset, const uint8_t* data, uint64_t size) {
        return file_.write_at(offset, data, static_cast<size_t>(size));
    }
    bool finish(uint64_t size) { return file_.set_size(size) && file_.commit(); }

private:
    platform::output_file_c file_;
};

// Copies plain clusters; bytes beyond the initialized size read as zeros.
int copy_plain(const volume_source_c& volume, uint64_t cluster_size, const data_stream_s& d, target_file_c& out) {
    std::vector<uint8_t> buffer;
    for (const extent_s& e : d.extents) {
        uint64_t start = e.vcn * cluster_size;
        uint64_t end = std::min(d.initialized_size, start + e.length * cluster_size);
        if (e.hole) continue;
        for (uint64_t at = start; at < end; at += copy_step) {
            uint64_t take = std::min(copy_step, end - at);
            buffer.resize(take);
            if (!volume.read(e.lcn * cluster_size + (at - start), buffer.data(), take)) return error_read;
            if (!out.write_at(at, buffer.data(), take)) return error_target;
        }
        if (end >= d.initialized_size) break;
    }
    return result_ok;
}

// The stored clusters of one compression unit, in order; `holes` tells whether the unit has
// fewer stored clusters than it spans (so it holds LZNT1 data). False when data follows a hole inside the unit.
bool unit_clusters(const std::vector<extent_s>& extents, size_t& index, uint64_t first_vcn, uint64_t unit_clusters,
                   std::vector<std::pair<uint64_t, uint64_t>>& stored, bool& holes) {
    stored.clear();
    holes = false;
    uint64_t end_vcn = first_vcn + unit_clusters;
    while (index < extents.size() && extents[index].vcn + extents[index].length <= first_vcn) ++index;
    for (size_t i = index; i < extents.size() && extents[i].vcn < end_vcn; ++i) {
        const extent_s& e = extents[i];
        // Only the part of an extent inside [first_vcn, end_vcn) counts toward this unit.
        uint64_t from = std::max(e.vcn, first_vcn), to = std::min(e.vcn + e.length, end_vcn);
        if (e.hole) {
            holes = true;
            continue;
        }
        if (holes) return false;
        stored.emplace_back(e.lcn + (from - e.vcn), to - from);
    }
    // A 16-cluster unit stored as 10 clusters followed by a 6-cluster hole yields one piece of 10
    // and holes true. A unit with all 16 clusters stored yields holes false, so it is copied as
    // is.
    uint64_t count = 0;
    for (const auto& piece : stored) count += piece.second;
    if (count < unit_clusters) holes = true;  // a run list that ends inside the unit leaves it short too
    return true;
}

int copy_compressed(const volume_source_c& volume, uint64_t cluster_size, const data_stream_s& d,
                    target_file_c& out) {
    // The unit spans 2 to the compression_unit clusters; an exponent of 0 or above 16 is rejected
    // before shifting.
    if (d.compression_unit == 0 || d.compression_unit > 16) return error_compression;
    const uint64_t unit_vcns = uint64_t{1} << d.compression_unit;
    const uint64_t unit_bytes = unit_vcns * cluster_size;
    if (unit_bytes > max_unit_bytes) return error_compression;
    std::vector<uint8_t> packed, unit(unit_bytes);
    std::vector<std::pair<uint64_t, uint64_t>> stored;
    size_t index = 0;
    // Units are aligned on unit_bytes from offset 0, so start / cluster_size is always the unit's
    // first VCN.
    for (uint64_t start = 0; start < d.initialized_size; start += unit_bytes) {
        bool holes = false;
        if (!unit_clusters(d.extents, index, start / cluster_size, unit_vcns, stored, holes)) return error_compression;
        if (stored.empty()) continue;  // a unit of zeros
        packed.clear();
        // Stored pieces are read back to back into packed, in VCN order.
        for (auto [lcn, count] : stored) {
            size_t at = packed.size();
            packed.resize(at + count * cluster_size);
            if (!volume.read(lcn * cluster_size, packed.data() + at, count * cluster_size)) return error_read;
        }
        // The last unit is cut at the initialized size.
        uint64_t take = std::min(unit_bytes, d.initialized_size - start);
        if (holes) {  // fewer clusters than the unit spans: LZNT1 data
            // Clearing the buffer first means nothing from the previous unit can survive into this
            // one.
            std::fill(unit.begin(), unit.end(), 0);
            if (!lznt1_decompress(platform::byte_reader(packed.data(), packed.size()), unit.data(), take))
                return error_compression;
            if (!out.write_at(start, unit.data(), take)) return error_target;
        } else if (!out.write_at(start, packed.data(), take)) {
            return error_target;
        }
    }
    return result_ok;
}

// The stream can be written: runs valid, inside the volume and covering the data size.
int check_stream(const data_stream_s& d, const volume_geometry_s& g) {
    if (!d.runs_valid || !extents_inside(d.extents, g.total_clusters)) return error_runs;
    uint64_t clusters = contiguous_clusters(d.extents);
    if (d.data_size > 0 && (clusters == 0 || clusters < (d.data_size + g.cluster_size - 1) / g.cluster_size))
        return error_runs;
    return result_ok;
}

}  // namespace

int write_data_stream(const table_reader_c& table, const volume_source_c& volume, const record_summary_s& record,
                      const char* target_path) {
    const data_stream_s& d = record.data;
    const volume_geometry_s& g = table.geometry();
    // Every check runs before the target is created, so a refused stream leaves no file behind.
    if (!d.present || (record.header.flags & record_flag_folder)) return error_no_data;
    if ((d.flags & attribute_flag_encrypted) || (record.file_attributes & file_attribute_encrypted))
        return error_encrypted;
    // The compressed flag is honoured only for non-resident streams; resident bytes are written as
    // stored.
    bool compressed = !d.resident && (d.flags & attribute_flag_compressed);
    if (!d.resident) {
        int checked = check_stream(d, g);
        if (checked != result_ok) return checked;
    }
    target_file_c out;
    if (!out.create(target_path)) return error_target;
    int result = result_ok;
    if (d.resident)
        result = out.write_at(0, d.resident_bytes.data(), d.resident_bytes.size()) ? result_ok : error_target;
    else if (compressed)
        result = copy_compressed(volume, g.cluster_size, d, out);
    else
        result = copy_plain(volume, g.cluster_size, d, out);
    if (result != result_ok) return result;
    // Setting the length to data_size covers any tail beyond the initialized size and any trailing
    // holes.
    return out.finish(d.data_size) ? result_ok : error_target;
}

}  // namespace vessor
