/*
 * Drives one scan from the command line through the engine table: choose_engine must run first to
 * fill kind and engine, which check_volume_readable and run_scan then use.
 */
#include "cli/scan_run.h"

#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "results/engine_table.h"

bool choose_engine(scan_run_s& run, bool deep, std::string& error) {
    const engine_entry_s* entry = choose_engine_entry(run.volume, deep);
    if (!entry) {
        error = "not a FAT, exFAT or NTFS volume; try --deep";
        return false;
    }
    run.kind = entry->kind;
    run.engine = entry->make();
    return true;
}

bool check_volume_readable(const scan_run_s& run, std::string& error) {
    const engine_entry_s* entry = engine_entry(run.kind);
    return entry && entry->readable(run.volume, error);
}

void run_scan(scan_run_s& run) {
    // The engine is reset and given the volume before start; the loop then polls every 100 ms
    // until wait reports that the scan ended.
    run.engine->reset();
    run.engine->set_volume(run.volume);
    run.engine->start();
    progress_bar_c bar("Scanning");
    while (!run.engine->wait(100)) {
        // The stop is asked for only once, with code 3, while the loop keeps polling until the
        // engine ends.
        if (interrupted() && !run.interrupted) {
            run.interrupted = true;
            run.engine->set_stop(3);
        }
        bar.update(run.engine->progress(), std::to_string(run.engine->scanned_count()) + " read, " +
                                               std::to_string(run.engine->found_count()) + " found");
    }
    run.engine->set_progress(1.0);
    bar.update(1.0);
    bar.finish();
    run.stop_code = run.engine->stop();
    // The folder tree is built only after wait has returned, from what the engine found.
    run.tree = build_result_folders(run.kind, run.engine.get());
}

const char* engine_name(engine_kind_e kind) {
    const engine_entry_s* entry = engine_entry(kind);
    return entry ? entry->name : "?";
}
