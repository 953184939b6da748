// tarnwell recover VOL --to DIR: every file row (or the given ids) written through the engine.
#include "cli/command.h"
#include "cli/recover_rows.h"
#include "cli/scan_run.h"

// Both are defined with the scan command, which shares them.
int prepare_volume(const arguments_s& arguments, scan_run_s& run);
int scan_volume(scan_run_s& run);

int run_recover_command(const arguments_s& arguments) {
    auto to = arguments.value("--to");
    if (!to) return fail(exit_usage, "recover needs --to DIR");
    std::set<uint64_t> ids;
    if (int status = parse_ids(arguments, ids); status != exit_ok) return status;
    QString target;
    // The target is prepared before the volume, so a bad --to fails before anything is read.
    if (int status = prepare_target(*to, target); status != exit_ok) return status;

    scan_run_s run;
    if (int status = prepare_volume(arguments, run); status != exit_ok) return status;
    // The target is checked against the chosen volume before the scan runs.
    if (int status = check_target(arguments, run, target); status != exit_ok) return status;
    if (int status = scan_volume(run); status != exit_ok) return status;
    // An interrupted scan writes nothing, even for rows it had already found.
    if (run.interrupted) return fail(exit_interrupted, "interrupted during the scan; nothing written");
    // The ids are checked only after the scan, since they number the rows the scan produced.
    if (int status = check_ids(run, ids); status != exit_ok) return status;
    return write_rows(run, target, ids);
}
