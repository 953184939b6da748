#include "results/recovery_writer.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <mutex>
#include <set>

#include "platform/output_file.h"
#include "platform/volumes.h"

namespace {

constexpr int name_attempts = 1000;

// The folders below the target, made once per run; an error is kept so that each row that
// needed the folder counts as failed and says why.
class folder_cache_c {
public:
    explicit folder_cache_c(QString target) : target_(std::move(target)) {}

    bool folder_for(const QStringList& components, QString& folder, QString& error) {
        if (components.isEmpty()) {
            folder = target_;
            return true;
        }
        const QString key = components.join(QChar(0));
        if (auto it = made_.find(key); it != made_.end()) {
            folder = it->second;
            return true;
        }
        if (!make_target_folders(target_, components, folder, error)) return false;
        made_.emplace(key, folder);
        return true;
    }

private:
    QString target_;
    std::map<QString, QString> made_;
};

}  // namespace

recovery_end_e write_recovery_jobs(recovery_base_c* engine, const QString& target,
                                   const std::vector<recovery_job_s>& jobs,
                                   const std::function<bool()>& stop_requested, recovery_counts_s& counts,
                                   const recovery_report_s& report) {
    target_names_c names;
    folder_cache_c folders(target);
    std::set<int> reasons;  // each writing failure's reason is told once
    for (const recovery_job_s& job : jobs) {
        if (stop_requested()) return recovery_end_e::stopped;
        QString folder, error;
        if (!folders.folder_for(job.folders, folder, error)) {
            if (report.folder_failed) report.folder_failed(error);
            counts.failed.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        QString path;
        int result = -1, write_error = 0;
        // The engines create files new: a name another program took since it was chosen fails with
        // EEXIST and the next free name is tried.
        for (int attempt = 0; attempt < name_attempts; ++attempt) {
            path = names.claim(join_target_path(folder, job.row.name));
            std::lock_guard guard(engine->extraction_lock());
            platform::clear_output_error();
            result = engine->extract(job.row.id, path);
            write_error = result == 0 ? 0 : platform::last_output_error();
            if (write_error != EEXIST) break;
        }
        if (stop_requested()) {
            // Cut short by the stop: half a file is no recovered file. Only a file this run made goes.
            platform::remove_if_created(QFile::encodeName(path).toStdString());
            return recovery_end_e::stopped;
        }
        if (result == 0) {
            counts.written.fetch_add(1, std::memory_order_relaxed);
            counts.bytes.fetch_add(job.row.size, std::memory_order_relaxed);
            continue;
        }
        if (write_error != 0 && reasons.insert(write_error).second && report.write_failed)
            report.write_failed(QString::fromStdString(platform::output_reason(write_error)));
        // A read that failed part way: what was read stays (part of a photo is worth having).
        QFileInfo written(path);
        const bool partial = written.exists() && !written.isSymLink() && written.size() > 0;
        counts.failed.fetch_add(1, std::memory_order_relaxed);
        if (report.file_failed) report.file_failed(path, partial);
    }
    return recovery_end_e::finished;
}

bool target_on_volume(const volume_item_s& volume, const QString& target) {
    platform::volume_info_s info;
    if (!platform::find_volume(volume.volume_name.toStdString(), info)) return false;
    return platform::path_is_on_volume(target.toStdString(), info);
}
