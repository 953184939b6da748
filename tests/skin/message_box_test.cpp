// The message-box convention and the shell's ways of opening things.
#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/user_files.h"
#include "skin/data_files.h"
#include "skin/file_dialogs.h"
#include "skin/language.h"
#include "skin/message_box.h"
#include "skin/open_local_path.h"
#include "skin/progress_bar.h"
#include "tests/support/gui_test_support.h"

namespace {

// The answerer stands in for the person: its reply is what message_box returns, and every box it
// is asked about is recorded. With no title given, the title is "Tarnwell" and the text is the
// looked-up key.
TEST(MessageBox, ConventionAndOpenCount) {
    gui_test::ensure_application();
    gui_test::load_shipped_language();
    QWidget parent;
    gui_test::box_answers answers;
    int open_while_asked = -1;
    // decide runs while the box is still up, so the count read here is the count during the
    // question. Returning No is what makes message_box return No below.
    answers.decide = [&](const message_box_request& r) {
        open_while_asked = open_message_boxes();
        EXPECT_EQ(r.box->icon(), QMessageBox::NoIcon);  // the warning icon's picture was replaced
        EXPECT_FALSE(r.box->iconPixmap().isNull());
        EXPECT_EQ(r.box->windowTitle(), r.title);
        EXPECT_EQ(r.box->parentWidget(), r.parent);
        return int(QMessageBox::No);
    };
    EXPECT_EQ(message_box(&parent, "quit_warning", QMessageBox::Yes | QMessageBox::No), QMessageBox::No);
    // The box counts as open only while it is being asked. Once message_box returns, the count is
    // back to zero.
    EXPECT_EQ(open_while_asked, 1);
    EXPECT_EQ(open_message_boxes(), 0);
    ASSERT_EQ(answers.keys.size(), 1u);
    EXPECT_EQ(answers.titles[0], QStringLiteral("Tarnwell"));
    EXPECT_EQ(answers.texts[0], lookup_text("quit_warning"));

    // An extra text is appended to the looked-up text after a blank line ("\n\n"). The last
    // argument replaces the default title, and a null parent is passed through unchanged.
    message_box(nullptr, "root_open_path", QMessageBox::Ok, QStringLiteral("/some/path"), QStringLiteral("Quenmark"));
    EXPECT_EQ(answers.texts[1], lookup_text("root_open_path") + QStringLiteral("\n\n/some/path"));
    EXPECT_EQ(answers.titles[1], QStringLiteral("Quenmark"));
    EXPECT_EQ(answers.parents[1], nullptr);
}

// Running as root nothing is handed to the desktop: the path is shown instead.
TEST(OpenLocalPath, RootShowsThePathInstead) {
    gui_test::ensure_application();
    // Both settings run through the seam in one test. The seam records each URL instead of handing
    // it on, and reports success.
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root);
        std::vector<QUrl> opened;
        set_open_local_path_seam([&](const QUrl& url) { opened.push_back(url); return true; }, root);
        gui_test::box_answers answers;
        // As root, no URL reaches the seam and the call returns false. The root_open_path box is
        // asked instead. Otherwise exactly one file URL of the path is handed over and the call
        // returns true.
        EXPECT_EQ(open_local_path(nullptr, QStringLiteral("/tmp/target folder")), !root);
        EXPECT_EQ(opened.size(), root ? 0u : 1u);
        if (!root) {
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(QStringLiteral("/tmp/target folder")));
        }
        EXPECT_EQ(answers.keys, root ? std::vector<QByteArray>{"root_open_path"} : std::vector<QByteArray>{});
    }
    // An empty function and nullopt clear the seam, so these settings do not carry into later
    // tests.
    set_open_local_path_seam({}, std::nullopt);
}

// find_data_file prefers a file in the current folder, then one beside the program. A name found
// in neither place still resolves to the current folder.
TEST(DataFiles, CurrentFolderFirstThenBesideTheProgram) {
    gui_test::scratch_current_folder folder;
    const QString absent = find_data_file(QStringLiteral("no-such-file.ini"));
    EXPECT_EQ(absent, folder.path() + QStringLiteral("/no-such-file.ini"));
    // The test program's own file is found beside it.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    EXPECT_EQ(find_data_file(QFileInfo(self).fileName()), self);
    // An empty file of the same name in the scratch folder is enough to take precedence over the
    // program's own copy.
    QFile local(QFileInfo(self).fileName());
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.close();
    EXPECT_EQ(find_data_file(QFileInfo(self).fileName()), folder.path() + QLatin1Char('/') + QFileInfo(self).fileName());
    EXPECT_EQ(settings_file_path(), folder.path() + QStringLiteral("/Tarnwell.ini"));
}

TEST(ProgressBar, FillsItsShareAndNamesIt) {
    gui_test::ensure_application();
    progress_bar_c bar;
    bar.init_bar(QStringLiteral(":/images/partition_search/loding_on.png"), QColor(226, 240, 253));
    EXPECT_FALSE(bar.bar_pixmap.isNull());
    EXPECT_EQ(bar.value, 0);
    // value is a share from 0 to 1, not a pixel count.
    bar.value = 0.5;
    QImage image(120, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    bar.paint_bar(p, QRect(10, 4, 101, 12));  // d = 100: filled up to x = 60
    p.end();
    // With x = 10 and d = 100, half fills up to x = 60. Pixel 12 lies in the filled part, pixel
    // 108 in the unfilled part drawn in the init_bar colour, and pixel 5 lies outside the
    // rectangle.
    EXPECT_NE(image.pixelColor(12, 5), QColor(226, 240, 253));
    EXPECT_EQ(image.pixelColor(108, 5), QColor(226, 240, 253));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

}  // namespace

namespace {

// Root running for a user: a dialog that would open in root's folders opens in the user's home.
TEST(FileDialogs, RootForAUserStartsInTheUsersHome) {
    // Only a root process can make another user's home the start folder, so other runs skip.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: only a root run works for another user";
    gui_test::ensure_application();
    QString started;
    set_dialog_answerer([&](const dialog_request& r) {
        started = r.start;
        return QString();
    });
    ::setenv("PKEXEC_UID", "65534", 1);  // nobody, whose passwd entry names a home
    // The invoking user is reset after each change of PKEXEC_UID, so that user_home and the
    // dialogs read the variable afresh.
    platform::reset_invoking_user_for_tests();
    const QString home = QString::fromStdString(platform::user_home());
    ASSERT_FALSE(home.isEmpty());
    // A start under /root is moved to the user's home, while a start already inside the home is
    // kept.
    choose_folder(nullptr, "x", "/root");
    EXPECT_EQ(started, home);
    choose_open_file(nullptr, "x", home + "/cards", "*.sav");
    EXPECT_EQ(started, home + "/cards");
    ::unsetenv("PKEXEC_UID");
    platform::reset_invoking_user_for_tests();
    // With no invoking user, a start under /root is left as given.
    choose_save_file(nullptr, "x", "/root/a.sav", "*.sav");
    EXPECT_EQ(started, "/root/a.sav");
    set_dialog_answerer({});
}

}  // namespace
