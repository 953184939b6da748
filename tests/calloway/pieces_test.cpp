// Files found in two pieces: put back together only where the format's checks prove the joint,
// read back byte for byte through the volume calls, and never written as one piece plus
// whatever follows it.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(formats, pieces_test, ::testing::Values("png", "jpg", "zip", "gz", "pdf_xref_stream"));
INSTANTIATE_TEST_SUITE_P(formats, first_piece_test, ::testing::Values("png", "jpg", "zip", "gz", "pdf_xref_stream", "pdf_plain_stream"));

}  // namespace
