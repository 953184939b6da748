// tarnwell scan VOL: the deleted files of a volume inside the folders that lead to them.
#include <QFileInfo>
#include <cstdio>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/scan_output.h"
#include "cli/scan_run.h"
#include "cli/volume_choice.h"
#include "engines/raw_recovery.h"
#include "platform/output_file.h"
#include "results/output_checks.h"

// Shared by scan and recover: VOL chosen, engine chosen, volume checked; nothing read at length yet.
int prepare_volume(const arguments_s& arguments, scan_run_s& run) {
    if (arguments.positional.size() != 1) return fail(exit_usage, "expected one VOL argument");
    std::string error;
    if (!choose_volume(arguments.positional[0], run.volume, error)) return fail(exit_usage, error);
    if (!choose_engine(run, arguments.flag("--deep"), error)) return fail(exit_failed, error);
    if (!check_volume_readable(run, error)) return fail(exit_failed, error);
    return exit_ok;
}

// The scan itself; a scan that could not cover the volume at all fails with the engine's reason.
int scan_volume(scan_run_s& run) {
    install_interrupt_handler();
    run_scan(run);
    const QString failure = run.engine->scan_failure();
    if (!failure.isEmpty()) return fail(exit_failed, "cannot scan this volume: " + failure.toStdString());
    return exit_ok;
}

namespace {

// --save refuses a disk being read always, an existing file unless --force.
int check_save(const arguments_s& arguments, const std::string& save) {
    if (save.empty()) return fail(exit_usage, "--save needs a file name");
    QString problem = save_file_problem(QFileInfo(QString::fromStdString(save)).absoluteFilePath(),
                                        arguments.flag("--force"));
    if (problem.endsWith("exists already")) problem += " (--force replaces it)";
    return problem.isEmpty() ? exit_ok : fail(exit_usage, problem.toStdString());
}

int save_scan(const arguments_s& arguments, const scan_run_s& run, const std::string& save) {
    auto* deep = static_cast<raw_recovery_c*>(run.engine.get());
    if (deep->entries().empty()) {
        std::fprintf(stderr, "tarnwell: nothing found, so no scan file was written\n");
        return exit_ok;
    }
    platform::clear_output_error();
    auto mode = arguments.flag("--force") ? raw_recovery_c::save_replace : raw_recovery_c::save_new;
    if (deep->write_scan_file(save, mode) != 0)
        return fail(exit_failed, "cannot write the scan file " + save + ": " +
                                     platform::output_reason(platform::last_output_error()));
    if (deep->scan_stopped())
        std::fprintf(stderr, "tarnwell: the scan was stopped before it covered the volume; the scan file says so\n");
    return exit_ok;
}

}  // namespace

int run_scan_command(const arguments_s& arguments) {
    auto save = arguments.value("--save");
    if (save && !arguments.flag("--deep")) return fail(exit_usage, "--save goes with --deep");
    if (arguments.flag("--force") && !save) return fail(exit_usage, "--force goes with --save");
    scan_run_s run;
    if (int status = prepare_volume(arguments, run); status != exit_ok) return status;
    if (save) {
        if (int status = check_save(arguments, *save); status != exit_ok) return status;
    }
    if (int status = scan_volume(run); status != exit_ok) return status;
    print_scan(run, arguments.flag("--json"));
    if (save) {
        if (int status = save_scan(arguments, run, *save); status != exit_ok) return status;
    }
    return run.interrupted ? exit_interrupted : exit_ok;
}
