/*
 * Keeps the last disk check in one process-wide record that is never freed. Builds a check from
 * the platform's disk list and its reported problems. Answers whether every disk was refused with
 * missing rights among the reasons.
 */
#include "devices/refused_disks.h"

#include "platform/disks.h"

namespace {

disk_check_s& published_check() {
    // The record is never destroyed, so references to it stay valid until the process ends.
    static auto* check = new disk_check_s;
    return *check;
}

}  // namespace

bool disk_check_s::no_disk_for_want_of_rights() const {
    // Returns false with no disks or with fewer refusals than disks. For example, 3 disks with 3
    // refusals, one of them lacking rights, gives true.
    if (disk_count == 0 || refused.size() < disk_count) return false;
    for (const refused_disk_s& disk : refused)
        if (disk.lacks_rights) return true;
    return false;
}

QString disk_check_s::describe() const {
    QStringList lines;
    for (const refused_disk_s& disk : refused) lines << disk.path + QStringLiteral(": ") + disk.reason;
    return lines.join(QLatin1Char('\n'));
}

disk_check_s check_disks() {
    disk_check_s check;
    check.disk_count = static_cast<int>(platform::disk_list().size());
    for (const auto& problem : platform::disk_list_problems())
        check.refused.append({QString::fromStdString(problem.path), QString::fromStdString(problem.reason),
                              problem.lacks_rights});
    return check;
}

void publish_disk_check(disk_check_s check) {
    published_check() = std::move(check);
}

const disk_check_s& disk_check() {
    return published_check();
}
