#include "cli/recover_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "results/recovery_writer.h"

namespace {

// The chosen rows of every folder, each going to DIR/<folder path>/.
std::vector<recovery_job_s> jobs_of(const scan_run_s& run, const std::set<uint64_t>& ids) {
    std::vector<recovery_job_s> jobs;
    for (size_t node = 0; node < run.tree.nodes.size(); ++node) {
        const QStringList folders =
            run.tree.path_of(static_cast<int>(node)).split('/', Qt::SkipEmptyParts);
        for (const auto& row : folder_rows(run.kind, run.engine.get(), run.tree.nodes[node].record)) {
            if (!ids.empty() && !ids.count(row.id)) continue;
            jobs.push_back({row, folders});
        }
    }
    return jobs;
}

}  // namespace

int prepare_target(const std::string& argument, QString& target) {
    target = QFileInfo(QString::fromStdString(argument)).absoluteFilePath();
    if (!QDir().mkpath(target)) return fail(exit_failed, "cannot create " + target.toStdString());
    return exit_ok;
}

int check_target(const arguments_s& arguments, const scan_run_s& run, const QString& target) {
    if (!target_on_volume(run.volume, target)) return exit_ok;
    if (!arguments.flag("--force"))
        return fail(exit_usage, "the target folder lies on the volume being recovered; writing there "
                                "overwrites the deleted files (use --force to do it anyway)");
    std::fprintf(stderr, "tarnwell: warning: writing onto the volume being recovered (--force)\n");
    return exit_ok;
}

int parse_ids(const arguments_s& arguments, std::set<uint64_t>& ids) {
    for (const auto& text : arguments.all_values("--id")) {
        char* end = nullptr;
        errno = 0;
        unsigned long long id = std::strtoull(text.c_str(), &end, 10);
        if (text.empty() || *end != 0 || errno != 0 || text[0] == '-')
            return fail(exit_usage, "--id takes a number, not '" + text + "'");
        ids.insert(id);
    }
    return exit_ok;
}

int write_rows(scan_run_s& run, const QString& target, const std::set<uint64_t>& ids) {
    recovery_counts_s totals;
    recovery_report_s report;
    report.folder_failed = [](const QString& error) {
        std::fprintf(stderr, "tarnwell: %s\n", error.toLocal8Bit().constData());
    };
    report.file_failed = [](const QString& path, bool partial_kept) {
        std::fprintf(stderr, "tarnwell: could not recover %s%s\n", path.toLocal8Bit().constData(),
                     partial_kept ? " (incomplete: what could be read is kept)" : "");
    };
    recovery_end_e end = write_recovery_jobs(run.engine.get(), target, jobs_of(run, ids), interrupted, totals, report);
    std::printf("%u files written, %u failed, %llu bytes\n", totals.written.load(), totals.failed.load(),
                static_cast<unsigned long long>(totals.bytes.load()));
    if (end == recovery_end_e::stopped) return fail(exit_interrupted, "interrupted; the file being written was removed");
    return totals.failed ? exit_failed : exit_ok;
}
