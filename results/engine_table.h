#pragma once
// Every scan engine in one table: which volumes it takes, how to make it, how to check before a
// scan that it can read the volume, and how its store becomes folders and rows. The recovery
// page and the command-line tool both choose and drive engines through it, so they agree.
#include <QList>
#include <memory>
#include <string>
#include <vector>

#include "devices/volume_list.h"
#include "engines/recovery_base.h"
#include "results/result_rules.h"

struct engine_entry_s {
    engine_kind_e kind;
    const char* name;  // short name: "fat", "ntfs", "exfat", "deep"
    bool deep;         // the deep-scan engine: takes every volume, and only in deep mode
    // Normal mode: does the engine read this volume's file system?
    bool (*takes)(const volume_item_s& volume);
    std::unique_ptr<recovery_base_c> (*make)();
    // Reads enough of the volume to know that a scan can start; false with a one-line reason.
    bool (*readable)(const volume_item_s& volume, std::string& error);
    result_tree_s (*folders)(recovery_base_c* engine);
    // The rows of one folder record of the engine's store.
    QList<recovery_item_s> (*rows)(recovery_base_c* engine, const void* record);
};

const std::vector<engine_entry_s>& engine_table();
// The entry of a kind; null for a kind the table lacks.
const engine_entry_s* engine_entry(engine_kind_e kind);
// The engine for a volume: the deep-scan engine in deep mode, else the first engine that takes
// the volume's file system; null when none does (a normal scan reads FAT, exFAT and NTFS only).
const engine_entry_s* choose_engine_entry(const volume_item_s& volume, bool deep);
