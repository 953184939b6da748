// exFAT volume of 50,000 files in 100 folders, 30 % of them deleted: scan time against reading
// the same folder clusters with pread; recovery of 50 deleted files of 2 MiB against reading
// the same clusters in 1 MiB blocks.
#include <QDir>
#include <cstdio>

#include "bench/engines/bench_support.h"
#include "bench/engines/measure.h"
#include "devices/volume_list.h"
#include "disk/sector_device.h"
#include "engines/exfat_recovery.h"
#include "platform/test_seam.h"
#include "tests/fixtures/exfat_builder.h"

namespace {

constexpr unsigned folder_count = 100;
constexpr unsigned files_per_folder = 500;
constexpr unsigned big_file_count = 50;
// 2 << 20 is 2,097,152 bytes, so the 50 large files make 100 MiB.
constexpr size_t big_file_bytes = 2 << 20;
// Used both as the volume's cluster size and in add_ranges to turn cluster runs into byte lengths.
constexpr uint32_t cluster_bytes = 4096;

using ranges_t = std::vector<std::pair<uint64_t, uint32_t>>;

// Node handles from the builder, kept so their clusters can be listed for the raw-read baselines.
struct exfat_layout_s {
    std::vector<int> folders;  // the root and every folder
    std::vector<int> big_files;
};

// (offset, length) reads of a node's clusters, runs of consecutive clusters in blocks of `block`.
void add_ranges(const exfat_fixture::exfat_builder_c& builder, int node, uint32_t block, ranges_t& ranges) {
    const auto& clusters = builder.clusters(node);
    for (size_t i = 0; i < clusters.size();) {
        size_t run = 1;
        while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
        const uint64_t start = builder.cluster_offset(clusters[i]);
        // The byte count is computed in 64 bits before splitting.
        const uint64_t bytes = run * uint64_t{cluster_bytes};
        // With a 1 MiB block, a 3-cluster run of 12,288 bytes becomes a single read. The last read
        // of each run is cut to what remains.
        for (uint64_t at = 0; at < bytes; at += block)
            ranges.emplace_back(start + at, static_cast<uint32_t>(std::min<uint64_t>(block, bytes - at)));
        i += run;
    }
}

bool build_volume(const std::string& path, exfat_fixture::exfat_builder_c& builder, exfat_layout_s& layout) {
    exfat_fixture::entry_options_s deleted;
    deleted.deleted = true;
    // The root comes first in the folder list, so its clusters are read too.
    layout.folders.push_back(exfat_fixture::exfat_builder_c::root);
    for (unsigned f = 0; f < folder_count; ++f) {
        const int folder = builder.add_folder(exfat_fixture::exfat_builder_c::root, "folder" + std::to_string(f));
        layout.folders.push_back(folder);
        // i % 10 < 3 deletes files 0, 1 and 2 of every ten, which is 150 of each folder's 500.
        for (unsigned i = 0; i < files_per_folder; ++i)
            builder.add_file(folder, "file" + std::to_string(i) + ".bin", std::vector<uint8_t>(16, uint8_t(i)),
                             i % 10 < 3 ? deleted : exfat_fixture::entry_options_s{});
    }
    const int big = builder.add_folder(exfat_fixture::exfat_builder_c::root, "big");
    layout.folders.push_back(big);
    for (unsigned i = 0; i < big_file_count; ++i) {
        std::vector<uint8_t> data(big_file_bytes);
        // The pattern depends on the file index, so no two large files hold the same bytes.
        for (size_t b = 0; b < data.size(); ++b) data[b] = static_cast<uint8_t>(b * 7 + i);
        // Every large file is deleted, and its node is kept for set_offset during recovery.
        layout.big_files.push_back(builder.add_file(big, "big" + std::to_string(i), std::move(data), deleted));
    }
    if (!builder.write_image(path)) {
        std::fprintf(stderr, "cannot build the exFAT volume: %s\n", builder.error().c_str());
        return false;
    }
    return true;
}

}  // namespace

int run_exfat_bench(const std::string& folder) {
    std::printf("exFAT: %u folders x %u files, 30 %% deleted, and %u deleted files of 2 MiB\n", folder_count,
                files_per_folder, big_file_count);
    const std::string path = folder + "/bench-exfat.img";
    exfat_fixture::volume_options_s options;
    options.cluster_bytes = cluster_bytes;
    // The volume is 512 MiB.
    options.volume_bytes = uint64_t{512} << 20;
    exfat_fixture::exfat_builder_c builder(options);
    exfat_layout_s layout;
    if (!build_volume(path, builder, layout)) return 1;
    ranges_t folders, big_data;
    for (int node : layout.folders) add_ranges(builder, node, cluster_bytes, folders);  // the engine reads a cluster at a time
    for (int node : layout.big_files) add_ranges(builder, node, 1 << 20, big_data);

    platform::test::set_disk_list(std::vector<std::string>{path});
    drive_table_open();
    enumerate_volumes();
    exfat_recovery_c engine;
    engine.set_volume(volume_list().value(1));
    uint64_t store_bytes = 0;
    auto scan = [&] { return bench::timed_scan(engine, store_bytes); };
    bench::compare_cold_and_warm("exFAT scan", scan, [&] { return bench::raw_read_ranges(path, folders); });
    bench::report_store("entries", engine.scanned_count(), engine.found_count(), store_bytes);

    const QString out = QString::fromStdString(folder + "/bench-exfat-out");
    // failed is not reset inside the lambda, so it adds up failures over every call
    // compare_cold_and_warm makes.
    unsigned failed = 0;
    auto recover = [&] {
        // The output folder is emptied and recreated before each run, so no run writes over an
        // earlier run's files.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        bench::stopwatch clock;
        for (int node : layout.big_files) {
            // set_offset gives the id that engine.extract takes, and the same id names the output
            // file.
            const uint64_t id = builder.set_offset(node);
            // Any nonzero result from extract counts as one failed file.
            failed += engine.extract(id, out + "/" + QString::number(id)) != 0;
        }
        return clock.seconds();
    };
    bench::compare_cold_and_warm("exFAT recovery (100 MiB)", recover, [&] { return bench::raw_read_ranges(path, big_data); });
    if (failed) std::printf("  %u files failed\n", failed);
    QDir(out).removeRecursively();
    std::remove(path.c_str());
    // Any failed extraction makes the benchmark exit with 1.
    return failed ? 1 : 0;
}
