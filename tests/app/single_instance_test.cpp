// One copy per user: the lock file's rules, and a second start of the program that ends at
// once with -1 (exit status 255).
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/single_instance.h"

namespace {

// Points XDG_RUNTIME_DIR at a fresh temporary folder for as long as the object lives, so each
// block below starts with no lock file. The variable is unset, not restored, on destruction, and
// dir then deletes the folder.
class runtime_folder {
public:
    runtime_folder() { setenv("XDG_RUNTIME_DIR", qPrintable(dir.path()), 1); }
    ~runtime_folder() { unsetenv("XDG_RUNTIME_DIR"); }
    QString lock() const { return dir.path() + QStringLiteral("/Tarnwell.lock"); }
    QTemporaryDir dir;
};

TEST(SingleInstance, LockFileRules) {
    {
        runtime_folder runtime;
        EXPECT_EQ(platform::single_instance_lock_path(), runtime.lock().toStdString());
        // Within one process a second take must not report taken again; the test expects
        // held_elsewhere, as when another copy holds the lock.
        EXPECT_EQ(platform::take_single_instance_lock(), platform::instance_lock_e::taken);
        EXPECT_EQ(platform::take_single_instance_lock(), platform::instance_lock_e::held_elsewhere);
        struct stat st {};
        ASSERT_EQ(stat(qPrintable(runtime.lock()), &st), 0);
        // Only the permission bits are compared: the owner may read and write, and group and
        // others get nothing.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    {
        // A planted link is never followed (its target stays untouched), and the program
        // starts as when no lock can be had.
        runtime_folder runtime;
        const QString target = runtime.dir.path() + QStringLiteral("/target");
        ASSERT_EQ(symlink(qPrintable(target), qPrintable(runtime.lock())), 0);
        EXPECT_EQ(platform::take_single_instance_lock(), platform::instance_lock_e::unavailable);
        EXPECT_FALSE(QFile::exists(target));
    }
    {
        runtime_folder runtime;
        // A folder in the lock file's place cannot serve as the lock, and the expected result is
        // unavailable, not held_elsewhere.
        ASSERT_TRUE(QDir().mkdir(runtime.lock()));
        EXPECT_EQ(platform::take_single_instance_lock(), platform::instance_lock_e::unavailable);
    }
}

// Asks from this process whether some other open file holds the lock: a missing file counts as not
// held.
bool lock_is_held(const QString& path) {
    const int fd = open(qPrintable(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // flock returns 0 when the exclusive lock was got, and close releases it again. Any failure,
    // not only a busy lock, counts as held.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

TEST(SingleInstance, SecondStartEndsWithMinusOne) {
    QTemporaryDir runtime, work;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TARNWELL_DISKS"), work.path() + QStringLiteral("/none.img"));
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(work.path());
        p->setProcessChannelMode(QProcess::MergedChannels);
    }
    first.start(QStringLiteral(TARNWELL_QUENMARK), {});
    ASSERT_TRUE(first.waitForStarted());
    const QString lock = runtime.path() + QStringLiteral("/Tarnwell.lock");
    // Polls up to 1000 times, 10 ms apart, so the first process has about 10 seconds to take the
    // lock.
    for (int i = 0; i < 1000 && !lock_is_held(lock); ++i) usleep(10000);
    ASSERT_TRUE(lock_is_held(lock));
    second.start(QStringLiteral(TARNWELL_PELLBROOK), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 255);
    // The second start must not disturb the first, which still runs.
    EXPECT_EQ(first.state(), QProcess::Running);
    // SIGKILL ends the first process, and with it the lock it holds, before the temporary folders
    // are deleted.
    first.kill();
    first.waitForFinished();
}

}  // namespace
