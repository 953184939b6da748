// Output files: created new or numbered, never written through what is already there; replaced
// only through a rename; removed only when this process made them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/output_file.h"
#include "tests/support/test_support.h"

namespace {

using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

// Turns text into the byte vector that write_file and read_file work with.
std::vector<uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// What already stands at the name a new file would take.
enum class occupant { file, hard_link, fifo, symbolic_link, dangling_link };

// Puts an occupant at the name. The hard link and the symbolic link both reach the outside file,
// so writing through either would change it. The dangling link points at a name that does not
// exist.
void place(occupant kind, const std::string& at, const std::string& outside) {
    switch (kind) {
    case occupant::file: ASSERT_TRUE(write_file(at, bytes("mine"))); break;
    case occupant::hard_link: ASSERT_EQ(::link(outside.c_str(), at.c_str()), 0); break;
    case occupant::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
    case occupant::symbolic_link: ASSERT_EQ(::symlink(outside.c_str(), at.c_str()), 0); break;
    case occupant::dangling_link: ASSERT_EQ(::symlink((outside + ".none").c_str(), at.c_str()), 0); break;
    }
}

TEST(output_file, a_taken_name_is_never_written_and_the_next_free_number_is_used) {
    for (occupant kind : {occupant::file, occupant::hard_link, occupant::fifo, occupant::symbolic_link,
                          occupant::dangling_link}) {
        SCOPED_TRACE(static_cast<int>(kind));
        scratch_dir outside_dir, target;
        const std::string outside = outside_dir.file("outside.txt");
        ASSERT_TRUE(write_file(outside, bytes("outside")));
        place(kind, target.file("a.txt"), outside);
        // The first numbered name is taken too, so the free name must be the third.
        ASSERT_TRUE(write_file(target.file("a (2).txt"), bytes("second")));

        platform::output_file_c direct;
        // Plain create refuses every occupant, the dangling link included, with EEXIST instead of
        // opening or following it.
        EXPECT_FALSE(direct.create(target.file("a.txt")));
        EXPECT_EQ(direct.error(), EEXIST);

        platform::output_file_c out;
        ASSERT_TRUE(platform::create_free(target.file("a.txt"), out));
        EXPECT_EQ(out.path(), target.file("a (3).txt"));
        ASSERT_TRUE(out.write("new", 3));
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(read_file(target.file("a (3).txt")), bytes("new"));
        // The outside file is unchanged, which shows that neither link was written through.
        EXPECT_EQ(read_file(outside), bytes("outside"));
        EXPECT_EQ(read_file(target.file("a (2).txt")), bytes("second"));
        // The occupant was not made by this process, so it is not removed and still exists.
        EXPECT_FALSE(platform::remove_if_created(target.file("a.txt")));
        EXPECT_TRUE(platform::path_exists(target.file("a.txt")));
    }
}

TEST(output_file, names_handed_out_in_the_run_are_skipped) {
    scratch_dir target;
    platform::output_file_c out;
    // The predicate reports names already handed out in this run. x itself does not exist on disk,
    // yet it is passed over for x (2).
    ASSERT_TRUE(platform::create_free(target.file("x"), out,
                                      [&](const std::string& p) { return p == target.file("x"); }));
    EXPECT_EQ(out.path(), target.file("x (2)"));
}

TEST(output_file, numbered_names_keep_the_extension_and_fit_255_bytes) {
    const std::string long_stem(300, 'n');
    struct case_s {
        std::string path;
        unsigned n;
        std::string expected;
    } cases[] = {
        {"/t/a.txt", 1, "/t/a.txt"},
        {"/t/a.txt", 2, "/t/a (2).txt"},
        {"/t/.hidden", 3, "/t/.hidden (3)"},
        {"/t/archive.tar.gz", 2, "/t/archive.tar (2).gz"},
        {"/t/" + long_stem + ".jpg", 12, "/t/" + std::string(255 - 9, 'n') + " (12).jpg"},
    };
    // Number 1 leaves the path as it is. Only the last extension is kept after the number, and a
    // name starting with a dot counts as having none. In the long case the 300-byte stem is cut so
    // that 246 bytes of it plus the 9 bytes of " (12).jpg" make exactly 255.
    for (const auto& c : cases) EXPECT_EQ(platform::numbered_path(c.path, c.n), c.expected) << c.path;
    // A multi-byte character is dropped whole, never cut.
    std::string name = platform::numbered_path("/t/" + std::string(250, 'a') + "\xC3\xA9\xC3\xA9", 2);
    EXPECT_EQ(name, "/t/" + std::string(250, 'a') + " (2)");
}

TEST(output_file, writes_leave_holes_and_report_the_reason_of_a_failure) {
    scratch_dir target;
    platform::output_file_c out;
    ASSERT_TRUE(out.create(target.file("sparse")));
    // Only the bytes at 1 MiB are written, and the size is then set past them to 2 MiB + 5. The
    // file reports that size while fewer than 1 MiB of 512-byte blocks are allocated.
    ASSERT_TRUE(out.write_at(1 << 20, "end", 3));
    ASSERT_TRUE(out.set_size((2 << 20) + 5));
    ASSERT_TRUE(out.commit());
    struct stat info {};
    ASSERT_EQ(::stat(target.file("sparse").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, (2 << 20) + 5);
    EXPECT_LT(info.st_blocks * 512, 1 << 20);

    // A file-size limit stands for a full disk: the short write is followed by the refusal,
    // whose reason is kept and named in words.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. It is ignored so
    // that the write returns the error instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 4096;
    // With 4096 bytes allowed, the 6000-byte write stores part of the block and then fails with
    // EFBIG.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    platform::output_file_c limited;
    ASSERT_TRUE(limited.create(target.file("limited")));
    std::vector<char> block(6000, 'x');
    // The output error is cleared first so that the EFBIG checked below comes from this write.
    platform::clear_output_error();
    bool wrote = limited.write(block.data(), block.size());
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    // The limit and the handler were restored before any expectation, so a failure here does not
    // carry over to later tests.
    EXPECT_FALSE(wrote);
    // Once a write has failed, commit refuses too.
    EXPECT_FALSE(limited.commit());
    EXPECT_EQ(platform::last_output_error(), EFBIG);
    EXPECT_EQ(platform::output_reason(limited.error()), "File too large");

    ::chmod(target.path().c_str(), 0555);
    std::string reason;
    // The folder is read-only only for this one call and gets its mode back at once. Root ignores
    // the mode, so the refusal is only expected for other users.
    bool writable = platform::folder_writable(target.path(), reason);
    ::chmod(target.path().c_str(), 0755);
    if (::geteuid() != 0) {
        EXPECT_FALSE(writable);
        EXPECT_EQ(reason, "Permission denied");
        EXPECT_EQ(platform::last_output_error(), EACCES);
    }
    // With the folder writable again, the check passes. The listing below shows that checking
    // leaves nothing behind: only the two files made above.
    EXPECT_TRUE(platform::folder_writable(target.path(), reason));
    std::string listing;
    test_support::run_command("ls -A '" + target.path() + "'", &listing);
    EXPECT_EQ(listing, "limited\nsparse\n");  // no probe file left behind
}

TEST(output_file, a_replacement_appears_whole_or_not_at_all) {
    scratch_dir target;
    const std::string path = target.file("scan.sav");
    ASSERT_TRUE(write_file(path, bytes("old")));
    {
        platform::output_file_c abandoned;
        ASSERT_TRUE(abandoned.create_replacing(path));
        ASSERT_TRUE(abandoned.write("half", 4));
        // Discarding leaves the old content in place.
        abandoned.discard();
    }
    EXPECT_EQ(read_file(path), bytes("old"));
    platform::output_file_c out;
    ASSERT_TRUE(out.create_replacing(path));
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(read_file(path), bytes("new"));
    // After the commit only the final name remains, with no side file left by either attempt.
    std::string listing;
    test_support::run_command("ls -A '" + target.path() + "'", &listing);
    EXPECT_EQ(listing, "scan.sav\n");
}

TEST(output_file, only_the_file_this_run_created_is_removed) {
    scratch_dir target;
    const std::string path = target.file("a");
    platform::output_file_c out;
    ASSERT_TRUE(out.create(path));
    ASSERT_TRUE(out.commit());
    // Moved away and someone else's file took the name: left alone.
    ASSERT_EQ(::rename(path.c_str(), target.file("moved").c_str()), 0);
    ASSERT_TRUE(write_file(path, bytes("theirs")));
    // The name is the same but the file is not the one this run made, so it stays.
    EXPECT_FALSE(platform::remove_if_created(path));
    EXPECT_EQ(read_file(path), bytes("theirs"));

    platform::output_file_c ours;
    ASSERT_TRUE(ours.create(target.file("b")));
    ASSERT_TRUE(ours.commit());
    // A file this run made, still standing at its name, is removed.
    EXPECT_TRUE(platform::remove_if_created(target.file("b")));
    EXPECT_FALSE(platform::path_exists(target.file("b")));
}

TEST(output_file, folders_and_disks_are_told_apart) {
    scratch_dir target;
    ASSERT_TRUE(write_file(target.file("disk.img"), bytes("disk")));
    ASSERT_EQ(::mkdir(target.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(target.file("disk.img").c_str(), target.file("sub/alias").c_str()), 0);
    // same_file sees through the symbolic link to the one file.
    EXPECT_TRUE(platform::same_file(target.file("disk.img"), target.file("sub/alias")));
    EXPECT_TRUE(platform::folder_holds(target.path(), target.file("disk.img")));
    // A trailing slash on the folder makes no difference.
    EXPECT_TRUE(platform::folder_holds(target.path() + "/", target.file("disk.img")));
    // disk.img lies beside sub, not in it, so sub does not hold it.
    EXPECT_FALSE(platform::folder_holds(target.file("sub"), target.file("disk.img")));
    // As text, su is a prefix of sub, yet it is not a folder above sub/alias, so it holds nothing
    // here.
    EXPECT_FALSE(platform::folder_holds(target.file("su"), target.file("sub/alias")));
}

}  // namespace
