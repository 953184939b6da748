// Writes the seed inputs of the fuzz targets that come from our own fixture builders:
//   fuzz_seed_maker CORPUS_FOLDER
// (make-seeds.sh adds the volumes made by mkfs.fat and mtools and the shared images). Run by
// hand when a builder learns something new; the seeds are committed.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "tests/calloway/samples.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/fat_image_builder.h"
#include "tests/fixtures/ntfs_builder.h"

namespace {

using bytes_t = std::vector<uint8_t>;
// The corpus root from the command line; main sets it before any seed is written.
std::string corpus;

// Creates the target's folder under the corpus as needed, then writes the file whole, replacing
// one of the same name.
void put(const std::string& target, const std::string& name, const bytes_t& data) {
    std::filesystem::create_directories(corpus + "/" + target);
    std::ofstream(corpus + "/" + target + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Rounds the size up to a whole number of 512-byte sectors with zeros: 700 bytes become 1024, and
// 0 stays 0.
bytes_t padded(bytes_t data) {
    data.resize((data.size() + 511) / 512 * 512, 0);
    return data;
}

void carving_seeds() {
    bytes_t volume;
    for (const samples::sample_s& sample : samples::all()) {
        // Samples over 64 KiB are left out both as single seeds and from the combined volume.
        if (sample.data.size() > 64 * 1024) continue;
        put("carve_formats", sample.name, sample.data);
        // A few samples one after the other on sector boundaries, with noise between them.
        if (volume.size() < 256 * 1024) {
            // Padding before each append makes every sample start on a sector boundary.
            volume = padded(volume);
            volume.insert(volume.end(), sample.data.begin(), sample.data.end());
            // Noise of 700 bytes, with the current size as the second argument, so each gap is
            // asked for with a different value.
            bytes_t noise = samples::noise(700, static_cast<uint32_t>(volume.size()));
            volume.insert(volume.end(), noise.begin(), noise.end());
        }
    }
    // The whole volume is padded once more so that it ends on a sector boundary.
    put("carve_scan", "samples_in_a_row.img", padded(volume));
    // Files in two pieces, cut at a sector boundary with other bytes between the pieces.
    for (const char* name : {"png", "jpg", "zip", "gz", "pdf_xref_stream"}) {
        const bytes_t& data = samples::named(name).data;
        // Three quarters of the size rounded down to a sector: 10,000 bytes give 7,500 and a cut
        // at 7,168. A sample under 683 bytes gives 0, and the first piece is then empty.
        size_t joint = data.size() * 3 / 4 / 512 * 512;
        bytes_t split(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(joint));
        // 4096 bytes of noise go between the two pieces, so the second piece starts on a sector
        // boundary too.
        bytes_t between = samples::noise(4096, 5);
        split.insert(split.end(), between.begin(), between.end());
        split.insert(split.end(), data.begin() + static_cast<std::ptrdiff_t>(joint), data.end());
        put("carve_formats", std::string(name) + "_two_pieces", split);
    }
}

// One small NTFS volume holding a resident file in a subfolder, a fragmented file, a deleted
// compressed file and a file spread over an extension record. Its bytes then become seeds for four
// targets.
void ntfs_seeds() {
    ntfs_fixture::volume_options_s options;
    options.cluster_size = 512;
    options.log_file_size = 4096;
    options.min_records = 40;
    options.mft_fragments = 2;
    ntfs_fixture::ntfs_builder_c builder(options);
    // Record 5 is the NTFS root folder, used here and below as the parent.
    uint64_t folder = builder.add_folder(5, "folder");
    builder.add_file(folder, "resident.txt", bytes_t(100, 'r'));
    ntfs_fixture::entry_options_s fragmented;
    fragmented.storage = ntfs_fixture::storage_e::fragmented;
    uint64_t fragmented_record = builder.add_file(5, "fragmented.bin", samples::noise(3000, 1), fragmented);
    ntfs_fixture::entry_options_s compressed;
    compressed.storage = ntfs_fixture::storage_e::compressed;
    compressed.deleted = true;
    uint64_t compressed_record = builder.add_file(folder, "compressed.txt", bytes_t(9000, 'c'), compressed);
    ntfs_fixture::entry_options_s listed;
    listed.extension_records = 1;
    uint64_t listed_record = builder.add_file(5, "listed.bin", samples::noise(1500, 2), listed);
    bytes_t image;
    // If the build fails, only the NTFS seeds are missing; main goes on to the other builders.
    if (!builder.build(image)) {
        std::fprintf(stderr, "ntfs builder: %s\n", builder.error().c_str());
        return;
    }
    // Both targets scan the whole disk and its first partition: one layout each keeps them small.
    put("ntfs_volume", "small_volume.img", image);
    put("ntfs_engine", "small_volume_in_mbr.img", ntfs_fixture::mbr_disk(image, 1));
    // The first 1024 bytes of the volume, which begin with its boot sector.
    put("boot_sector", "ntfs_boot.bin", bytes_t(image.begin(), image.begin() + 1024));
    // Record 0 is the MFT's own record and record 5 the root; the other three are the files built
    // above.
    for (uint64_t record : {uint64_t{0}, uint64_t{5}, fragmented_record, compressed_record, listed_record}) {
        uint64_t at = builder.record_offset(record);
        // Up to 8 KiB from each record's offset, less where the image ends first.
        size_t length = std::min<size_t>(image.size() - at, 8 * 1024);
        put("ntfs_record", "record_" + std::to_string(record) + ".bin", bytes_t(image.begin() + at, image.begin() + at + length));
    }
}

void fat_seeds() {
    // A folder whose cluster chain loops back on itself, and one that contains itself.
    auto geometry = fat_fixture::geometry_for_clusters(200);
    fat_fixture::fat_image image(geometry);
    // A folder (attribute 0x10) starting at cluster 3, whose chain is made to loop below.
    image.put_root_entry(0, fat_fixture::short_entry("LOOP       ", 0x10, 3, 0));
    // A leading 0xE5 marks the entry deleted. The literal is split because a hex escape would
    // otherwise swallow the following E as another hex digit.
    image.put_root_entry(1, fat_fixture::short_entry("\xE5" "ELETED TXT", 0x20, 5, 1500));
    image.set_fat(3, 4);
    // Cluster 3 points to 4 and 4 back to 3, so following the chain never reaches an end.
    image.set_fat(4, 3);
    // An entry inside cluster 3 that names cluster 3 itself: the folder contains itself.
    image.put_dir_entry(3, 0, fat_fixture::short_entry("SELF       ", 0x10, 3, 0));
    image.put_dir_entry(3, 1, fat_fixture::short_entry("FILE    BIN", 0x20, 6, 700));
    // FILE.BIN's chain ends after its single cluster, 6.
    image.set_fat(6, 0x0FFF);
    // The same image goes to both the reader and the engine targets.
    put("fat_reader", "fat_chain_loop.img", image.to_bytes());
    put("fat_engine", "fat_chain_loop.img", image.to_bytes());
}

// The image without its trailing empty sectors: they read as missing, which the readers must
// bear too.
bytes_t trimmed(bytes_t data) {
    // Drops trailing all-zero 512-byte blocks but always keeps at least the first 512 bytes. A 1
    // MiB image whose last ten sectors are zero comes back ten sectors shorter.
    size_t end = data.size();
    while (end > 512 && std::all_of(data.begin() + static_cast<long>(end - 512), data.begin() + static_cast<long>(end),
                                    [](uint8_t b) { return b == 0; }))
        end -= 512;
    data.resize(end);
    return data;
}

void exfat_seeds() {
    using namespace exfat_fixture;
    // One volume per sector size, each with clusters of one sector and 1 MiB in all.
    for (uint32_t sector : {512u, 4096u}) {
        volume_options_s options;
        options.sector_bytes = sector;
        options.cluster_bytes = sector;
        options.volume_bytes = 1 << 20;
        exfat_builder_c builder(options);
        entry_options_s deleted;
        deleted.deleted = true;
        // pieces and half are copies of deleted, so both are deleted too: one fragmented, the
        // other with only 1000 of its 4000 bytes marked valid.
        entry_options_s pieces = deleted;
        pieces.storage = storage_e::fragmented;
        entry_options_s half = deleted;
        half.valid_length = 1000;
        const int folder = builder.add_folder(exfat_builder_c::root, "Folder");
        builder.add_file(folder, "live.txt", samples::noise(700, 3));
        builder.add_file(folder, "deleted contiguous.bin", samples::noise(3000, 4), deleted);
        builder.add_file(folder, "deleted fragmented.bin", samples::noise(5000, 5), pieces);
        builder.add_file(exfat_builder_c::root, "half written.bin", samples::noise(4000, 6), half);
        // A deleted folder holding a deleted file, so a reader has to walk into deleted folders to
        // find it.
        const int gone = builder.add_folder(exfat_builder_c::root, "Gone", deleted);
        builder.add_file(gone, "inside.txt", samples::noise(900, 7), deleted);
        bytes_t image;
        if (!builder.build(image)) {
            std::fprintf(stderr, "exfat builder: %s\n", builder.error().c_str());
            // A failed build returns at once, so the 4096-byte volume is not tried after a failure
            // at 512.
            return;
        }
        const std::string name = "sectors_" + std::to_string(sector) + ".img";
        put("exfat_reader", name, trimmed(image));
        put("exfat_engine", name, trimmed(image));
        // The boot seed is taken from the 512-byte volume only, where 1024 bytes are its first two
        // sectors.
        if (sector == 512) put("boot_sector", "exfat_boot.bin", bytes_t(image.begin(), image.begin() + 1024));
    }
}

void partition_seeds() {
    // 64 zero sectors of 512 bytes each; sector(n) points at the start of sector n.
    bytes_t disk(64 * 512, 0);
    auto sector = [&](uint64_t n) { return disk.data() + n * 512; };
    // NTFS at sector 3, 8 sectors (and its backup after them).
    std::memcpy(sector(3) + 3, "NTFS    ", 8);
    // Bytes per sector at offset 11, and below, the total of 8 sectors as an 8-byte field at
    // offset 40.
    platform::put_le(sector(3) + 11, 512, 2);
    platform::put_le(sector(3) + 40, 8, 8);
    // 0xAA55 stored little-endian puts 0x55, 0xAA at the sector's end.
    platform::put_le(sector(3) + 510, 0xAA55, 2);
    // FAT32 at sector 20 with its FSInfo sector.
    std::memcpy(sector(20) + 3, "MSWIN4.1", 8);
    platform::put_le(sector(20) + 11, 512, 2);
    // In order: one sector per cluster at 13, 32 reserved sectors at 14, two FATs at 16, a total
    // of 30 sectors at 32, and one sector per FAT at 36.
    sector(20)[13] = 1;
    platform::put_le(sector(20) + 14, 32, 2);
    sector(20)[16] = 2;
    platform::put_le(sector(20) + 32, 30, 4);
    platform::put_le(sector(20) + 36, 1, 4);
    std::memcpy(sector(20) + 82, "FAT32   ", 8);
    platform::put_le(sector(20) + 510, 0xAA55, 2);
    // The FSInfo lead signature goes in the sector right after the boot sector, which is also
    // signed.
    std::memcpy(sector(21), "RRaA", 4);
    platform::put_le(sector(21) + 510, 0xAA55, 2);
    put("partition_search", "ntfs_and_fat32.img", disk);
    // The boot sector and its FSInfo sector together, sectors 20 and 21.
    put("boot_sector", "fat32_msw.bin", bytes_t(sector(20), sector(22)));
}

void scan_file_seeds() {
    // A 256-byte header followed by three 32-byte entries: 352 bytes in all.
    bytes_t file(256 + 3 * 32, 0);
    const char volume[] = "\\\\?\\Volume{0b9e6f3a-1c2d-4e5f-8a9b-0c1d2e3f4a5b}";
    // The string goes in without its terminator; the rest of the header stays zero.
    std::memcpy(file.data(), volume, sizeof volume - 1);
    const char* types[] = {"jpg", "png", "docxfile"};
    for (int i = 0; i < 3; ++i) {
        uint8_t* entry = file.data() + 256 + 32 * i;
        // Each entry holds three 8-byte little-endian values and up to 8 type characters. Entry 2
        // sits at byte 320 and holds 2, 12,288, 1002 and "docxfile", which fills all 8 bytes with
        // no terminator.
        platform::put_le(entry, i, 8);
        platform::put_le(entry + 8, 4096u * (i + 1), 8);
        platform::put_le(entry + 16, 1000u + i, 8);
        std::memcpy(entry + 24, types[i], std::min<size_t>(8, std::strlen(types[i])));
    }
    put("scan_file", "three_entries.sav", file);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 for a wrong command line, before anything is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    QGuiApplication app(argc, argv);  // Qt's image writers make the picture samples
    carving_seeds();
    ntfs_seeds();
    fat_seeds();
    exfat_seeds();
    partition_seeds();
    scan_file_seeds();
    return 0;
}
