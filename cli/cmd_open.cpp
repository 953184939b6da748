// tarnwell open FILE.sav: the deep-scan result saved earlier, on the volume it belongs to.
#include <cstdio>

#include "cli/command.h"
#include "cli/recover_rows.h"
#include "cli/scan_output.h"
#include "cli/scan_run.h"
#include "engines/raw_recovery.h"
#include "results/scan_file_volume.h"

int run_open_command(const arguments_s& arguments) {
    // Exactly one positional word, the scan file, is expected; the command word is not counted.
    if (arguments.positional.size() != 1) return fail(exit_usage, "expected one FILE.sav argument");
    std::set<uint64_t> ids;
    if (int status = parse_ids(arguments, ids); status != exit_ok) return status;
    QString target;
    if (auto to = arguments.value("--recover-to")) {
        if (int status = prepare_target(*to, target); status != exit_ok) return status;
    } else if (!ids.empty()) {
        // Ids only choose which rows to write, so they are refused when there is no target.
        return fail(exit_usage, "--id goes with --recover-to");
    }
    auto engine = std::make_unique<raw_recovery_c>();
    // The header names the volume the scan belongs to, and it is matched against the volumes
    // present below.
    const std::string header = engine->read_scan_file(arguments.positional[0]);
    if (header.empty()) return fail(exit_failed, arguments.positional[0] + " is not a readable scan file");

    // The volumes are enumerated afresh, so the match sees the disks attached now.
    enumerate_volumes();
    int index = find_scan_file_volume(QString::fromLatin1(header.c_str()), volume_list());
    if (index == scan_file_volume_ambiguous)
        return fail(exit_failed, "more than one volume matches this scan file (cloned disks?): " + header);
    if (index < 0) return fail(exit_failed, "the volume of this scan file is not present: " + header);

    scan_run_s run;
    run.volume = volume_list()[index];
    run.kind = engine_deep;
    // A scan stopped before it covered the volume is shown as stopped, as when it ran.
    if (engine->scan_stopped()) {
        run.stop_code = 3;
        std::fprintf(stderr, "tarnwell: this scan was stopped before it covered the volume; files beyond "
                             "that point are not in it\n");
    }
    // The volume is set before the move, since the local pointer is null after std::move.
    engine->set_volume(run.volume);
    run.engine = std::move(engine);
    // The folder tree is built from the entries loaded out of the scan file.
    run.tree = build_result_folders(run.kind, run.engine.get());
    // Without --recover-to the result is only printed, as JSON when --json is given.
    if (target.isEmpty()) {
        print_scan(run, arguments.flag("--json"));
        return exit_ok;
    }
    // The target and the ids are checked against the loaded result before any file is written.
    if (int status = check_target(arguments, run, target); status != exit_ok) return status;
    if (int status = check_ids(run, ids); status != exit_ok) return status;
    return write_rows(run, target, ids);
}
