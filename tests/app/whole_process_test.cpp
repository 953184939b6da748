// The real program as one process: asked by the system to end (SIGTERM, as when the session
// ends) while its start-up worker is inside a read of a slow disk, it closes its window, lets
// the worker end, and exits with 0; no thread is destroyed while it runs.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/support/test_support.h"

TEST(WholeProcess, SigtermWhileTheStartUpWorkerReadsEndsCleanly) {
    if (!test_support::have_tool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat absent";
    QTemporaryDir runtime, work;
    const QString disk = work.filePath(QStringLiteral("disk.img")), mark = work.filePath(QStringLiteral("reading"));
    ASSERT_EQ(test_support::run_command("truncate -s 64M '" + disk.toStdString() + "' && mkfs.fat -F 32 '" +
                                        disk.toStdString() + "' >/dev/null"),
              0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), work.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TARNWELL_DISKS"), disk);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TARNWELL_SLOW_DISK_PRELOAD));
    env.insert(QStringLiteral("TARNWELL_SLOW_DISK"), disk);
    env.insert(QStringLiteral("TARNWELL_SLOW_DISK_MS"), QStringLiteral("20"));
    env.insert(QStringLiteral("TARNWELL_SLOW_DISK_MARK"), mark);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TARNWELL_QUENMARK), {});
    ASSERT_TRUE(program.waitForStarted());
    for (int i = 0; i < 3000 && !QFile::exists(mark) && program.state() == QProcess::Running; ++i) usleep(10000);
    ASSERT_TRUE(QFile::exists(mark)) << program.readAll().toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string output = program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    EXPECT_EQ(output.find("Destroyed while"), std::string::npos) << output;
    // The worker went on to its end (it opens the drives last) before the process left.
    EXPECT_NE(output.find("Disk# 0"), std::string::npos) << output;
}
