// Files found in two pieces: put back together only where the format's checks prove the joint,
// read back byte for byte through the volume calls, and never written as one piece plus
// whatever follows it.
#include <gtest/gtest.h>
#include <zlib.h>

#include "calloway/calloway.h"
#include "platform/test_seam.h"
#include "tests/calloway/carve_harness.h"
#include "tests/calloway/samples.h"

namespace {

using carve_test::volume_image;

constexpr uint64_t KiB = 1024;
constexpr int64_t pieces_flag = int64_t{1} << 62;

class pieces_test : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { platform::test::remove_memory_disks(); }
};

samples::bytes read_back(const std::string& path, int64_t offset, uint64_t length) {
    samples::bytes out(length);
    carve_handle volume = carve_open(path.c_str());
    if (!volume) return {};
    if (carve_seek(volume, offset, 0) != 0) {
        carve_close(volume);
        return {};
    }
    size_t done = 0;
    while (done < length) {
        int n = carve_read(volume, out.data() + done, static_cast<int>(std::min<uint64_t>(8192, length - done)));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    carve_close(volume);
    out.resize(done);
    return out;
}

// The sample cut at a sector boundary near its middle, the second piece `gap` bytes behind
// the first's end.
volume_image split(const samples::bytes& file, uint64_t start, uint64_t joint, uint64_t gap) {
    volume_image image(2048 * KiB, 7);
    image.place(start, samples::bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(joint)));
    image.place(start + joint + gap, samples::bytes(file.begin() + static_cast<std::ptrdiff_t>(joint), file.end()));
    return image;
}

// A sector boundary three quarters into the file: in the image data or the archive's last
// entry of the samples, not in their headers.
uint64_t middle_joint(const samples::bytes& file) {
    return file.size() * 3 / 4 / 512 * 512;
}

TEST_P(pieces_test, two_pieces_come_back_whole_and_exact) {
    const samples::sample_s& sample = samples::named(GetParam());
    uint64_t joint = middle_joint(sample.data);
    ASSERT_GE(joint, 512u) << sample.data.size();
    for (uint64_t gap : {uint64_t{512}, 24 * KiB}) {
        std::string path = split(sample.data, 64 * KiB, joint, gap).as_memory_disk("split");
        auto files = carve_test::scan(path).files;
        ASSERT_FALSE(files.empty()) << "gap " << gap << " size " << sample.data.size();
        EXPECT_EQ(files[0], (carve_test::found_s{sample.type, pieces_flag | int64_t(64 * KiB), sample.data.size()}));
        EXPECT_EQ(read_back(path, files[0].offset, files[0].length), sample.data) << "gap " << gap;
        platform::test::remove_memory_disks();
    }
}

// Without its second piece the file is not reported at all: its first piece and what follows
// would look right to the user and be wrong. A PDF's first piece followed by another PDF's end
// is the same case.
class first_piece_test : public pieces_test {};

TEST_P(first_piece_test, a_first_piece_without_its_second_is_no_file) {
    const samples::sample_s& sample = samples::named(GetParam());
    ASSERT_GE(middle_joint(sample.data), 512u) << sample.data.size();
    samples::bytes first(sample.data.begin(), sample.data.begin() + static_cast<std::ptrdiff_t>(middle_joint(sample.data)));
    volume_image image(1024 * KiB, 9);
    image.place(64 * KiB, first);
    const samples::bytes& other = samples::named(GetParam()).data;  // a whole file of the type after it
    image.place(64 * KiB + first.size() + 700, other);
    for (const auto& file : carve_test::scan(image.as_memory_disk("cut")).files)
        EXPECT_NE(file.offset & ~pieces_flag, int64_t(64 * KiB)) << file;
}

// A PDF cut inside a stream nothing checks (not compressed): several joints would give a file
// whose objects all stand where its cross references say, and nothing tells which is right.
TEST_F(pieces_test, a_pdf_joint_nothing_proves_gives_no_file) {
    const samples::bytes& pdf = samples::named("pdf_plain_stream").data;
    std::string path = split(pdf, 64 * KiB, middle_joint(pdf), 24 * KiB).as_memory_disk("split");
    for (const auto& file : carve_test::scan(path).files)
        EXPECT_NE(file.offset & ~pieces_flag, int64_t(64 * KiB)) << file;
}

// A gzip member whose joint lies several input steps into its stream: the search resumes from
// the decoder the first decode kept before the joint (the step before the failing one, or the
// failing one's start), and the member comes back exact.
TEST_F(pieces_test, a_long_gz_member_comes_back_from_deep_inside_its_stream) {
    samples::bytes content(2 << 20);
    uint32_t seed = 11;
    for (auto& b : content) b = static_cast<uint8_t>('a' + ((seed = seed * 1103515245u + 12345u) >> 28));  // ~4 bits a byte
    const samples::bytes gz = samples::deflate_with(content, 6, 15 + 16);
    ASSERT_GT(gz.size(), 900 * KiB);
    for (uint64_t joint : {512 * KiB + 8 * KiB, 768 * KiB + 128 * KiB}) {
        for (uint64_t gap : {uint64_t{512}, 24 * KiB}) {
            volume_image image(4096 * KiB, 7);
            image.place(64 * KiB, samples::bytes(gz.begin(), gz.begin() + static_cast<std::ptrdiff_t>(joint)));
            image.place(64 * KiB + joint + gap, samples::bytes(gz.begin() + static_cast<std::ptrdiff_t>(joint), gz.end()));
            std::string path = image.as_memory_disk("long");
            auto files = carve_test::scan(path).files;
            ASSERT_FALSE(files.empty()) << "joint " << joint << " gap " << gap;
            EXPECT_EQ(files[0], (carve_test::found_s{"gz", pieces_flag | int64_t(64 * KiB), gz.size()})) << "joint " << joint << " gap " << gap;
            EXPECT_EQ(read_back(path, files[0].offset, files[0].length), gz) << "joint " << joint << " gap " << gap;
            platform::test::remove_memory_disks();
        }
    }
}

// A zip whose deflated entry the gap splits, far from and near to the entry's end: the first
// piece is decoded once and each joint's continuation tried from there.
TEST_F(pieces_test, a_zip_split_inside_a_deflated_entry_comes_back) {
    samples::bytes letters(300 * KiB);
    uint32_t seed = 17;
    for (auto& b : letters) b = static_cast<uint8_t>('a' + ((seed = seed * 1103515245u + 12345u) >> 28));
    samples::bytes zip = samples::zip_archive({{"first.txt", samples::bytes(3000, 'x')}, {"letters.txt", letters}});
    for (uint64_t joint : {(zip.size() - 60 * KiB) / 512 * 512, (zip.size() - 600) / 512 * 512}) {
        for (uint64_t gap : {uint64_t{512}, 24 * KiB}) {
            std::string path = split(zip, 64 * KiB, joint, gap).as_memory_disk("split");
            auto files = carve_test::scan(path).files;
            ASSERT_FALSE(files.empty()) << "joint " << joint << " gap " << gap;
            EXPECT_EQ(files[0], (carve_test::found_s{"zip", pieces_flag | int64_t(64 * KiB), zip.size()})) << "joint " << joint << " gap " << gap;
            EXPECT_EQ(read_back(path, files[0].offset, files[0].length), zip) << "joint " << joint << " gap " << gap;
            platform::test::remove_memory_disks();
        }
    }
}

// A crafted volume on which every continuation the search tries decodes on (empty stored
// blocks, five bytes each) until it meets blocks that cannot be read: each attempt costs what
// it read, so the search gives up after its budget instead of reading the volume again for
// thousands of gaps.
TEST_F(pieces_test, continuations_that_never_end_cost_what_they_read) {
    constexpr uint64_t start = 64 * KiB;
    constexpr uint64_t block = 60000;  // one stored block, cut by the joint
    constexpr uint64_t joint = 20 * KiB;
    samples::bytes data = samples::noise(block, 3);
    samples::byte_writer first;
    first.u8(0x1F).u8(0x8B).u8(0x08).u8(0).le32(0).u8(0).u8(3);  // gzip header
    first.u8(0x00).le16(block).le16(~block & 0xFFFF).raw(data);   // non-final stored block
    first.data.resize(joint);
    volume_image image(16 * 1024 * KiB, 5);
    image.place(start, first.data);
    uint64_t next_header = start + 10 + 5 + block;  // where the decoder reads past the block
    image.place(next_header, samples::bytes(512, 0xFF));  // a reserved block type: the stream breaks here
    samples::byte_writer empty_blocks;
    while (next_header + 512 + empty_blocks.size() + 5 <= image.bytes().size()) empty_blocks.u8(0).le16(0).le16(0xFFFF);
    image.place(next_header + 512, empty_blocks.data);
    std::string path = image.as_memory_disk("endless");
    platform::test::add_bad_range(path, image.bytes().size() - 64 * KiB, 64 * KiB);
    for (const auto& file : carve_test::scan(path).files)
        EXPECT_NE(file.offset & ~pieces_flag, int64_t(start)) << file;
    platform::test::reset_disk_settings();
}

INSTANTIATE_TEST_SUITE_P(formats, pieces_test, ::testing::Values("png", "jpg", "zip", "gz", "pdf_xref_stream"));
INSTANTIATE_TEST_SUITE_P(formats, first_piece_test, ::testing::Values("png", "jpg", "zip", "gz", "pdf_xref_stream", "pdf_plain_stream"));

}  // namespace
