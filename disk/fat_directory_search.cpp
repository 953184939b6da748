// Directory clusters among the free clusters: the content test of one cluster, and the search
// that streams the FAT and reads the free clusters in large runs.
#include "disk/fat_directory_search.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "disk/fat_deleted_name.h"
#include "disk/fat_internal.h"
#include "disk/sector_device.h"
#include "platform/device.h"
#include "platform/trace.h"

using namespace fat_detail;

namespace {

constexpr size_t entry_size = 32;
constexpr uint8_t long_name_attributes = 0x0F;

bool legal_name_byte(uint8_t byte) {
    if (byte >= 0x80) return true;  // code page bytes, 0xE5 among them
    return byte != 0x05 && legal_first_short_name_byte(byte);
}

// An 8.3 field: legal characters, then only padding spaces.
bool plausible_name_part(platform::byte_reader entry, size_t offset, size_t length, bool may_be_empty) {
    // used counts the bytes before the first space; an all-space field gives 0, which both callers
    // allow by passing may_be_empty.
    size_t used = 0;
    while (used < length && entry.u8(offset + used) != ' ') ++used;
    if (used == 0 && !may_be_empty) return false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = entry.u8(offset + i);
        // Bytes before the first space must be legal and every byte from it on must be a space, so
        // "AB C" fails on the 'C'.
        if (i >= used ? byte != ' ' : !legal_name_byte(byte)) return false;
    }
    return true;
}

// A zero date counts as unset. Otherwise bits 5 to 8 hold the month and bits 0 to 4 the day; the
// year is not checked, and day 31 passes in any month.
bool plausible_date(uint16_t date) {
    if (date == 0) return true;
    unsigned month = (date >> 5) & 15, day = date & 31;
    return month >= 1 && month <= 12 && day >= 1;
}

// Hours sit in bits 11 to 15, minutes in bits 5 to 10 and seconds halved in bits 0 to 4, so values
// up to 29 (58 seconds) pass.
bool plausible_time(uint16_t time) {
    return (time >> 11) < 24 && ((time >> 5) & 63) < 60 && (time & 31) < 30;
}

// Bytes 20 and 21 add the high half of the cluster only on FAT32; on FAT12 and FAT16 they are
// ignored here.
uint32_t entry_cluster(const fat_volume& volume, platform::byte_reader entry) {
    uint32_t high = entry.u16(20);
    return entry.u16(26) | (volume.fs_type == fat_type_fat32 ? high << 16 : 0);
}

// The type byte and the cluster field are 0 in every long-name entry. The order byte may carry the
// 0x40 last-part flag, but bits 0x80 and 0x20 must be clear and the number must lie in 1 to 20:
// 0x41 passes, 0x15 (number 21) fails.
bool plausible_long_name_entry(platform::byte_reader entry) {
    if (entry.u8(12) != 0 || entry.u16(26) != 0) return false;
    uint8_t order = entry.u8(0);
    if (order == 0xE5) return true;  // deleted: its sequence number is gone
    unsigned number = order & 0x1F;
    return (order & 0xA0) == 0 && number >= 1 && number <= long_name_max_entries;
}

bool plausible_short_entry(const fat_volume& volume, platform::byte_reader entry) {
    uint8_t attributes = entry.u8(11);
    // Bits 0xC0 must be clear, and a volume label may carry only the 0x20 bit besides.
    if (attributes & 0xC0) return false;
    if ((attributes & fat_attribute_volume_label) && (attributes & ~uint8_t{0x20}) != fat_attribute_volume_label)
        return false;
    uint8_t first = entry.u8(0);
    // A deleted entry keeps 0xE5 in its first byte, so that marker is let through.
    if (first != 0xE5 && !legal_first_short_name_byte(first)) return false;
    if (!plausible_name_part(entry, 1, 7, true)) return false;
    if (!plausible_name_part(entry, 8, 3, true)) return false;
    // Byte 12 may hold only bits 0x18, and byte 13, the creation time's hundredths, cannot exceed
    // 199.
    if ((entry.u8(12) & ~0x18) != 0 || entry.u8(13) > 199) return false;
    if (volume.fs_type != fat_type_fat32 && entry.u16(20) != 0) return false;
    if (!plausible_date(entry.u16(16)) || !plausible_date(entry.u16(18)) || !plausible_date(entry.u16(24)))
        return false;
    if (!plausible_time(entry.u16(14)) || !plausible_time(entry.u16(22))) return false;
    uint32_t first_cluster = entry_cluster(volume, entry);
    uint32_t size = entry.u32(28);
    // Cluster 0 means no data and passes; cluster 1 and clusters past the FAT never do.
    if (first_cluster == 1 || first_cluster >= volume.fat_entries) return false;
    // Directory entries record size 0.
    if (attributes & fat_attribute_directory) return size == 0;
    // The largest plausible size is the data clusters times the cluster size: 1002 FAT entries
    // with 4096-byte clusters give 1000 × 4096 = 4,096,000 bytes. A file with data must name a
    // first cluster.
    uint64_t volume_bytes = uint64_t{volume.fat_entries - 2} * volume.cluster_sectors * fat_sector_size;
    return size <= volume_bytes && (size == 0 || first_cluster != 0);
}

bool plausible_entry(const fat_volume& volume, platform::byte_reader entry) {
    // The high attribute bits must be clear for a long-name entry. 0x4F falls through to the short
    // test, where its 0x40 bit rejects it.
    if ((entry.u8(11) & 0x3F) == long_name_attributes && (entry.u8(11) & 0xC0) == 0)
        return plausible_long_name_entry(entry);
    return plausible_short_entry(volume, entry);
}

// name11 is the 11-byte padded name. A dot entry must be a directory with the reserved bits clear,
// and outside FAT32 its high cluster word must be 0.
bool is_dot_entry(const fat_volume& volume, platform::byte_reader entry, const char* name11) {
    if (!entry.matches(0, name11, 11)) return false;
    if (!(entry.u8(11) & fat_attribute_directory) || (entry.u8(11) & 0xC0)) return false;
    return volume.fs_type == fat_type_fat32 || entry.u16(20) == 0;
}

// The parent a folder's ".." names: 0 for the root (FAT32 may write the root's cluster there).
uint32_t dot_dot_parent(const fat_volume& volume, uint32_t cluster, platform::byte_reader entry) {
    uint32_t parent = entry_cluster(volume, entry);
    if (volume.fs_type == fat_type_fat32 && parent == volume.root_start) return 0;
    // A ".." naming its own cluster, cluster 1 or a cluster past the FAT gives fat_parent_unknown.
    // A FAT12 or FAT16 root's 0 passes through as 0.
    if (parent == cluster || parent == 1 || parent >= volume.fat_entries) return fat_parent_unknown;
    return parent;
}

}  // namespace

// Every early return hands back look as it was constructed, so only a cluster that passes all
// tests gets a kind.
fat_cluster_look_s fat_look_at_cluster(const fat_volume& volume, uint32_t cluster, platform::byte_reader bytes) {
    fat_cluster_look_s look;
    const size_t entries = bytes.size() / entry_size;
    // Fewer than two entries cannot hold "." and "..", nor enough to judge.
    if (entries < 2) return look;
    auto entry_at = [&](size_t index) { return bytes.sub(index * entry_size, entry_size); };

    // Most free clusters are empty or hold file data: both fail on the first entry.
    if (bytes.u8(0) == 0 || !(bytes.u8(0) == '.' || plausible_entry(volume, entry_at(0)))) return look;
    size_t index = 0;
    bool start = is_dot_entry(volume, entry_at(0), ".          ");
    if (start) {
        // The "." entry must name this very cluster and be followed by "..", or the cluster is not
        // a folder's start.
        if (entry_cluster(volume, entry_at(0)) != cluster || !is_dot_entry(volume, entry_at(1), "..         "))
            return look;  // a copy of another folder's start, or no folder at all
        look.parent = dot_dot_parent(volume, cluster, entry_at(1));
        // A folder start takes its timestamps from its "." entry.
        look.write_date = entry_at(0).u16(24);
        look.write_time = entry_at(0).u16(22);
        look.create_date = entry_at(0).u16(16);
        look.create_time = entry_at(0).u16(14);
        index = 2;
    }
    size_t short_entries = 0;
    for (; index < entries; ++index) {
        platform::byte_reader entry = entry_at(index);
        // A zero first byte is the end mark; a single implausible entry before it rejects the
        // whole cluster.
        if (entry.u8(0) == 0) break;
        if (!plausible_entry(volume, entry)) return look;
        if ((entry.u8(11) & 0x3F) == long_name_attributes) continue;
        ++short_entries;
        uint32_t first_cluster = entry_cluster(volume, entry);
        if (first_cluster < 2) continue;
        // first_data_start keeps the cluster of the first entry that has data.
        if (look.first_data_start == 0) look.first_data_start = first_cluster;
        if (entry.u8(11) & fat_attribute_directory) {
            look.subfolders.push_back(first_cluster);
            look.last_data_end = first_cluster;
        } else {
            uint64_t cluster_bytes = uint64_t{volume.cluster_sectors} * fat_sector_size;
            // The end assumes the file's clusters are contiguous. With 4096-byte clusters, a file
            // at cluster 100 of 10000 bytes needs 3 clusters and ends at 102. Size 0 counts as one
            // cluster, and an end past the FAT is recorded as 0.
            uint64_t end = first_cluster + (std::max<uint64_t>(entry.u32(28), 1) + cluster_bytes - 1) / cluster_bytes - 1;
            look.last_data_end = end < volume.fat_entries ? static_cast<uint32_t>(end) : 0;
        }
    }
    // With no end mark in this cluster, the directory may go on in another cluster.
    look.open_end = index == entries;
    // Past the end mark a directory holds nothing but zeros (a new directory cluster is cleared).
    const uint8_t* rest = bytes.data() + index * entry_size;
    if (std::any_of(rest, bytes.data() + entries * entry_size, [](uint8_t byte) { return byte != 0; })) return look;
    // A cluster without "." must hold at least one short entry; one holding only long-name parts
    // is not taken.
    if (!start && short_entries == 0) return look;
    look.kind = start ? fat_cluster_kind::folder_start : fat_cluster_kind::folder_more;
    return look;
}

namespace {

constexpr uint32_t fat_chunk_bytes = run_read_limit;
// Clusters in a row that cannot be read before the search gives up on the rest of the volume
// (a damaged disk, or a volume that claims more than its drive holds).
constexpr uint32_t unreadable_limit = 1024;

// bytes stays null when the aligned allocation fails, which ready() reports.
struct aligned_buffer {
    std::unique_ptr<uint8_t, void (*)(void*)> bytes{nullptr, platform::aligned_free};
    explicit aligned_buffer(size_t size)
        : bytes(static_cast<uint8_t*>(platform::aligned_alloc_buffer(size)), platform::aligned_free) {}
};

// The first FAT, read forward in large chunks.
class fat_stream {
public:
    explicit fat_stream(const fat_volume& volume) : volume_(volume), buffer_(fat_chunk_bytes) {}
    bool ready() const { return buffer_.bytes != nullptr; }

    // The FAT entry of a cluster; fat_entry_unreadable when its sector cannot be read.
    uint32_t entry(uint32_t cluster) {
        uint64_t offset;
        size_t width;
        switch (volume_.fs_type) {
        // FAT12 entries take one and a half bytes. Cluster 5 reads the 2 bytes at offset 7 and
        // keeps the high 12 bits; cluster 4 reads the bytes at offset 6 and keeps the low 12.
        case fat_type_fat12: offset = uint64_t{cluster} + cluster / 2; width = 2; break;
        case fat_type_fat16: offset = uint64_t{cluster} * 2; width = 2; break;
        default: offset = uint64_t{cluster} * 4; width = 4; break;
        }
        // A new chunk is read only when the entry is not wholly in the buffer. After loading, an
        // entry that still overruns can only be one cut off at the FAT's end.
        if (offset < first_byte_ || offset + width > first_byte_ + held_) {
            if (!load(offset)) return fat_entry_unreadable;
            if (offset + width > first_byte_ + held_) return fat_entry_unreadable;
        }
        platform::byte_reader chunk(buffer_.bytes.get(), held_);
        uint32_t value = static_cast<uint32_t>(chunk.le(static_cast<size_t>(offset - first_byte_), width));
        switch (volume_.fs_type) {
        case fat_type_fat12: return (cluster & 1) ? value >> 4 : value & 0xFFF;
        case fat_type_fat16: return value;
        // FAT32 entries use only their low 28 bits.
        default: return value & 0x0FFFFFFF;
        }
    }

private:
    bool load(uint64_t offset) {
        uint64_t sector = offset / fat_sector_size;
        // held_ is cleared first, so a failed load leaves nothing that entry() could match.
        held_ = 0;
        if (sector >= volume_.fat_sectors) return false;
        // A chunk starts at the sector holding the offset and never reads past the FAT's last
        // sector.
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(fat_chunk_bytes / fat_sector_size,
                                                                  volume_.fat_sectors - sector));
        if (drive_read_run(volume_.drive, buffer_.bytes.get(), static_cast<uint32_t>(volume_.fat_start + sector),
                           count) != sector_ok)
            return false;
        first_byte_ = sector * fat_sector_size;
        held_ = size_t{count} * fat_sector_size;
        return true;
    }

    const fat_volume& volume_;
    aligned_buffer buffer_;
    uint64_t first_byte_ = 0;
    size_t held_ = 0;
};

// Runs of free clusters read in one transfer each, every cluster of a run looked at.
class free_run_reader {
public:
    free_run_reader(const fat_volume& volume, std::vector<fat_found_cluster_s>& found)
        : volume_(volume), found_(found), buffer_(run_read_limit),
          cluster_bytes_(uint32_t{volume.cluster_sectors} * fat_sector_size),
          run_limit_(std::max<uint32_t>(1, run_read_limit / cluster_bytes_)) {}
    bool ready() const { return buffer_.bytes != nullptr; }
    bool given_up() const { return unreadable_ >= unreadable_limit; }

    // Adds a free cluster; a run that cannot grow is read first.
    void add(uint32_t cluster) {
        // The run is read when the new cluster does not follow it or the run is full. With 10 to
        // 12 held, adding 14 reads 10 to 12 and starts a new run at 14.
        if (count_ && (cluster != first_ + count_ || count_ == run_limit_)) flush();
        if (count_ == 0) first_ = cluster;
        ++count_;
    }

    void flush() {
        // Once the search has given up, held runs are dropped unread.
        if (count_ == 0 || given_up()) {
            count_ = 0;
            return;
        }
        // cluster_sector gives 0 for a cluster outside the data area, which is then treated as
        // unreadable.
        uint32_t sector = cluster_sector(volume_, first_);
        if (sector != 0 && drive_read_run(volume_.drive, buffer_.bytes.get(), sector,
                                          count_ * volume_.cluster_sectors) == sector_ok) {
            for (uint32_t i = 0; i < count_; ++i) look(first_ + i, buffer_.bytes.get() + size_t{i} * cluster_bytes_);
            // A successful read resets the count of unreadable clusters in a row.
            unreadable_ = 0;
        } else {
            // One bad sector must not hide the run's other clusters.
            for (uint32_t i = 0; i < count_ && !given_up(); ++i) {
                uint32_t one = cluster_sector(volume_, first_ + i);
                if (one != 0 && drive_read_run(volume_.drive, buffer_.bytes.get(), one, volume_.cluster_sectors) ==
                                    sector_ok) {
                    look(first_ + i, buffer_.bytes.get());
                    unreadable_ = 0;
                } else {
                    // Only failures in a row count toward unreadable_limit; any good cluster
                    // resets it.
                    ++unreadable_;
                }
            }
        }
        count_ = 0;
    }

private:
    void look(uint32_t cluster, const uint8_t* bytes) {
        fat_cluster_look_s seen = fat_look_at_cluster(volume_, cluster, platform::byte_reader(bytes, cluster_bytes_));
        // Only clusters given a kind other than fat_cluster_kind::other are recorded.
        if (seen.kind != fat_cluster_kind::other) found_.push_back({cluster, seen});
    }

    const fat_volume& volume_;
    std::vector<fat_found_cluster_s>& found_;
    aligned_buffer buffer_;
    const uint32_t cluster_bytes_;
    const uint32_t run_limit_;
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    uint32_t unreadable_ = 0;
};

}  // namespace

uint8_t fat_search_directory_clusters(fat_volume& volume, std::vector<fat_found_cluster_s>& found,
                                      const std::function<bool(double)>& go_on) {
    found.clear();
    // A volume with no data clusters reports success and finds nothing.
    if (volume.fs_type == fat_type_none || volume.fat_entries <= 2 || volume.cluster_sectors == 0)
        return fat_ok;
    fat_stream fat(volume);
    free_run_reader reader(volume, found);
    if (!fat.ready() || !reader.ready()) return fat_not_enough_memory;
    // total is the number of data clusters, so the value passed to go_on runs from 0 toward 1.
    const double total = volume.fat_entries - 2;
    for (uint32_t cluster = 2; cluster < volume.fat_entries; ++cluster) {
        // Asked every 1 Ki clusters (64 MiB at most): a large volume can still be stopped at once.
        if ((cluster & 0x3FF) == 0 && go_on && !go_on((cluster - 2) / total)) break;
        uint32_t entry = fat.entry(cluster);
        if (entry == fat_entry_unreadable) {
            // The pending run is still read, so found keeps what was seen before the FAT failed.
            reader.flush();
            platform::trace("fat directory search: the FAT cannot be read\n");
            return fat_disk_error;
        }
        // Only clusters whose FAT entry is 0, the free ones, are searched.
        if (entry == 0) reader.add(cluster);
        if (reader.given_up()) {
            platform::trace("fat directory search: too many unreadable clusters in a row\n");
            break;
        }
    }
    // A stop through go_on or through giving up still reads the run being gathered, and both
    // return fat_ok.
    reader.flush();
    return fat_ok;
}

bool fat_cluster_is_free(fat_volume& volume, uint32_t cluster) {
    if (cluster < 2 || cluster >= volume.fat_entries) return false;
    // Uses the volume's own next_cluster rather than the streamed FAT; clusters outside 2 to
    // fat_entries - 1 count as not free.
    return next_cluster(volume, cluster) == 0;
}
