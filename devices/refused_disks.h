#pragma once
// The disks of the disk list that could not be opened, with the reason for each, so the pages
// can name them instead of leaving them out of the lists without a word.
#include <QList>
#include <QString>

struct refused_disk_s {
    QString path;    // the device or image file
    QString reason;  // in words, with what to do when rights are missing
    bool lacks_rights = false;
};

struct disk_check_s {
    int disk_count = 0;  // disks in the disk list, refused or not
    QList<refused_disk_s> refused;

    // Not one disk can be read, and rights are what is missing: the lists would be empty only
    // because the program was not started with the rights it needs.
    bool no_disk_for_want_of_rights() const;
    // "PATH: REASON" per refused disk, one a line.
    QString describe() const;
};

// Opens every disk of the disk list once: call it off the user-interface thread.
disk_check_s check_disks();
// The last check, published like the volume and drive lists (on the user-interface thread, or
// by the start-up worker before start-up is done).
void publish_disk_check(disk_check_s check);
const disk_check_s& disk_check();
