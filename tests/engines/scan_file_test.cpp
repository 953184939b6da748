// Scan files: what is written, what is refused on reading (leaving the table as it was), and
// which volume a file belongs to.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "engines/raw_recovery.h"
#include "platform/output_file.h"
#include "results/scan_file_volume.h"
#include "tests/support/test_support.h"

namespace {

// The volume path written into every scan file below; it has no trailing backslash.
const std::string volume_header = "\\\\?\\Volume{0a1b2c3d-0000-1111-2222-333344445555}";

// Builds a 32-byte entry: ordinal, offset as the bits of its signed value, and length, each 8
// bytes little-endian, then up to 8 type bytes with the rest left zero, so an 8-character type has
// no terminating zero.
std::vector<uint8_t> entry_bytes(uint64_t ordinal, int64_t offset, uint64_t length, const std::string& type) {
    std::vector<uint8_t> entry(32, 0);
    for (size_t i = 0; i < 8; ++i) {
        entry[i] = static_cast<uint8_t>(ordinal >> (8 * i));
        entry[8 + i] = static_cast<uint8_t>(static_cast<uint64_t>(offset) >> (8 * i));
        entry[16 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    for (size_t i = 0; i < type.size() && i < 8; ++i) entry[24 + i] = static_cast<uint8_t>(type[i]);
    return entry;
}

// A 256-byte zero-padded header holding the path, followed by the entries back to back.
std::vector<uint8_t> scan_file(const std::string& header, const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> file(256, 0);
    std::copy(header.begin(), header.end(), file.begin());
    for (const auto& entry : entries) file.insert(file.end(), entry.begin(), entry.end());
    return file;
}

}  // namespace

TEST(scan_file, reading_refuses_every_malformed_file_and_keeps_the_table) {
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.sav").toStdString();
    ASSERT_TRUE(test_support::write_file(
        good, scan_file(volume_header, {entry_bytes(0, 512, 10, "jpg"), entry_bytes(1, 4096, 20, "abcdefgh")})));
    raw_recovery_c engine;
    ASSERT_EQ(engine.read_scan_file(good), volume_header);
    ASSERT_EQ(engine.entries().size(), 2u);
    // The type is read as all 8 bytes when no zero ends it, both in the row name and in the type
    // list.
    EXPECT_EQ(raw_recovery_c::row_name(engine.entries()[1]), "00000001.abcdefgh");  // 8 characters, no zero
    EXPECT_EQ(engine.type_map().types()[1].first, "abcdefgh");

    // 256 bytes of 'x': a header with no zero to end its path.
    std::vector<uint8_t> no_zero(256, 'x');
    auto with_tail = [](std::vector<uint8_t> file, size_t extra) {
        file.resize(file.size() + extra, 0);
        return file;
    };
    // The refused files: no entries at all; 44 extra bytes, not a multiple of 32; a header path
    // with no end; an empty path; a second entry with ordinal 0 at position 1; an offset below
    // zero; INT64_MAX - 10 plus a length of 100 going past the 64-bit range; and a file shorter
    // than its 256-byte header.
    struct {
        const char* why;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"header only", scan_file(volume_header, {})},
        {"44 bytes after the header", with_tail(scan_file(volume_header, {}), 44)},
        {"no zero byte in the header", with_tail(no_zero, 32)},
        {"empty volume path", scan_file("", {entry_bytes(0, 0, 1, "png")})},
        {"ordinal not its position", scan_file(volume_header, {entry_bytes(0, 0, 1, "png"), entry_bytes(0, 512, 1, "png")})},
        {"negative offset", scan_file(volume_header, {entry_bytes(0, -512, 1, "png")})},
        {"offset plus length overflows", scan_file(volume_header, {entry_bytes(0, INT64_MAX - 10, 100, "png")})},
        {"shorter than its header", std::vector<uint8_t>(100, 0)},
    };
    // Every refused read returns an empty path and leaves the two entries from good.sav as they
    // were.
    for (const auto& c : refused) {
        const std::string path = dir.filePath("bad.sav").toStdString();
        ASSERT_TRUE(test_support::write_file(path, c.bytes));
        EXPECT_EQ(engine.read_scan_file(path), "") << c.why;
        EXPECT_EQ(engine.entries().size(), 2u) << c.why;
    }
    EXPECT_EQ(engine.read_scan_file(dir.filePath("missing.sav").toStdString()), "");
    // Neither a folder nor a FIFO is a scan file; a FIFO without a writer must not hold the reader.
    EXPECT_EQ(engine.read_scan_file(dir.path().toStdString()), "");
    // With no writer, opening a FIFO for reading would wait for one; the read must instead refuse
    // it and return at once.
    const std::string fifo = dir.filePath("fifo.sav").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(engine.read_scan_file(fifo), "");
    EXPECT_EQ(engine.entries().size(), 2u);

    const std::string one = dir.filePath("one.sav").toStdString();
    ASSERT_TRUE(test_support::write_file(one, scan_file(volume_header, {entry_bytes(0, 0, 7, "gif")})));  // 288 bytes
    // A valid file replaces the whole table: one entry now, where there were two.
    EXPECT_EQ(engine.read_scan_file(one), volume_header);
    EXPECT_EQ(engine.entries().size(), 1u);
}

TEST(scan_file, writing_round_trips_and_a_failed_save_keeps_the_earlier_file) {
    QTemporaryDir dir;
    const std::string source = dir.filePath("source.sav").toStdString();
    // Three entries make 256 + 96 = 352 bytes, which the size limit further down does not allow.
    auto original = scan_file(volume_header, {entry_bytes(0, 512, 10, "jpg"), entry_bytes(1, 1024, 20, "png"),
                                              entry_bytes(2, 2048, 30, "jpg")});
    ASSERT_TRUE(test_support::write_file(source, original));
    raw_recovery_c engine;
    ASSERT_EQ(engine.read_scan_file(source), volume_header);

    const std::string saved = dir.filePath("saved.sav").toStdString();
    // A saved table is written back byte for byte as it was read.
    ASSERT_EQ(engine.write_scan_file(saved), 0);
    EXPECT_EQ(test_support::read_file(saved), original);

    // An existing file is never written over unless replacing was asked for.
    const auto other = scan_file(volume_header, {entry_bytes(0, 512, 10, "jpg")});
    ASSERT_TRUE(test_support::write_file(saved, other));
    EXPECT_EQ(engine.write_scan_file(saved), -1);
    EXPECT_EQ(platform::last_output_error(), EEXIST);
    EXPECT_EQ(test_support::read_file(saved), other);

    // A replacement that cannot complete (here: a file-size limit) leaves the earlier file as
    // it was and no temporary file behind.
    struct rlimit old_limit {};
    // The file size limit drops to 300 bytes, below the 352 needed; SIGXFSZ is ignored, since its
    // default action ends the process, so the write fails with an error instead.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = engine.write_scan_file(saved, raw_recovery_c::save_replace);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(test_support::read_file(saved), other);
    // Hidden files are counted as well, so a leftover temporary file would show even with a name
    // starting with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // source and saved

    // Without the limit, replacing succeeds and the original content comes back.
    ASSERT_EQ(engine.write_scan_file(saved, raw_recovery_c::save_replace), 0);
    EXPECT_EQ(test_support::read_file(saved), original);

    raw_recovery_c empty;
    // An engine with no entries and no volume refuses to write and creates no file.
    EXPECT_EQ(empty.write_scan_file(dir.filePath("empty.sav").toStdString()), -1);
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.sav")));

    volume_item_s long_path;
    // A 300-character volume name cannot fit in the 256-byte header, so writing is refused.
    long_path.volume_name = QString(300, 'v');
    engine.set_volume(long_path);
    EXPECT_EQ(engine.write_scan_file(dir.filePath("long.sav").toStdString()), -1);
}

TEST(scan_file, a_stopped_scan_is_marked_where_older_readers_do_not_look) {
    QTemporaryDir dir;
    auto marked = scan_file(volume_header, {entry_bytes(0, 512, 10, "jpg")});
    // Copies "stopped" and its terminating zero, 8 bytes, right after the zero that ends the path,
    // into the header padding; a reader taking the path up to its first zero still sees the same
    // path.
    std::copy_n("stopped", 8, marked.begin() + static_cast<long>(volume_header.size()) + 1);
    const std::string source = dir.filePath("stopped.sav").toStdString();
    ASSERT_TRUE(test_support::write_file(source, marked));
    raw_recovery_c engine;
    ASSERT_EQ(engine.read_scan_file(source), volume_header);  // the header's path is unchanged
    EXPECT_TRUE(engine.scan_stopped());
    const std::string copy = dir.filePath("copy.sav").toStdString();
    ASSERT_EQ(engine.write_scan_file(copy), 0);
    // Writing the table back keeps the mark at the same place, so the copy equals the marked file.
    EXPECT_EQ(test_support::read_file(copy), marked);

    const std::string plain = dir.filePath("plain.sav").toStdString();
    ASSERT_TRUE(test_support::write_file(plain, scan_file(volume_header, {entry_bytes(0, 512, 10, "jpg")})));
    // Reading an unmarked file clears the stopped flag left by the earlier read.
    ASSERT_EQ(engine.read_scan_file(plain), volume_header);
    EXPECT_FALSE(engine.scan_stopped());
}

TEST(scan_file, a_file_belongs_to_the_volume_named_in_its_header) {
    // Volume 0 keeps an empty name, as a heading record does.
    QList<volume_item_s> volumes(3);
    volumes[1].volume_name = "\\\\?\\Volume{aaaa}\\";
    volumes[2].volume_name = "\\\\?\\Volume{bbbb}\\";
    // The header matches with or without the volume's trailing backslash.
    EXPECT_EQ(find_scan_file_volume("\\\\?\\Volume{bbbb}", volumes), 2);
    EXPECT_EQ(find_scan_file_volume("\\\\?\\Volume{bbbb}\\", volumes), 2);
    // A prefix of a volume name matches no volume.
    EXPECT_EQ(find_scan_file_volume("\\\\?\\Volume{", volumes), -1);
    EXPECT_EQ(find_scan_file_volume("\\\\?\\Volume{bb", volumes), -1);
    // An empty header matches nothing, not even the empty name of volume 0.
    EXPECT_EQ(find_scan_file_volume("", volumes), -1);
    volumes.append(volumes[2]);  // a cloned disk: the file could belong to either
    EXPECT_EQ(find_scan_file_volume("\\\\?\\Volume{bbbb}", volumes), scan_file_volume_ambiguous);
}
