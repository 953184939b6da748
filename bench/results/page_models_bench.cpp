// A folder of 100,000 rows from a deep scan: the scan against what the recovery page
// adds on top (folder tree, the folder's rows, the table model, one painted viewport, and a
// check-all and a sort over all rows). The page's share should stay under half the scan.
//   page_models_bench [SCRATCH_FOLDER]
#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "disk/sector_device.h"
#include "engines/raw_recovery.h"
#include "platform/test_seam.h"
#include "results/recovery_model.h"
#include "results/recovery_table.h"
#include "results/result_rules.h"
#include "results/tree_model.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t file_count = 100000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 100,000 small pictures, one at the start of each 512-byte sector: a deep scan lists them all
// in one folder (a FAT folder holds at most 65,536 entries).
bool write_volume(const std::string& path) {
    static const uint8_t gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                  0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                  0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    std::vector<uint8_t> disk(static_cast<size_t>(file_count) * 512 + (1 << 20), 0);
    for (uint32_t i = 0; i < file_count; ++i) std::copy(std::begin(gif), std::end(gif), disk.begin() + (i + 1) * 512);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(disk.data(), 1, disk.size(), file) == disk.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir scratch;
    const std::string folder = argc > 1 ? argv[1] : scratch.path().toStdString();
    const std::string path = folder + "/bench-100k.img";
    platform::trace_off();
    if (!write_volume(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    platform::test::set_disk_list(std::vector<std::string>{path});
    drive_table_open();
    enumerate_volumes();
    carve_init("./no-such-config");  // every built-in type
    raw_recovery_c engine;
    engine.set_volume(volume_list().value(1));

    double scan = 1e9, page = 1e9, all_rows = 1e9;
    qsizetype rows_shown = 0;
    for (int round = 0; round < 3; ++round) {  // the best of three: the machine is shared
        engine.reset();
        auto start = std::chrono::steady_clock::now();
        engine.start();
        engine.wait();
        scan = std::min(scan, seconds_since(start));

        start = std::chrono::steady_clock::now();
        auto lap = [&, last = std::chrono::steady_clock::now()](const char* what) mutable {
            if (round == 2) std::printf("  %-10s %.3f s\n", what, seconds_since(last));
            last = std::chrono::steady_clock::now();
        };
        TreeModel tree(build_result_folders(engine_deep, &engine));
        lap("tree");
        const auto& nodes = tree.tree().nodes;
        size_t biggest = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].children.empty() && i > 0) biggest = i;
        QList<recovery_item_s> rows = folder_rows(engine_deep, &engine, nodes[biggest].record);
        lap("rows");
        MyQTableView view;
        view.setHorizontalHeader(new MyHeaderView(&view));
        view.setItemDelegate(new recovery_delegate_c(&view));
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        recovery_model_c model(&rows, {"Name", "Size", "Created", "Modified"});
        view.setModel(&model);
        lap("model");
        view.resize(800, 400);
        (void)view.viewport()->grab();  // one viewport painted
        lap("paint");
        page = std::min(page, seconds_since(start));
        start = std::chrono::steady_clock::now();
        for (auto& row : rows) row.checked = true;  // check-all
        model.sort_by_column(1);
        (void)view.viewport()->grab();
        all_rows = std::min(all_rows, seconds_since(start));
        rows_shown = rows.size();
    }
    std::printf("folder of %lld rows: scan %.3f s; tree + rows + model + one painted viewport %.3f s "
                "-> %.2f of the scan (target: below 0.50); then check-all + sort by name + repaint %.3f s\n",
                static_cast<long long>(rows_shown), scan, page, page / scan, all_rows);
    return page / scan < 0.5 ? 0 : 1;
}
