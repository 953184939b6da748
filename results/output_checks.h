#pragma once
// Where the user asks the program to write, checked before any long work: a folder for
// recovered files must take new files and must not hold a disk being read; a scan file must not
// be one of those disks, and replaces an existing file only when the user said so.
#include <QString>

// Why recovered files must not go into target: it holds a disk being read (an image file that
// a recovered file could replace or fill). Empty when it holds none.
QString target_disk_problem(const QString& target);
// Why no file can be created in target (an existing folder): "Permission denied", ... Empty when one can.
QString target_write_problem(const QString& target);

// Why a scan file cannot be saved at path; empty when it can. replace: the user agreed to
// replace an existing file (never a disk being read, whatever the user says).
QString save_file_problem(const QString& path, bool replace);
