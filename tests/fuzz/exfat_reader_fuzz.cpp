// The exFAT reader over a disk that is the input: mount (main or backup boot region), every
// folder it can reach through entry sets (live and deleted), and every file's clusters taken
// each way a stream can be laid out, read as far as a bound.
#include <string>
#include <vector>

#include "disk/exfat_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Bounds that keep one input quick; the reader itself must end on its own within them.
constexpr size_t folder_limit = 64;
// Each of the first sixteen files found is mapped and read, in the order the folder walk met them.
constexpr size_t file_limit = 16;
// Counted per file and per layout, and across all runs of that layout: with 4096-byte clusters,
// 256 KiB stops the reads after 64 clusters.
constexpr uint64_t read_limit = 256 * 1024;

// A folder or file to follow: its first cluster, its byte length and the layout its clusters are
// taken in.
struct stream_s {
    uint32_t first_cluster;
    uint64_t length;
    exfat_layout_e layout;
};

// Each stream is mapped three times: in its own layout, then as consecutive clusters, then as
// recovered. Every way of reading a stream is exercised whatever flag the entry carries, so a
// stream already marked consecutive or recovered is mapped that way twice.
void read_stream(exfat_volume_s& volume, const stream_s& stream) {
    for (exfat_layout_e layout : {stream.layout, exfat_layout_e::consecutive, exfat_layout_e::recovered}) {
        const exfat_extent_s extent = exfat_stream_extent(volume, stream.first_cluster, stream.length, layout);
        // The runs of an extent may cover less than the stream but never more.
        fuzz::require(extent.bytes <= stream.length, "an extent holds more than its stream");
        uint64_t read = 0;
        // One cluster's worth of buffer, capped at 64 KiB: a larger cluster is read only in its
        // first 64 KiB, but each read still advances by one buffer.
        std::vector<uint8_t> cluster(volume.cluster_bytes() <= 65536 ? volume.cluster_bytes() : 65536);
        for (const exfat_run_s& run : extent.runs) {
            // The last cluster is computed in 64 bits so that a run near the top of the range
            // cannot wrap: a first cluster of 0xFFFFFFF0 with a count of 0x20 must fail the check
            // rather than land back inside the heap.
            fuzz::require(volume.valid_cluster(run.first) && volume.valid_cluster(uint64_t{run.first} + run.count - 1),
                          "a run leaves the cluster heap");
            for (uint32_t i = 0; i < run.count && read < read_limit; ++i, read += cluster.size()) {
                exfat_read(volume, volume.cluster_offset(run.first + i), cluster.data(), cluster.size());
                // The allocation query runs on every cluster read; its answer is not checked, only
                // that it returns.
                exfat_cluster_allocated(volume, run.first + i);
            }
        }
    }
}

// Subfolders are appended to the caller's list, which the caller walks by index, so the folders
// are visited in breadth-first order.
void list_folder(exfat_volume_s& volume, const stream_s& folder, std::vector<stream_s>& folders,
                 std::vector<stream_s>& files) {
    const exfat_extent_s extent = exfat_stream_extent(volume, folder.first_cluster, folder.length, folder.layout);
    const std::vector<uint8_t> bytes = exfat_read_directory(volume, extent);
    // The reader must stop at its directory limit and hand back whole 32-byte entries only.
    fuzz::require(bytes.size() <= exfat_directory_limit && bytes.size() % exfat_entry_size == 0,
                  "a directory read beyond its limit or in part entries");
    const platform::byte_reader directory(bytes.data(), bytes.size());
    const uint32_t entries = static_cast<uint32_t>(bytes.size() / exfat_entry_size);
    for (uint32_t index = 0; index < entries; ++index) {
        // Clearing the top bit accepts the entry type both with and without it, so live and
        // deleted entry sets are both read.
        if ((directory.u8(size_t{index} * exfat_entry_size) & 0x7F) != 0x05) continue;
        exfat_entry_set_s set;
        // A set with any fault is skipped, and the scan goes on at the next entry.
        if (exfat_read_entry_set(directory, index, volume, set) != exfat_set_fault_e::none) continue;
        // Three entries is a file, a stream and one name entry; nineteen allows seventeen name
        // entries of 15 characters, enough for 255 characters. The set must also end inside the
        // entries read.
        fuzz::require(set.entries >= 3 && set.entries <= 19 && index + set.entries <= entries, "a set outside its folder");
        fuzz::require(!set.name.empty() && set.name.size() <= 255, "a name of impossible length");
        fuzz::require(set.valid_length <= set.data_length && set.data_length <= volume.heap_bytes(), "impossible lengths");
        // The no-FAT-chain flag wins over deletion; only a live entry with a FAT chain is followed
        // through the chain.
        const exfat_layout_e layout = (set.stream_flags & exfat_flag_no_fat_chain) ? exfat_layout_e::consecutive
                                      : set.deleted                                ? exfat_layout_e::recovered
                                                                                   : exfat_layout_e::chain;
        stream_s stream{set.first_cluster, set.data_length, layout};
        if (set.attributes & exfat_attribute_directory)
            folders.push_back(stream);
        else
            files.push_back(stream);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepare_memory_disk();
    fuzz::load_disk(data, size);
    static exfat_volume_s volume;
    std::string reason;
    if (exfat_mount(0, 0, volume, reason) == exfat_ok) {
        fuzz::require(volume.valid_cluster(volume.root_cluster), "mounted with the root outside the heap");
        // The root has no entry set to give its length, so it starts the list with length 0 and a
        // chain layout.
        std::vector<stream_s> folders{{volume.root_cluster, 0, exfat_layout_e::chain}};
        std::vector<stream_s> files;
        // Indexing rather than iterators, because list_folder grows the vector while it is walked.
        // The 64-folder bound also ends folders that contain themselves.
        for (size_t i = 0; i < folders.size() && i < folder_limit; ++i) {
            // Only the root may sit at cluster 0; any other folder there has nothing to list.
            if (folders[i].first_cluster == 0 && i > 0) continue;
            list_folder(volume, folders[i], folders, files);
        }
        for (size_t i = 0; i < files.size() && i < file_limit; ++i) read_stream(volume, files[i]);
    } else {
        // A refused mount must always say why.
        fuzz::require(!reason.empty(), "a refusal without a reason");
    }
    // Mounting and reading must leave the input disk byte-for-byte as loaded.
    fuzz::require_disk_unchanged();
    return 0;
}
