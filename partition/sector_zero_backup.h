#pragma once
// The copy of sector 0 a rewrite saves before it writes, so that the rewrite can be undone:
// exactly the 512 bytes that were on the disk, in a file of its own.
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

#include "partition/master_boot_record.h"

// "sector0-<device base name>-<yyyyMMdd-HHmmss>.bin" in the current folder.
QString default_backup_file(const QString& device, const QDateTime& when = QDateTime::currentDateTime());

// Creates the file new (an existing name is refused, never overwritten) and writes the sector
// to the medium. False with the reason in error.
bool save_sector_zero(const QString& path, const mbr_sector& sector, std::string& error);

// A backup as save_sector_zero wrote it: a file of exactly 512 bytes. nullopt with the reason.
std::optional<mbr_sector> load_sector_zero(const QString& path, std::string& error);
