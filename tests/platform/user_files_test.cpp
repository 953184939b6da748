// Where data files and settings are found, and what a root-run program gives to the user it
// works for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/data_files.h"
#include "platform/output_file.h"
#include "platform/user_files.h"
#include "tests/support/test_support.h"

namespace {

using test_support::scratch_dir;
using test_support::write_file;

// Runs the test body inside folder and comes back.
class in_folder {
public:
    // Remembers the working folder, or / when getcwd fails (for example, on a path longer than the
    // buffer), and moves into folder. The destructor moves back, so each test's relative paths end
    // with its scope.
    explicit in_folder(const std::string& folder) {
        char buffer[4096];
        old_ = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~in_folder() { (void)::chdir(old_.c_str()); }

private:
    std::string old_;
};

// lstat reports the owner of a link itself, not of its target.
uid_t owner_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_uid;
}

TEST(data_files, current_folder_then_beside_the_program_then_the_installed_folder) {
    const std::string exe = platform::executable_folder();
    ASSERT_FALSE(exe.empty());
    // The installed folder is share/tarnwell under the parent of the program's folder: a program
    // in /opt/x/bin gives /opt/x/share/tarnwell. The process id in the file name keeps runs apart.
    const std::string installed = exe.substr(0, exe.find_last_of('/')) + "/share/tarnwell";
    ASSERT_TRUE(platform::make_folders(installed));
    const std::string name = "data-files-test-" + std::to_string(::getpid()) + ".ini";
    ASSERT_TRUE(write_file(installed + "/" + name, {'i'}));

    scratch_dir here;
    in_folder inside(here.path());
    struct case_s {
        bool in_current, in_installed;
        std::string expected;
    } cases[] = {
        {true, true, "./" + name},
        {false, true, installed + "/" + name},
        {false, false, ""},
    };
    // The cases run in order. Each starts by removing the copy in the current folder, and the
    // installed copy is removed only in the last. So the first case finds ./name ahead of the
    // installed copy, the second finds only the installed one, and the third finds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ::unlink(name.c_str());
        if (c.in_current) ASSERT_TRUE(write_file(name, {'c'}));
        if (!c.in_installed) ::unlink((installed + "/" + name).c_str());
        EXPECT_EQ(platform::find_data_file(name), c.expected);
    }
    // A name that reaches out of the folder with .. is found nowhere.
    EXPECT_EQ(platform::find_data_file("../" + name), "");
}

TEST(settings_location, the_current_folder_only_when_the_file_is_ours_to_write) {
    enum class state { absent, owned, other_user, symbolic_link, read_only };
    struct case_s {
        state here;
        bool stays_here;
    } cases[] = {{state::absent, true},         {state::owned, true},      {state::other_user, false},
                 {state::symbolic_link, false}, {state::read_only, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.here));
        // Root can write a read-only file, and only root can give a file to user 54321. So each of
        // those cases runs only where it can show something.
        if (c.here == state::read_only && ::geteuid() == 0) continue;  // root writes any file
        if (c.here == state::other_user && ::geteuid() != 0) continue;  // only root can give a file away
        scratch_dir here, config;
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        // The invoking user is reset after XDG_CONFIG_HOME changes, once per case.
        platform::reset_invoking_user_for_tests();
        in_folder inside(here.path());
        if (c.here == state::owned || c.here == state::other_user || c.here == state::read_only)
            ASSERT_TRUE(write_file("Tarnwell.ini", {'x'}));
        if (c.here == state::other_user) ASSERT_EQ(::chown("Tarnwell.ini", 54321, 54321), 0);
        if (c.here == state::read_only) ASSERT_EQ(::chmod("Tarnwell.ini", 0444), 0);
        if (c.here == state::symbolic_link) ASSERT_EQ(::symlink("/etc/hostname", "Tarnwell.ini"), 0);

        auto location = platform::settings_location();
        EXPECT_TRUE(location.usable);
        // Only an absent file, or one owned and writable, keeps the relative name. Every other
        // case falls back to Tarnwell/Tarnwell.ini under the configuration home, which must still
        // be usable.
        EXPECT_EQ(location.path, c.stays_here ? "Tarnwell.ini" : config.path() + "/Tarnwell/Tarnwell.ini");
    }
}

TEST(settings_location, a_symbolic_link_in_the_configuration_folder_is_never_followed) {
    scratch_dir here, config;
    // The current folder is read-only, and its file is someone else's (as root) or read-only (as a
    // user). That rules it out and leaves only the configuration folder, where the file is a link.
    ASSERT_EQ(::chmod(here.path().c_str(), 0555), 0);
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    platform::reset_invoking_user_for_tests();
    ASSERT_TRUE(platform::make_folders(config.path() + "/Tarnwell"));
    ASSERT_EQ(::symlink("/etc/hostname", (config.path() + "/Tarnwell/Tarnwell.ini").c_str()), 0);
    ASSERT_TRUE(write_file(here.file("Tarnwell.ini"), {'x'}));
    // -1 keeps the group. Without root the file keeps its own owner, a change chown allows.
    ASSERT_EQ(::chown(here.file("Tarnwell.ini").c_str(), ::geteuid() == 0 ? 54321 : ::geteuid(), -1), 0);
    if (::geteuid() != 0) ASSERT_EQ(::chmod(here.file("Tarnwell.ini").c_str(), 0444), 0);
    in_folder inside(here.path());
    auto location = platform::settings_location();
    EXPECT_FALSE(location.usable);
    EXPECT_NE(location.why.find("symbolic link"), std::string::npos);
    // Write access comes back so the scratch folder can be removed.
    ASSERT_EQ(::chmod(here.path().c_str(), 0755), 0);
}

// Root working for the user 54321: only what lands in that user's folders becomes theirs.
TEST(hand_over, files_and_folders_made_in_the_users_folders_become_the_users) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the hand-over is what a root-run program does";
    const uid_t user = 54321;
    ::setenv("PKEXEC_UID", "54321", 1);
    // PKEXEC_UID names the user the root process works for. The reset comes after setting it.
    platform::reset_invoking_user_for_tests();
    ASSERT_TRUE(platform::invoking_user().present);

    scratch_dir users, roots;
    ASSERT_EQ(::chown(users.path().c_str(), user, user), 0);
    // The users folder belongs to 54321 and the other stays with root. A new file, a replaced file
    // and each new nested folder must take the owner of the folder they land in.
    for (const auto& [folder, expected] : {std::pair{users.path(), user}, std::pair{roots.path(), uid_t(0)}}) {
        platform::output_file_c file;
        ASSERT_TRUE(file.create(folder + "/recovered.jpg"));
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(owner_of(folder + "/recovered.jpg"), expected);

        platform::output_file_c replaced;
        ASSERT_TRUE(replaced.create_replacing(folder + "/scan.sav"));
        ASSERT_TRUE(replaced.commit());
        EXPECT_EQ(owner_of(folder + "/scan.sav"), expected);

        ASSERT_TRUE(platform::make_folders(folder + "/a/b"));
        EXPECT_EQ(owner_of(folder + "/a"), expected);
        EXPECT_EQ(owner_of(folder + "/a/b"), expected);
    }

    // A link the user planted is not followed: its target keeps its owner.
    scratch_dir system;
    ASSERT_TRUE(write_file(system.file("passwd"), {'r'}));
    ASSERT_EQ(::symlink(system.file("passwd").c_str(), users.file("Tarnwell.ini").c_str()), 0);
    // Handing over the link must not change the owner of what it points to.
    platform::hand_over_existing_file(users.file("Tarnwell.ini"));
    EXPECT_EQ(owner_of(system.file("passwd")), 0u);

    ::unsetenv("PKEXEC_UID");
    // The variable is removed and the user reset, so later tests see no invoking user.
    platform::reset_invoking_user_for_tests();
}

}  // namespace
