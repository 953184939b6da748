// ZIP and the documents built on it: local entries one after the other, each entry's CRC-32
// checked where its method is stored or deflate (an entry written without its sizes is measured
// by inflating it), then the central directory, whose end record must agree with what was
// walked. An archive whose check fails is looked for in two pieces. The entries' names tell a docx from an odt or an apk.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calloway/formats/registry.h"
#include "calloway/inflate_stream.h"
#include "calloway/rejoin.h"

namespace calloway {

using namespace std::literals;

namespace {

constexpr uint32_t local_signature = 0x04034B50;
constexpr uint32_t central_signature = 0x02014B50;
constexpr uint32_t end_signature = 0x06054B50;
constexpr uint32_t zip64_end_signature = 0x06064B50;
constexpr uint32_t zip64_locator_signature = 0x07064B50;
constexpr uint32_t descriptor_signature = 0x08074B50;
constexpr uint32_t signature_block_signature = 0x05054B50;
constexpr uint64_t max_entries = 1u << 20;
constexpr uint64_t rejoin_budget = 32 * MiB;  // entry bytes checked per archive while looking for a joint

// Guesses the document type from the names and the "mimetype" entry.
class content_namer_c {
public:
    void entry(std::string_view name, std::string_view stored_text, bool first) {
        if (first && name == "mimetype") mimetype_ = stored_text;
        if (name == "[Content_Types].xml") content_types_ = true;
        if (name.starts_with("word/")) word_ = true;
        if (name.starts_with("xl/")) excel_ = true;
        if (name.starts_with("ppt/")) powerpoint_ = true;
        if (name == "AndroidManifest.xml" || name == "classes.dex") android_ = true;
        if (name == "META-INF/MANIFEST.MF") java_ = true;
    }

    std::string_view type() const {
        if (!mimetype_.empty()) {
            static constexpr std::pair<std::string_view, std::string_view> by_mimetype[] = {
                {"application/vnd.oasis.opendocument.text", "odt"},
                {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
                {"application/vnd.oasis.opendocument.presentation", "odp"},
                {"application/vnd.oasis.opendocument.graphics", "odg"},
                {"application/vnd.oasis.opendocument.text-template", "ott"},
                {"application/vnd.oasis.opendocument.spreadsheet-template", "ots"},
                {"application/vnd.oasis.opendocument.presentation-template", "otp"},
                {"application/vnd.oasis.opendocument.graphics-template", "otg"},
                {"application/epub+zip", "epub"},
            };
            for (auto [mime, type] : by_mimetype)
                if (mimetype_ == mime) return type;
        }
        if (content_types_ && word_) return "docx";
        if (content_types_ && excel_) return "xlsx";
        if (content_types_ && powerpoint_) return "pptx";
        if (android_) return "apk";
        if (java_) return "jar";
        return "zip";
    }

private:
    std::string mimetype_;
    bool content_types_ = false, word_ = false, excel_ = false, powerpoint_ = false, android_ = false, java_ = false;
};

struct local_entry_s {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t data_offset = 0;
    bool zip64 = false;
    bool sizes_follow() const { return flags & 0x0008; }
};

// Sizes of 0xFFFFFFFF are in the zip64 extra field, original size first.
void apply_zip64_extra(const platform::byte_reader& extra, uint32_t original32, local_entry_s& entry) {
    for (size_t at = 0; extra.has(at, 4);) {
        uint16_t id = extra.u16(at);
        uint16_t size = extra.u16(at + 2);
        if (id == 0x0001) {
            entry.zip64 = true;
            size_t field = at + 4;
            if (original32 == 0xFFFFFFFF) field += 8;
            if (entry.compressed == 0xFFFFFFFF && extra.has(field, 8)) entry.compressed = extra.u64(field);
            return;
        }
        at += 4 + size;
    }
}

// The end of the data descriptor after data_end, and its CRC; 0 when it does not agree with
// the data.
uint64_t skip_descriptor(source_c& file, uint64_t data_end, uint64_t compressed, bool zip64, uint32_t* crc = nullptr) {
    platform::byte_reader bytes = file.view(data_end, 24);
    size_t at = bytes.u32(0) == descriptor_signature ? 4 : 0;
    size_t size_width = zip64 ? 8 : 4;
    if (!bytes.has(at, 4 + 2 * size_width)) return 0;
    uint64_t recorded = zip64 ? bytes.u64(at + 4) : bytes.u32(at + 4);
    if (recorded != (zip64 ? compressed : (compressed & 0xFFFFFFFF))) return 0;
    if (crc) *crc = bytes.u32(at);
    return data_end + at + 4 + 2 * size_width;
}

// A stored entry without sizes: the descriptor whose size field matches its distance.
uint64_t find_stored_descriptor(source_c& file, uint64_t data, bool zip64, uint32_t* crc) {
    for (uint64_t from = data; from < file.limit();) {
        auto hit = file.find("PK\x07\x08"sv, from, file.limit());
        if (!hit) return 0;
        uint64_t end = skip_descriptor(file, *hit, *hit - data, zip64, crc);
        if (end) return end;
        from = *hit + 1;
    }
    return 0;
}

// The local header at offset; nothing when it does not hold up. The namer learns its name.
std::optional<local_entry_s> read_local_header(source_c& file, uint64_t offset, content_namer_c& namer, bool first) {
    platform::byte_reader header = file.view(offset, 30);
    if (!header.has(0, 30) || header.u32(0) != local_signature) return std::nullopt;
    local_entry_s entry;
    entry.flags = header.u16(6);
    entry.method = header.u16(8);
    entry.crc = header.u32(14);
    entry.compressed = header.u32(18);
    uint32_t original32 = header.u32(22);
    uint16_t name_length = header.u16(26);
    uint16_t extra_length = header.u16(28);
    entry.data_offset = offset + 30 + name_length + extra_length;
    platform::byte_reader names = file.view(offset + 30, name_length + extra_length);
    if (!names.has(0, name_length + extra_length)) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(names.data()), name_length);
    apply_zip64_extra(names.sub(name_length, extra_length), original32, entry);

    std::string stored_text;
    if (entry.method == 0 && entry.compressed > 0 && entry.compressed <= 128 && name == "mimetype") {
        platform::byte_reader text = file.view(entry.data_offset, entry.compressed);
        if (text.has(0, entry.compressed)) stored_text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    }
    namer.entry(name, stored_text, first);
    return entry;
}

// True when the entry's data decodes to its CRC-32. Methods this reader does not decode pass
// unchecked.
bool data_holds(source_c& file, const local_entry_s& entry, uint64_t compressed, uint32_t crc) {
    if (entry.method == 0) {
        auto sum = crc32_of(file, entry.data_offset, entry.data_offset + compressed);
        return sum && *sum == crc;
    }
    if (entry.method == 8) {
        // Data that does not end where its size says fails either way: read no further.
        inflate_extent_s extent = inflate_extent(file, entry.data_offset, true, entry.data_offset + compressed);
        return extent.complete && extent.consumed == compressed && extent.crc == crc;
    }
    return true;
}

// The offset after the entry's data (and its descriptor); 0 when it does not hold up.
uint64_t entry_end(source_c& file, const local_entry_s& entry) {
    if (!entry.sizes_follow()) {
        uint64_t end = entry.data_offset + entry.compressed;
        return end <= file.limit() && data_holds(file, entry, entry.compressed, entry.crc) ? end : 0;
    }
    uint32_t crc = 0;
    if (entry.method == 8) {  // sizes follow the data: inflate to find where it ends
        inflate_extent_s extent = inflate_extent(file, entry.data_offset, true);
        if (!extent.complete) return 0;
        uint64_t end = skip_descriptor(file, entry.data_offset + extent.consumed, extent.consumed, entry.zip64, &crc);
        return end && crc == extent.crc ? end : 0;
    }
    uint64_t end = entry.compressed > 0
                       ? skip_descriptor(file, entry.data_offset + entry.compressed, entry.compressed, entry.zip64, &crc)
                       : find_stored_descriptor(file, entry.data_offset, entry.zip64, &crc);
    if (end == 0) return 0;
    uint64_t descriptor = entry.compressed > 0 ? entry.data_offset + entry.compressed : 0;
    if (descriptor == 0) {  // the stored data runs up to the descriptor found
        platform::byte_reader mark = file.view(end - (entry.zip64 ? 24 : 16), 4);
        descriptor = end - (entry.zip64 ? 20 : 12) - (mark.u32(0) == descriptor_signature ? 4 : 0);
    }
    return data_holds(file, entry, descriptor - entry.data_offset, crc) ? end : 0;
}

// The APK signing block that may sit between the entries and the central directory.
uint64_t skip_signing_block(source_c& file, uint64_t offset) {
    platform::byte_reader size_field = file.view(offset, 8);
    if (!size_field.has(0, 8)) return offset;
    uint64_t size = size_field.u64(0);
    if (size < 24 || size > file.limit() - offset - 8) return offset;
    platform::byte_reader tail = file.view(offset + 8 + size - 24, 24);
    if (!tail.has(0, 24) || tail.u64(0) != size || !tail.matches(8, "APK Sig Block 42")) return offset;
    return offset + 8 + size;
}

struct central_directory_s {
    uint64_t start = 0;
    uint64_t entries = 0;
    uint64_t end = 0;
};

bool walk_central_directory(source_c& file, central_directory_s& directory) {
    uint64_t position = directory.start;
    for (;;) {
        platform::byte_reader header = file.view(position, 46);
        if (header.u32(0) != central_signature) break;
        if (!header.has(0, 46) || ++directory.entries > max_entries) return false;
        position += 46 + static_cast<uint64_t>(header.u16(28)) + header.u16(30) + header.u16(32);
    }
    platform::byte_reader signature = file.view(position, 6);
    if (signature.u32(0) == signature_block_signature && signature.has(0, 6)) position += 6 + signature.u16(4);
    directory.end = position;
    return directory.entries > 0;
}

// The end of the end-of-central-directory record (and its zip64 forerunners) at offset, when
// it describes the directory that was walked; 0 otherwise.
uint64_t end_of_archive(source_c& file, uint64_t offset, const central_directory_s& directory) {
    platform::byte_reader record = file.view(offset, 12);
    if (record.u32(0) == zip64_end_signature && record.has(0, 12)) {
        offset += 12 + record.u64(4);
        record = file.view(offset, 20);
        if (record.u32(0) != zip64_locator_signature || !record.has(0, 20)) return 0;
        offset += 20;
    }
    record = file.view(offset, 22);
    if (!record.has(0, 22) || record.u32(0) != end_signature) return 0;
    uint64_t entries = record.u16(10);
    uint64_t size = record.u32(12);
    uint64_t start = record.u32(16);
    if (entries != 0xFFFF && entries != (directory.entries & 0xFFFF)) return 0;
    if (size != 0xFFFFFFFF && size != ((directory.end - directory.start) & 0xFFFFFFFF)) return 0;
    if (start != 0xFFFFFFFF && start != (directory.start & 0xFFFFFFFF)) return 0;
    return offset + 22 + record.u16(20);
}

bool header_matches(const platform::byte_reader& head) {
    if (head.u32(0) != local_signature) return false;
    uint16_t version = head.u16(4);
    uint16_t method = head.u16(8);
    bool known_method = method == 0 || method == 8 || method == 9 || method == 12 || method == 14 || method == 93 ||
                        method == 95 || method == 98 || method == 99;
    return version < 100 && known_method && head.u16(26) > 0;
}

bool signature_at(source_c& file, uint64_t offset) {
    uint32_t signature = file.view(offset, 4).u32(0);
    return signature == local_signature || signature == central_signature;
}

struct archive_walk_s {
    uint64_t end = 0;                        // behind the end record: the archive holds up
    uint64_t broken = 0;                     // else the entry or directory that does not
    std::optional<local_entry_s> entry;      // the broken entry, when its header held
    uint64_t entries = 0;                    // entries that held before it
    bool rejoinable = false;                 // the break is one a second piece may mend
};

// Entries from position on, every CRC checked, then the central directory and its end record.
archive_walk_s walk_archive(source_c& file, uint64_t position, content_namer_c& namer, uint64_t entries) {
    while (file.view(position, 4).u32(0) == local_signature) {
        if (file.stopping() || entries >= max_entries) return {};
        auto entry = read_local_header(file, position, namer, entries == 0);
        if (!entry) return {0, position, std::nullopt, entries, true};
        uint64_t next = entry_end(file, *entry);
        if (next == 0) return {0, position, entry, entries, true};
        position = next;
        ++entries;
    }
    central_directory_s directory;
    directory.start = skip_signing_block(file, position);
    if (!walk_central_directory(file, directory)) return {0, position, std::nullopt, entries, position > 0};
    uint64_t end = end_of_archive(file, directory.end, directory);
    if (end == 0 || end > file.limit()) return {0, position, std::nullopt, entries, position > 0};
    return {end, 0, std::nullopt, entries, false};
}

// Takes what a failed walk from `from` checked off the budget: a crafted volume can put a
// signature behind every gap tried. False once the budget is spent.
bool charge(uint64_t& budget, uint64_t from, const archive_walk_s& rest) {
    uint64_t walked = rest.broken > from ? rest.broken - from : 0;
    budget -= std::min(budget, std::max<uint64_t>(walked, KiB));
    return budget > 0;
}

// Whether a sized deflate entry that a gap splits at each joint could hold, decided from its
// first piece alone, or the decoder standing at the joint, from which the second piece is
// tried. The first piece is decoded once for all joints and gaps.
struct joint_state_s {
    std::unique_ptr<inflater_c> decoder;  // null: verdict holds
    bool verdict = false;
};

// States at joints (nearest the entry's end first, as joint_candidates gives them), for the
// first `count` of them.
std::vector<joint_state_s> states_at_joints(source_c& file, const local_entry_s& entry, const std::vector<uint64_t>& joints, size_t count) {
    std::vector<joint_state_s> states(std::min(count, joints.size()));
    inflater_c decoder({.with_crc = true});
    uint64_t fed = entry.data_offset;
    uint64_t data_end = entry.data_offset + entry.compressed;
    for (size_t i = states.size(); i-- > 0;) {  // ascending joints
        uint64_t at = fed;
        inflate_status_e status = decoder.feed(file, fed, joints[i], at);
        if (status != inflate_status_e::more) {
            // The stream ended (or broke) in the first piece: the same for every later joint.
            bool holds = status == inflate_status_e::end && at == data_end && decoder.crc() == entry.crc;
            for (size_t j = i + 1; j-- > 0;) states[j].verdict = holds;
            break;
        }
        fed = joints[i];
        states[i].decoder = std::make_unique<inflater_c>(decoder);
    }
    return states;
}

// The entry's data holds when its first piece ends at the state's joint and the rest follows
// in pieces.
bool holds_from(source_c& pieces, const local_entry_s& entry, uint64_t joint, const joint_state_s& state) {
    if (!state.decoder) return state.verdict;
    inflater_c rest(*state.decoder);
    uint64_t data_end = entry.data_offset + entry.compressed;
    uint64_t at = joint;
    return rest.feed(pieces, joint, data_end, at) == inflate_status_e::end && at == data_end && rest.crc() == entry.crc;
}

// The archive put back together from two pieces, the first ending in the entry at broken
// (or just before it, or before the central directory there).
carve_result_s rejoin(source_c& file, const archive_walk_s& broken, const content_namer_c& namer) {
    uint64_t entries = broken.entries;
    const auto& entry = broken.entry;
    bool sized = entry && !entry->sizes_follow();
    uint64_t data_end = sized ? entry->data_offset + entry->compressed : 0;
    uint64_t budget = rejoin_budget;
    std::vector<uint64_t> joints;
    if (sized) joints = joint_candidates(file, entry->data_offset, data_end);
    std::vector<joint_state_s> states;  // for a deflated entry, made when first needed
    for (uint64_t gap : gap_candidates(file, broken.broken)) {
        if (file.stopping()) return {};
        source_c moved = file.with_gap(0, gap);
        if (sized && signature_at(moved, data_end)) {
            if (entry->method == 8 && states.empty()) {
                // No more joints than the budget lets be tried.
                size_t tried = entry->compressed ? static_cast<size_t>(std::min<uint64_t>(budget / entry->compressed + 1, joints.size())) : joints.size();
                states = states_at_joints(file, *entry, joints, tried);
            }
            for (size_t i = 0; i < joints.size(); ++i) {
                uint64_t joint = joints[i];
                if (budget < entry->compressed) return {};
                budget -= entry->compressed;  // as if decoded whole: the budget decides as before
                source_c pieces = file.with_gap(joint, gap);
                bool holds = entry->method == 8 && i < states.size() ? holds_from(pieces, *entry, joint, states[i])
                                                                     : data_holds(pieces, *entry, entry->compressed, entry->crc);
                if (!holds) continue;
                content_namer_c names = namer;
                archive_walk_s rest = walk_archive(pieces, data_end, names, entries + 1);
                if (rest.end) return {.length = rest.end, .type = names.type(), .gap_at = joint, .gap_length = gap};
                if (!charge(budget, data_end, rest)) return {};
            }
        }
        for (uint64_t joint : joint_candidates(file, broken.broken, broken.broken + 29)) {
            source_c pieces = file.with_gap(joint, gap);
            if (!signature_at(pieces, broken.broken)) continue;
            content_namer_c names = namer;
            archive_walk_s rest = walk_archive(pieces, broken.broken, names, entries);
            if (rest.end) return {.length = rest.end, .type = names.type(), .gap_at = joint, .gap_length = gap};
            if (!charge(budget, broken.broken, rest)) return {};
        }
    }
    return {};
}

carve_result_s measure(source_c& file) {
    content_namer_c namer;
    archive_walk_s walk = walk_archive(file, 0, namer, 0);
    if (walk.end) return {walk.end, namer.type()};
    if (!walk.rejoinable) return {};
    return rejoin(file, walk, namer);
}

}  // namespace

const format_descriptor_s zip_format = {
    .type = "zip",
    .other_types = "docx xlsx pptx odt ods odp odg ott ots otp otg epub jar apk",
    .first_bytes = "P"sv,
    .max_length = 16 * GiB,
    .header_matches = header_matches,
    .measure = measure,
};

}  // namespace calloway
