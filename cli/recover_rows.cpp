/*
 * Backs the recover and open commands: checks the target folder, parses and checks the --id
 * values, and writes the chosen rows of a finished scan. Each check returns an exit status and
 * prints its own message through fail, so a caller goes on only while it gets exit_ok. write_rows
 * turns the folder tree into jobs, runs write_recovery_jobs on a worker thread, and polls the
 * shared atomic counters to draw progress until the worker is done.
 */
#include "cli/recover_rows.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <thread>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/progress_bar.h"
#include "cli/output.h"
#include "devices/volume_list.h"
#include "results/output_checks.h"
#include "results/recovery_writer.h"

namespace {

// The chosen rows of every folder, each going to DIR/<folder>/<folder>/..., one level per folder
// whatever its name holds.
std::vector<recovery_job_s> jobs_of(const scan_run_s& run, const std::set<uint64_t>& ids) {
    std::vector<recovery_job_s> jobs;
    for (size_t node = 0; node < run.tree.nodes.size(); ++node) {
        // components_of gives the folder's path as separate names; each job carries them so the
        // writer makes one directory level per name.
        const QStringList folders = run.tree.components_of(static_cast<int>(node));
        for (const auto& row : folder_rows(run.kind, run.engine.get(), run.tree.nodes[node].record)) {
            // An empty id set selects every row; otherwise only rows whose id is in the set become
            // jobs.
            if (!ids.empty() && !ids.count(row.id)) continue;
            jobs.push_back({row, folders});
        }
    }
    return jobs;
}

uint64_t bytes_of(const std::vector<recovery_job_s>& jobs) {
    uint64_t total = 0;
    for (const auto& job : jobs) total += job.row.size;
    return total;
}

std::string native(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace

int prepare_target(const std::string& argument, QString& target) {
    if (argument.empty()) return fail(exit_usage, "the target folder is empty; name a folder");
    // A relative argument is resolved against the current folder; mkpath also succeeds when the
    // folder already exists.
    target = QFileInfo(QString::fromStdString(argument)).absoluteFilePath();
    if (!QDir().mkpath(target)) return fail(exit_failed, "cannot create " + target.toStdString());
    // A target holding a disk being read is refused as a usage error (exit 2), an unwritable one
    // as a failed operation (exit 1).
    if (QString problem = target_disk_problem(target); !problem.isEmpty())
        return fail(exit_usage, problem.toStdString());
    if (QString problem = target_write_problem(target); !problem.isEmpty())
        return fail(exit_failed, problem.toStdString());
    return exit_ok;
}

int check_target(const arguments_s& arguments, const scan_run_s& run, const QString& target) {
    // A target elsewhere passes without a look at --force; on the recovered volume --force turns
    // the refusal into a warning.
    if (!target_on_volume(run.volume, target)) return exit_ok;
    if (!arguments.flag("--force"))
        return fail(exit_usage, "the target folder lies on the volume being recovered; writing there "
                                "overwrites the deleted files (use --force to do it anyway)");
    std::fprintf(stderr, "tarnwell: warning: writing onto the volume being recovered (--force)\n");
    return exit_ok;
}

int parse_ids(const arguments_s& arguments, std::set<uint64_t>& ids) {
    for (const auto& value : arguments.all_values("--id")) {
        // "--id 5,111" as well as "--id 5 111" and "--id 5 --id 111".
        QStringList parts = QString::fromStdString(value).split(',');
        for (const QString& part : parts) {
            const std::string text = part.trimmed().toStdString();
            char* end = nullptr;
            errno = 0;
            // strtoull wraps a negative number instead of failing, hence the leading-minus check;
            // errno catches an overflow and *end a trailing non-digit. With "5,x" the part "x"
            // fails and the whole value is named in the message.
            unsigned long long id = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != 0 || errno != 0 || text[0] == '-')
                return fail(exit_usage, "--id takes numbers, not '" + value + "'");
            ids.insert(id);
        }
    }
    return exit_ok;
}

int check_ids(const scan_run_s& run, const std::set<uint64_t>& ids) {
    std::set<uint64_t> missing = ids;
    // The search stops as soon as every requested id has been seen.
    for (size_t node = 0; node < run.tree.nodes.size() && !missing.empty(); ++node)
        for (const auto& row : folder_rows(run.kind, run.engine.get(), run.tree.nodes[node].record))
            missing.erase(row.id);
    if (missing.empty()) return exit_ok;
    std::string list;
    // For missing ids {7, 12} this gives "no files have ids 7, 12"; the set keeps them in
    // ascending order.
    for (uint64_t id : missing) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return fail(exit_usage, (missing.size() == 1 ? "no file has id " : "no files have ids ") + list +
                                "; nothing written (see 'tarnwell scan' for the ids)");
}

int write_rows(scan_run_s& run, const QString& target, const std::set<uint64_t>& ids) {
    const std::vector<recovery_job_s> jobs = jobs_of(run, ids);
    recovery_counts_s totals;
    recovery_report_s report;
    report.folder_failed = [](const QString& error) {
        std::fprintf(stderr, "\ntarnwell: %s\n", native(escaped_text(error)).c_str());
    };
    report.write_failed = [](const QString& reason) {
        std::fprintf(stderr, "\ntarnwell: writing failed: %s\n", native(reason).c_str());
    };
    report.file_failed = [](const QString& path, bool partial_kept) {
        std::fprintf(stderr, "tarnwell: could not recover %s%s\n", native(escaped_text(path)).c_str(),
                     partial_kept ? " (incomplete: what could be read is kept)" : "");
    };
    // The files are written on a thread of their own so that this one can show how far they got.
    recovery_end_e end = recovery_end_e::finished;
    std::atomic<bool> done_writing{false};
    std::thread writer([&] {
        // end is set on the worker thread and read here only after join, which orders the two
        // accesses.
        end = write_recovery_jobs(run.engine.get(), target, jobs, interrupted, totals, report);
        done_writing = true;
    });
    {
        // At least one byte, so the division never divides by zero when every job is empty; with
        // no jobs at all the bar shows full.
        const double total_bytes = static_cast<double>(std::max<uint64_t>(bytes_of(jobs), 1));
        const std::string of_files = " of " + std::to_string(jobs.size()) + " files, ";
        progress_bar_c bar("Writing");
        auto show = [&] {
            // The counters are atomics the writer updates as it goes; done counts failed files as
            // well as written ones.
            const unsigned done = totals.written.load() + totals.failed.load();
            const uint64_t bytes = totals.bytes.load();
            bar.update(jobs.empty() ? 1.0 : bytes / total_bytes,
                       std::to_string(done) + of_files + format_size(bytes).toStdString());
        };
        while (!done_writing) {
            show();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        writer.join();
        // One more update after join shows the final counts, which the last poll may have missed.
        show();
        bar.finish();
    }
    std::printf("%u files written, %u failed, %llu bytes\n", totals.written.load(), totals.failed.load(),
                static_cast<unsigned long long>(totals.bytes.load()));
    // A stopped run wins over failed files; otherwise any failed file makes the exit status 1.
    if (end == recovery_end_e::stopped) return fail(exit_interrupted, "interrupted; the file being written was removed");
    return totals.failed ? exit_failed : exit_ok;
}
