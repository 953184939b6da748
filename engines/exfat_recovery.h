#pragma once
// The scan engine for exFAT volumes: walks every folder, live and deleted, with the exFAT reader
// and records all folders and the deleted files under their full names. A record's key is the
// volume byte offset of its directory entry set, so that files sharing a first cluster (an
// empty file, clusters used again) each keep their row.
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disk/exfat_cluster_set.h"
#include "disk/exfat_reader.h"
#include "engines/polled_engine.h"

struct exfat_record_s {
    uint64_t key = 0;          // volume byte offset of the entry set; 0 only for the root record
    uint64_t parent_key = 0;   // key of the folder the set was found in
    uint32_t first_cluster = 0;
    uint64_t size = 0;         // data length
    uint64_t valid_size = 0;   // what was written; the rest of the file reads as zeros
    uint8_t stream_flags = 0;  // 0x02: the clusters follow each other without a FAT chain
    int64_t write_time = 0;
    int64_t create_time = 0;
    uint8_t attributes = 0;    // 0x10 folder, 0x40 deleted
    uint8_t in_deleted_folder = 0;
    std::u16string name;
    uint8_t holds_files = 0;
    std::vector<exfat_record_s*> children;  // in ascending key order; not owned
};

class exfat_recovery_c : public polled_engine_c {
    Q_OBJECT
public:
    using record_table = std::unordered_map<uint64_t, std::unique_ptr<exfat_record_s>>;
    static constexpr uint8_t attribute_folder = 0x10;
    static constexpr uint8_t attribute_deleted = 0x40;

    explicit exfat_recovery_c(QObject* parent = nullptr);

    void set_volume(const volume_item_s& volume) override;
    void reset() override;
    int extract(uint64_t id, const QString& target_path) override;
    int full_path(uint64_t id, QString& out) override;
    QString scan_failure() const override { return failure_; }

    const record_table& records() const { return records_; }

    // An exFAT time stamp as seconds since 1970: UTC through its offset when the offset is
    // valid, else local time without daylight saving as on FAT; 0 when it is no date.
    static int64_t time_to_seconds(uint32_t stamp, uint8_t ten_ms, uint8_t utc_offset);

protected:
    void run() override;

private:
    struct folder_s;
    void walk();
    void walk_folder(const folder_s& folder, std::vector<folder_s>& pending);
    exfat_extent_s take_new_clusters(const exfat_extent_s& listed);
    void keep(const folder_s& folder, const exfat_entry_set_s& set, uint64_t key, std::vector<folder_s>& pending);
    void link_children();
    void mark_folders_holding_files();

    record_table records_;
    volume_item_s volume_;
    exfat_volume_s reader_;
    bool mounted_ = false;
    QString failure_;
    std::unordered_set<uint32_t> walked_;  // first clusters of folders already walked
    // The walk's budget: every cluster taken as folder data, read or not, so that no cluster is
    // read as a folder twice and the whole walk reads at most the cluster heap.
    exfat_cluster_set_c folder_clusters_;
    uint64_t folders_on_taken_clusters_ = 0;  // folders that met clusters another folder had taken
    std::mutex extract_lock_;              // the preview and the recovery worker may extract at once
};
