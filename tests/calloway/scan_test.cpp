// The search itself: many files in one volume and across block boundaries, what happens
// after a file, unreadable blocks, pause and stop, and volumes addressed by their GUID path.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "calloway/config.h"
#include "calloway/format.h"
#include "calloway/scan.h"
#include "platform/device.h"
#include "platform/test_seam.h"
#include "platform/trace.h"
#include "platform/volumes.h"
#include "tests/calloway/carve_harness.h"
#include "tests/calloway/samples.h"
#include "tests/support/test_support.h"

namespace {

using carve_test::found_s;
using carve_test::volume_image;
using namespace std::chrono_literals;

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
constexpr uint64_t block = 8 * MiB;  // the scan's read block

class scan_test : public ::testing::Test {
protected:
    void TearDown() override {
        platform::test::remove_memory_disks();
        platform::test::reset_disk_settings();
        platform::test::set_disk_list(std::nullopt);
        platform::trace_to_stdout();
        calloway::test::set_scan_threads(0);
    }

    // Places a sample and remembers what the scan must report for it.
    void plant(volume_image& image, uint64_t offset, const std::string& name) {
        const samples::sample_s& sample = samples::named(name);
        image.place(offset, sample.data);
        expected_.push_back({sample.type, static_cast<int64_t>(offset), sample.data.size()});
    }

    std::vector<found_s> expected_;
};

// Runs a scan on its own thread, so that a test can pause and stop it.
class background_scan {
public:
    explicit background_scan(std::string path) : path_(std::move(path)) {}
    ~background_scan() {
        session.params.stop = 1;
        if (thread_.joinable()) thread_.join();
    }
    void start() {
        thread_ = std::thread([this] {
            session.run(path_);
            done_ = true;
        });
    }
    bool wait_done(std::chrono::seconds timeout = 10s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        if (done_) thread_.join();
        return done_;
    }
    bool done() const { return done_; }

    carve_test::recorded_scan_s session;

private:
    std::string path_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

TEST_F(scan_test, finds_every_sample_in_one_volume_also_across_block_boundaries) {
    const auto& gif = samples::named("gif").data;
    uint64_t last_sector = 2 * block + 4 * 512;
    volume_image image(last_sector + gif.size(), 5);  // the gif ends with the volume
    uint64_t offset = 64 * 1024;
    int index = 0;
    for (const samples::sample_s& sample : samples::all()) {
        if (sample.name == "mp3_untagged" || sample.name == "gif") continue;
        plant(image, offset, sample.name);
        offset = carve_test::round_up_to_sector(offset + sample.data.size() + (index++ * 1237) % 8192);
    }
    ASSERT_LT(offset, block - 64 * 1024);
    // The first read holds a block and the look-ahead after it: a header in its last sector is
    // tested once the next read brought the bytes after it (this one's test needs 1 KiB).
    plant(image, block + 64 * 1024 - 512, "mp3_untagged");
    plant(image, last_sector, "gif");

    carve_test::recorded_scan_s session;
    session.run(image.as_memory_disk("many"));
    EXPECT_EQ(session.outcome.files, expected_);
    EXPECT_EQ(session.outcome.report.files_found, expected_.size());
    EXPECT_EQ(session.outcome.report.bytes_scanned, image.bytes().size());
    EXPECT_EQ(session.params.progress.load(), 1.0);
    const auto& progress = session.outcome.progress_at_find;
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0.0);
    EXPECT_LT(progress.back(), 1.0);
}

// A WAV file of `size` bytes whose sound data holds a PNG at a sector boundary.
samples::bytes wave_holding_a_png(size_t size, uint64_t png_at) {
    samples::byte_writer out;
    out.text("RIFF").le32(size - 8).text("WAVE").text("fmt ").le32(16);
    out.le16(1).le16(2).le32(44100).le32(176400).le16(4).le16(16);
    out.text("data").le32(size - out.size() - 8);
    samples::bytes sound = samples::noise(size - out.size(), 44);
    const auto& png = samples::named("png").data;
    std::copy(png.begin(), png.end(), sound.begin() + static_cast<std::ptrdiff_t>(png_at - out.size()));
    out.raw(sound);
    return out.data;
}

// A WAV's length is nothing a gap between two pieces would break: the files stored inside its
// span, here one beyond the scan's first block, are still found.
TEST_F(scan_test, a_file_larger_than_a_block_whose_length_no_check_confirms_hides_nothing) {
    volume_image image(24 * MiB, 12);
    samples::bytes wave = wave_holding_a_png(10 * MiB + 3000, 9 * MiB);
    image.place(3 * MiB, wave);
    expected_.push_back({"wav", static_cast<int64_t>(3 * MiB), wave.size()});
    expected_.push_back({"png", static_cast<int64_t>(12 * MiB), samples::named("png").data.size()});
    plant(image, carve_test::round_up_to_sector(13 * MiB + 3000), "gif");  // the sector after the wav
    EXPECT_EQ(carve_test::scan(image.as_memory_disk("large")).files, expected_);
}

// A progressive JPEG frame whose coefficient masks would take some 512 MiB (four components of
// 32760 x 32760) is not decoded but walked to its end marker: it is still a file, but one whose
// length nothing confirmed, so the PDF stored inside its span (it has no 0xFF, which would end
// the coded data there) is found too.
samples::bytes huge_progressive_jpeg_around(const samples::bytes& inner, size_t inner_at) {
    samples::byte_writer out;
    out.u8(0xFF).u8(0xD8);
    out.u8(0xFF).u8(0xC4).be16(2 + 17 + 1).u8(0x00).u8(1).fill(15).u8(0);  // DC table: one code
    out.u8(0xFF).u8(0xC2).be16(8 + 4 * 3).u8(8).be16(32760).be16(32760).u8(4);
    for (uint8_t id = 1; id <= 4; ++id) out.u8(id).u8(0x11).u8(0);
    out.u8(0xFF).u8(0xDA).be16(6 + 4 * 2).u8(4);
    for (uint8_t id = 1; id <= 4; ++id) out.u8(id).u8(0x00);
    out.u8(0).u8(0).u8(0);  // first DC scan
    out.pad_to(inner_at).raw(inner).fill(3000);
    out.u8(0xFF).u8(0xD9);
    return out.data;
}

TEST_F(scan_test, a_progressive_jpeg_too_large_to_decode_is_walked_and_hides_nothing) {
    volume_image image(4 * MiB, 13);
    const samples::bytes& pdf = samples::named("pdf").data;
    samples::bytes jpeg = huge_progressive_jpeg_around(pdf, 2048);
    image.place(MiB, jpeg);
    expected_.push_back({"jpg", static_cast<int64_t>(MiB), jpeg.size()});
    expected_.push_back({"pdf", static_cast<int64_t>(MiB + 2048), pdf.size()});
    EXPECT_EQ(carve_test::scan(image.as_memory_disk("huge")).files, expected_);
}

// Two bzip2 files back to back, the first a whole number of sectors long: the second's stream
// follows the first's at once, but begins where a file may begin, so it is a file of its own.
// A stream that follows off the boundaries still belongs to the file (parallel compressors).
TEST_F(scan_test, two_bzip2_files_back_to_back_are_two_files) {
    samples::bytes first;
    for (size_t size = 3000; first.size() % 512 != 0 || first.empty(); ++size) first = samples::bzip2_file(samples::noise(size, 3));
    const samples::bytes& second = samples::named("bz2").data;
    volume_image image(2 * MiB, 13);
    image.place(64 * KiB, first);
    image.place(64 * KiB + first.size(), second);
    expected_ = {{"bz2", int64_t(64 * KiB), first.size()}, {"bz2", int64_t(64 * KiB + first.size()), second.size()}};
    EXPECT_EQ(carve_test::scan(image.as_memory_disk("bz2")).files, expected_);

    samples::bytes joined = samples::bzip2_file(samples::noise(3001, 4));
    ASSERT_NE(joined.size() % 512, 0u);
    joined.insert(joined.end(), second.begin(), second.end());
    volume_image parallel(2 * MiB, 14);
    parallel.place(64 * KiB, joined);
    expected_ = {{"bz2", int64_t(64 * KiB), joined.size()}};
    EXPECT_EQ(carve_test::scan(parallel.as_memory_disk("parallel")).files, expected_);
}

// A zip whose stored entry is a JPEG starting at a sector boundary.
samples::bytes zip_holding_a_jpeg(uint64_t& jpeg_offset_in_zip) {
    const std::string name = "photo.jpg";
    size_t extra = 512 - (30 + name.size());  // puts the entry's data at byte 512
    jpeg_offset_in_zip = 512;
    return samples::zip_archive({{name, samples::named("jpg").data, false, false, extra}});
}

TEST_F(scan_test, goes_on_after_a_file_and_looks_inside_it_only_when_its_type_is_off) {
    uint64_t inner = 0;
    samples::bytes zip = zip_holding_a_jpeg(inner);
    volume_image image(1 * MiB, 6);
    image.place(128 * 1024, zip);
    std::string path = image.as_memory_disk("nested");

    EXPECT_EQ(carve_test::scan(path).files, (std::vector<found_s>{{"zip", 128 * 1024, zip.size()}}));

    test_support::scratch_dir dir;
    std::ofstream(dir.file("Tarnwell.conf")) << "zip = off\n";
    ASSERT_EQ(carve_init(dir.file("Tarnwell.conf").c_str()), 0);
    auto files = carve_test::scan(path).files;
    carve_init(dir.file("absent.conf").c_str());
    size_t jpeg_size = samples::named("jpg").data.size();
    EXPECT_EQ(files, (std::vector<found_s>{{"jpg", static_cast<int64_t>(128 * 1024 + inner), jpeg_size}}));
}

TEST_F(scan_test, skips_and_counts_an_unreadable_block_and_goes_on) {
    volume_image image(12 * MiB, 8);
    plant(image, 1 * MiB, "png");
    image.place(4 * MiB - 2048, samples::named("jpg").data);  // runs into the damage: not reported
    plant(image, 4 * MiB + 128 * 1024, "gif");                // same read piece, readable part
    plant(image, 9 * MiB, "pdf");
    std::string path = image.as_memory_disk("damaged");
    platform::test::add_bad_range(path, 4 * MiB + 100, 200);
    std::string trace;
    platform::set_trace_sink([&](const std::string& text) { trace += text; });

    auto outcome = carve_test::scan(path);
    EXPECT_EQ(outcome.files, expected_);
    EXPECT_EQ(outcome.report.unreadable_blocks, 1u);
    EXPECT_EQ(outcome.report.unreadable_bytes, 64u * 1024);
    EXPECT_EQ(outcome.report.bytes_scanned, 12 * MiB);
    EXPECT_NE(trace.find("unreadable block at byte 4194304"), std::string::npos) << trace;
}

TEST_F(scan_test, pause_holds_the_scan_and_stop_ends_it_while_paused) {
    volume_image image(24 * MiB, 9);
    plant(image, 20 * MiB, "png");
    background_scan scan(image.as_memory_disk("paused"));
    scan.session.params.pause = 1;
    scan.start();
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(scan.done());
    EXPECT_EQ(scan.session.params.progress.load(), 0.0);
    scan.session.params.stop = 3;
    ASSERT_TRUE(scan.wait_done());
    EXPECT_TRUE(scan.session.outcome.files.empty());
    EXPECT_LT(scan.session.outcome.report.bytes_scanned, 24 * MiB);
    EXPECT_LT(scan.session.params.progress.load(), 1.0);
}

TEST_F(scan_test, resumes_after_a_pause) {
    volume_image image(24 * MiB, 10);
    plant(image, 20 * MiB, "png");
    background_scan scan(image.as_memory_disk("resumed"));
    scan.session.params.pause = 1;
    scan.start();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(scan.done());
    scan.session.params.pause = 0;
    ASSERT_TRUE(scan.wait_done());
    EXPECT_EQ(scan.session.outcome.files, expected_);
    EXPECT_EQ(scan.session.params.progress.load(), 1.0);
}

TEST_F(scan_test, stop_set_while_running_ends_the_scan_early) {
    volume_image image(24 * MiB, 11);
    plant(image, 1 * MiB, "png");
    image.place(10 * MiB, samples::named("gif").data);
    image.place(20 * MiB, samples::named("pdf").data);
    carve_test::recorded_scan_s session;
    session.after_find = [](carve_test::recorded_scan_s& self) { self.params.stop = 3; };
    session.run(image.as_memory_disk("stopped"));
    EXPECT_EQ(session.outcome.status, 0);
    EXPECT_EQ(session.outcome.files, expected_);
    EXPECT_LT(session.outcome.report.bytes_scanned, 10 * MiB);
}

TEST_F(scan_test, a_missing_volume_is_refused) {
    carve_test::recorded_scan_s session;
    session.run("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\");
    EXPECT_EQ(session.outcome.status, -1);
    EXPECT_TRUE(session.outcome.files.empty());
    EXPECT_EQ(carve_open("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}"), nullptr);
    char buffer[16];
    EXPECT_EQ(carve_read(nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(carve_seek(nullptr, 0, 0), -1);
    EXPECT_EQ(carve_close(nullptr), -1);
}

// ---- Measuring on several threads: the same search as on one ----

struct threads_outcome_s {
    std::vector<found_s> files;
    carve_report_s report;
};

threads_outcome_s scan_with_threads(const std::string& path, int threads) {
    calloway::test::set_scan_threads(threads);
    carve_test::scan_outcome_s outcome = carve_test::scan(path);
    calloway::test::set_scan_threads(0);
    return {outcome.files, outcome.report};
}

void expect_same_on_one_and_four_threads(const std::string& path) {
    threads_outcome_s one = scan_with_threads(path, 1);
    threads_outcome_s four = scan_with_threads(path, 4);
    ASSERT_FALSE(one.files.empty());
    EXPECT_EQ(four.files, one.files);
    EXPECT_EQ(four.report.files_found, one.report.files_found);
    EXPECT_EQ(four.report.unreadable_blocks, one.report.unreadable_blocks);
    EXPECT_EQ(four.report.unreadable_bytes, one.report.unreadable_bytes);
    EXPECT_EQ(four.report.bytes_scanned, one.report.bytes_scanned);
}

// An MP4 whose media data (which its length walks over unread) holds a PNG at offset png_at,
// followed by `boxes` empty boxes, which take its measure a while.
samples::bytes movie_holding_a_png(size_t media_size, uint64_t png_at, size_t boxes) {
    samples::byte_writer out;
    out.be32(16).text("ftyp").text("isom").be32(0x200);
    out.be32(8).text("moov");
    out.be32(8 + media_size).text("mdat");
    samples::bytes media = samples::noise(media_size, 45);
    const auto& png = samples::named("png").data;
    std::copy(png.begin(), png.end(), media.begin() + static_cast<std::ptrdiff_t>(png_at - out.size()));
    out.raw(media);
    for (size_t i = 0; i < boxes; ++i) out.be32(8).text("udta");
    return out.data;
}

TEST_F(scan_test, measuring_on_several_threads_finds_what_one_thread_finds) {
    {
        SCOPED_TRACE("files back to back across the read blocks");
        volume_image image(24 * MiB, 21);
        uint64_t offset = 64 * KiB;
        for (int round = 0; offset < 20 * MiB; ++round)
            for (const samples::sample_s& sample : samples::all())
                offset = carve_test::round_up_to_sector(image.place(offset, sample.data) + sample.data.size());
        expect_same_on_one_and_four_threads(image.as_memory_disk("back_to_back"));
    }
    {
        SCOPED_TRACE("headers inside files, a length no check confirms");
        uint64_t inner = 0;
        volume_image image(24 * MiB, 22);
        image.place(128 * KiB, zip_holding_a_jpeg(inner));
        samples::bytes wave = wave_holding_a_png(10 * MiB + 3000, 9 * MiB);
        image.place(3 * MiB, wave);
        image.place(carve_test::round_up_to_sector(3 * MiB + wave.size()), samples::named("gif").data);
        expect_same_on_one_and_four_threads(image.as_memory_disk("nested"));
    }
    {
        SCOPED_TRACE("a file in two pieces with another in the gap");
        volume_image image(4 * MiB, 23);
        const auto& png = samples::named("png").data;
        uint64_t joint = png.size() * 3 / 4 / 512 * 512;
        image.place(64 * KiB, samples::bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(joint)));
        image.place(64 * KiB + joint, samples::named("gif").data);
        image.place(64 * KiB + joint + 64 * KiB, samples::bytes(png.begin() + static_cast<std::ptrdiff_t>(joint), png.end()));
        image.place(1 * MiB, samples::named("jpg").data);
        expect_same_on_one_and_four_threads(image.as_memory_disk("pieces"));
    }
    {
        SCOPED_TRACE("unreadable blocks, one across two read blocks");
        volume_image image(20 * MiB, 24);
        image.place(4 * MiB - 2048, samples::named("jpg").data);
        image.place(4 * MiB + 128 * KiB, samples::named("gif").data);
        image.place(block - 4 * KiB, samples::named("png").data);
        image.place(9 * MiB, samples::named("pdf").data);
        std::string path = image.as_memory_disk("damaged");
        platform::test::add_bad_range(path, 4 * MiB + 100, 200);
        platform::test::add_bad_range(path, block - 1000, 2000);
        expect_same_on_one_and_four_threads(path);
    }
}

// A file whose length makes the search jump more than a block ahead: the search reads a block
// where the file ends, so the units an unreadable range spoils line up with that block, not with
// the blocks before. The header tests ran on past the file's end while it was measured (its
// many boxes take a while): they are done again from there, the measures of files near damage
// too, and the blocks they read are not counted.
TEST_F(scan_test, measuring_on_several_threads_follows_a_jump_over_a_large_file) {
    volume_image image(32 * MiB, 25);
    const uint64_t start = 7 * MiB + 512 * KiB;
    samples::bytes movie = movie_holding_a_png(913120, 64 * KiB, 1000000);
    image.place(start, movie);
    uint64_t after = carve_test::round_up_to_sector(start + movie.size());
    ASSERT_EQ(after, 16 * MiB + 512);  // more than a block past the movie's window, less than two
    // Units of 64 KiB from `after` on hold the damage below, and so do units from 16 MiB on:
    // a gif in the first unit of the latter only is not found; a small movie whose last box
    // header lies in the latter only is found whole.
    image.place(16 * MiB + 128 * KiB, samples::named("gif").data);
    const auto& small_movie = samples::named("mp4").data;
    ASSERT_EQ(small_movie.size(), 5528u);  // its last box, 72 bytes, in [16 MiB + 64 KiB, after + 64 KiB)
    image.place(16 * MiB + 60416, small_movie);
    image.place(26 * MiB, samples::named("png").data);  // measured before the jump is known, not again
    std::string path = image.as_memory_disk("jump");
    platform::test::add_bad_range(path, 8 * MiB + 100 * KiB, 200);  // in the movie's media, never read
    platform::test::add_bad_range(path, after + 100 * KiB, 200);

    expect_same_on_one_and_four_threads(path);
    threads_outcome_s four = scan_with_threads(path, 4);
    EXPECT_EQ(four.files, (std::vector<found_s>{{"mp4", int64_t(start), movie.size()},
                                               {"mp4", int64_t(16 * MiB + 60416), small_movie.size()},
                                               {"png", int64_t(26 * MiB), samples::named("png").data.size()}}));
    EXPECT_EQ(four.report.unreadable_blocks, 1u);
}

size_t threads_of_this_process() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Many files and slow reads: the scan runs long enough to be paused and stopped halfway.
std::string slow_volume_of_many_files(std::vector<found_s>& expected) {
    volume_image image(24 * MiB, 26);
    for (uint64_t offset = 64 * KiB; offset < 22 * MiB; offset += 512 * KiB) {
        const samples::sample_s& sample = samples::named(offset / (512 * KiB) % 2 ? "png" : "gif");
        image.place(offset, sample.data);
        expected.push_back({sample.type, static_cast<int64_t>(offset), sample.data.size()});
    }
    std::string path = image.as_memory_disk("slow");
    platform::test::set_read_delay(path, 20000);
    return path;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    return condition();
}

std::atomic<int> files_reported{0};

TEST_F(scan_test, several_threads_hold_on_pause_and_end_on_stop) {
    calloway::test::set_scan_threads(4);
    size_t threads_before = threads_of_this_process();
    {
        background_scan scan(slow_volume_of_many_files(expected_));
        files_reported = 0;
        scan.session.after_find = [](carve_test::recorded_scan_s&) { ++files_reported; };
        scan.start();
        ASSERT_TRUE(wait_for([&] { return scan.session.params.progress.load() > 0.0; }));
        scan.session.params.pause = 1;
        std::this_thread::sleep_for(200ms);  // a measure under way may still end and be reported
        double progress = scan.session.params.progress.load();
        int found = files_reported;
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(scan.session.params.progress.load(), progress);
        EXPECT_EQ(files_reported, found);
        EXPECT_LT(progress, 1.0);
        scan.session.params.pause = 0;
        ASSERT_TRUE(scan.wait_done());
        EXPECT_EQ(scan.session.outcome.files, expected_);
    }
    {
        std::vector<found_s> unused;
        background_scan scan(slow_volume_of_many_files(unused));
        scan.start();
        ASSERT_TRUE(wait_for([&] { return scan.session.params.progress.load() > 0.0; }));
        scan.session.params.stop = 3;
        ASSERT_TRUE(scan.wait_done());
        EXPECT_LT(scan.session.outcome.report.bytes_scanned, 24 * MiB);
    }
    EXPECT_EQ(threads_of_this_process(), threads_before);
}

// A format of the tests' own: "BOOM" at a sector's start, a measure that runs out of memory.
calloway::carve_result_s measure_out_of_memory(calloway::source_c&) {
    throw std::bad_alloc();
}
const calloway::format_descriptor_s boom_format[] = {
    {"boom", "", "B", 1 * MiB, [](const platform::byte_reader& head) { return head.size() >= 4 && std::memcmp(head.data(), "BOOM", 4) == 0; },
     measure_out_of_memory}};

struct direct_scan_s {
    calloway::carver_set_c carvers{boom_format, calloway::carve_config_s{}};
    carve_params params;
    carve_report_s report;
    bool run(const std::string& path) {
        auto device = platform::device_open(path, platform::access_read);
        return device && calloway::scan_volume(device, carvers, params, report);
    }
};

// A measure that throws on a measuring thread must not end the process: the scan throws it to
// its caller, as it does measuring on one thread.
TEST_F(scan_test, a_measure_out_of_memory_on_a_measuring_thread_reaches_the_caller) {
    auto data = std::make_shared<std::vector<uint8_t>>(2 * MiB);
    std::memcpy(data->data() + 3 * 512, "BOOM", 4);
    platform::test::add_memory_disk("boom", data);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        calloway::test::set_scan_threads(threads);
        direct_scan_s scan;
        EXPECT_THROW(scan.run("mem:boom"), std::bad_alloc);
    }
}

// The scan asks for the block being read ahead when it catches up with the reader (a slow disk):
// that block is kept, not read a second time.
TEST_F(scan_test, a_block_asked_for_while_it_is_read_ahead_is_read_once) {
    constexpr uint64_t size = 32 * MiB;
    platform::test::add_memory_disk("slow", std::make_shared<std::vector<uint8_t>>(size));
    platform::test::set_read_delay("mem:slow", 30000);  // each 2 MiB read is slower than testing its headers
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        calloway::test::set_scan_threads(threads);
        uint64_t before = platform::test::memory_disk_bytes_read("slow");
        direct_scan_s scan;
        ASSERT_TRUE(scan.run("mem:slow"));
        EXPECT_EQ(scan.report.bytes_scanned, size);
        EXPECT_LT(platform::test::memory_disk_bytes_read("slow") - before, size + size / 8);
    }
}

}  // namespace
