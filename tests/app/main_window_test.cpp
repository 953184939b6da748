// The main window: its frame and pages, the skin buttons, maximize and restore, the settings
// menu and the pictures of every language.
#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "app/home_window.h"
#include "app/main_window.h"
#include "skin/language.h"
#include "skin/open_local_path.h"
#include "skin/settings.h"
#include "skin/skin_resize_handler.h"
#include "tests/support/gui_test_support.h"

namespace {

// Counts the mode buttons' clicks instead of running the page flow.
class counting_window : public main_window_c {
public:
    // Counts clicks per mode button, indexed like skin_buttons 0 to 2.
    int clicks[3] = {0, 0, 0};

protected:
    void on_top_normal_scan() override { ++clicks[0]; }
    void on_top_partition() override { ++clicks[1]; }
    void on_top_deep_scan() override { ++clicks[2]; }
};

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui_test::ensure_application();
        gui_test::load_shipped_language();
    }
};

TEST_F(MainWindow, PagesFillTheFrameAndOnlyHomeShows) {
    main_window_c window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    // The list follows show_page's numbering: 0 home, 1 volume, 2 drive, 3 partition, 4 recovery.
    const QList<QWidget*> pages = {window.home_window, reinterpret_cast<QWidget*>(window.volume_window),
                                   reinterpret_cast<QWidget*>(window.drive_window),
                                   reinterpret_cast<QWidget*>(window.partition_window),
                                   reinterpret_cast<QWidget*>(window.recovery_window)};
    EXPECT_TRUE(window.home_window->isVisible());
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(pages[i]->isVisible()) << i;
    EXPECT_EQ(window.home_window->btn_start->y(), 117);  // 496 - (272.8 + 106), truncated
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quenmark"));

    // Visits every page out of order and ends on home, so each switch must hide the page shown
    // before it.
    for (int index : {3, 1, 2, 4, 0}) {
        window.show_page(index);
        QCoreApplication::processEvents();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(pages[i]->isVisible(), i == index) << index << " " << i;
        EXPECT_EQ(window.current_page, pages[index]);
        // Every page sits below the 100-pixel top bar, leaving columns 0–2 and 797–799 and rows
        // 596–599 to the frame (3 + 794 + 3 = 800 wide).
        EXPECT_EQ(pages[index]->geometry(), QRect(3, 100, 794, 496)) << index;
    }
}

// The window is translucent for a compositor's sake; without one, whatever a page leaves
// unpainted must still show the window's colour, not black.
TEST_F(MainWindow, NothingInsideTheFrameIsTransparent) {
    main_window_c window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With the page hidden, the window's own painting is all that shows in the page area.
    window.home_window->hide();  // a page that paints nothing
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The page area's top-left pixel, its middle and its bottom-right pixel.
    for (const QPoint& p : {QPoint(3, 100), QPoint(400, 300), QPoint(796, 595)}) {
        EXPECT_EQ(qAlpha(shot.pixel(p)), 255) << p.x() << "," << p.y();
        EXPECT_EQ(QColor(shot.pixel(p)), window.palette().color(QPalette::Window)) << p.x() << "," << p.y();
    }
}

TEST_F(MainWindow, SkinButtonsHitFromTheirEdges) {
    main_window_c window;
    const QRect r = window.rect();  // right edge R = 799
    const int R = r.right();
    struct case_s { QPoint point; int button; };  // index into skin_buttons, -1 none
    // The first mode button spans x 10–104, so 105 misses. The close button covers R - 30 to R - 1
    // and y 1 to 21, so (R, 1), (R - 1, 0) and (R - 1, 22) miss. Maximize starts at R - 31 and
    // minimize at R - 61. Settings covers R - 91 to R - 120, so R - 121 misses.
    const case_s cases[] = {
        {{10, 25}, 0}, {{104, 94}, 0}, {{105, 50}, -1}, {{113, 50}, 1}, {{216, 25}, 2}, {{311, 50}, -1},
        {{R - 1, 1}, 3}, {{R, 1}, -1}, {{R - 30, 21}, 3}, {{R - 1, 0}, -1}, {{R - 1, 22}, -1},
        {{R - 31, 10}, 4}, {{R - 61, 10}, 5}, {{R - 91, 10}, 6}, {{R - 120, 10}, 6}, {{R - 121, 10}, -1},
    };
    for (const case_s& c : cases) {
        int hit = -1;
        // The first button that contains the point wins, in skin_buttons order. Passing the window
        // rect lets the right-aligned system buttons be placed from its right edge.
        for (int i = 0; i < window.skin_buttons.size() && hit < 0; ++i)
            if (window.skin_buttons[i]->contains(c.point, r)) hit = i;
        EXPECT_EQ(hit, c.button) << c.point.x() << "," << c.point.y();
    }
}

// Press, move and release drive the first mode button through its states; a click counts only
// when the release finds the button pressed (or not yet hovered).
TEST_F(MainWindow, ButtonStatesFollowPressMoveRelease) {
    enum kind_e { press, move, release };
    struct step_s { kind_e kind; QPoint at; };
    const QPoint on(50, 50), off(400, 60);
    struct case_s {
        const char* name;
        std::vector<step_s> steps;
        int state;
        int clicks;
    };
    // The release without a press counts because the button was not hovered yet. After a hover, a
    // release without a press does not count. Dragging out drops the button to normal and loses
    // the press, so returning only hovers it.
    const case_s cases[] = {
        {"press", {{press, on}}, button_pressed, 0},
        {"click", {{press, on}, {release, on}}, button_hover, 1},
        {"release without press", {{release, on}}, button_hover, 1},
        {"hover then release", {{move, on}, {release, on}}, button_hover, 0},
        {"dragged out", {{press, on}, {move, off}, {release, off}}, button_normal, 0},
        {"dragged out and back", {{press, on}, {move, off}, {move, on}, {release, on}}, button_hover, 0},
        {"press on a page", {{press, QPoint(50, 150)}}, button_normal, 0},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.name);
        counting_window window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const step_s& s : c.steps) {
            if (s.kind == press) QTest::mousePress(&window, Qt::LeftButton, {}, s.at);
            if (s.kind == move) QTest::mouseMove(&window, s.at);
            if (s.kind == release) QTest::mouseRelease(&window, Qt::LeftButton, {}, s.at);
        }
        EXPECT_EQ(window.skin_buttons[0]->button_state, c.state);
        EXPECT_EQ(window.clicks[0], c.clicks);
    }
}

TEST_F(MainWindow, DraggingMovesOnlyFromTheFreeTopBar) {
    main_window_c window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // x = 450 lies between the last mode button (ending before 311) and settings (from R - 120 =
    // 679), on the free top bar.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(450, 50));
    EXPECT_TRUE(window.resize_handler->is_moving_enabled());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(450, 50));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(50, 50));  // a mode button
    EXPECT_FALSE(window.resize_handler->is_moving_enabled());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(450, 50));
    // Point (0, 300) is on the left border, (799, 599) on the bottom-right corner and so on two
    // edges, and the middle of the window is on no edge.
    EXPECT_EQ(window.resize_handler->edges_at(QPoint(0, 300)), Qt::LeftEdge);
    EXPECT_EQ(window.resize_handler->edges_at(QPoint(799, 599)), Qt::RightEdge | Qt::BottomEdge);
    EXPECT_EQ(window.resize_handler->edges_at(QPoint(400, 300)), Qt::Edges());
}

TEST_F(MainWindow, MaximizeToTheAvailableAreaAndRestore) {
    main_window_c window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A geometry other than the default 800×600, so restoring must bring back exactly what was
    // saved.
    const QRect normal(50, 40, 820, 620);
    window.setGeometry(normal);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QImage resume = QImage(QStringLiteral(":/images/system/resumeButton1.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage maximize = QImage(QStringLiteral(":/images/system/maxButton1.png")).convertToFormat(QImage::Format_ARGB32);
    // The button shows resumeButton1 while maximized and maxButton1 in normal size.
    auto shows = [&](const QImage& image) {
        return window.max_button->button_images[0].toImage().convertToFormat(QImage::Format_ARGB32) == image;
    };
    // A double click on the free top bar, then the maximize button itself.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(450, 50));
    EXPECT_EQ(window.geometry(), available);
    EXPECT_FALSE(window.normal_size);
    EXPECT_TRUE(shows(resume));
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(450, 50));
    EXPECT_EQ(window.geometry(), normal);
    EXPECT_TRUE(shows(maximize));
    // R - 45 lies in maximize's band from R - 60 to R - 31. The position is recomputed after
    // maximizing because the width has changed.
    const QPoint max_button(window.width() - 1 - 45, 10);
    QTest::mouseClick(&window, Qt::LeftButton, {}, max_button);
    EXPECT_EQ(window.geometry(), available);
    QTest::mouseMove(&window, QPoint(450, 300));
    const QPoint restore_button(window.width() - 1 - 45, 10);
    QTest::mouseClick(&window, Qt::LeftButton, {}, restore_button);
    EXPECT_EQ(window.geometry(), normal);
    // Restoring goes by geometry alone and leaves no maximized window state behind.
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    // Double clicks on a button or below the top bar change nothing.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(450, 150));
    EXPECT_TRUE(window.normal_size);
}

TEST_F(MainWindow, MinimizeResetsEveryButton) {
    main_window_c window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (auto* b : window.skin_buttons) b->button_state = button_hover;
    // R - 75 lies in minimize's band, between maximize (ending at R - 60) and settings (from R -
    // 91).
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(window.width() - 1 - 75, 10));
    for (auto* b : window.skin_buttons) EXPECT_EQ(b->button_state, button_normal);
}

TEST_F(MainWindow, LanguageMenuListsLanguagesBackwardsAndStoresAChoice) {
    // The settings file is opened by a relative name, so a scratch current folder keeps it apart
    // from other runs.
    gui_test::scratch_current_folder folder;
    main_window_c window;
    // The first settings action carries the language submenu.
    QMenu* languages = window.settings_menu->actions().first()->menu();
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(window.settings_menu->actions().first()->text(), QStringLiteral("Language"));
    QStringList listed;
    for (QAction* a : languages->actions()) listed << a->text();
    QStringList reversed(language_list.rbegin(), language_list.rend());
    EXPECT_EQ(listed, reversed);

    gui_test::box_answers answers;
    // Choosing the language already in use shows no box and writes no file.
    languages->actions().last()->trigger();  // English, the language in use
    EXPECT_TRUE(answers.keys.empty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("Tarnwell.ini")));
    // A different language asks the warning with the window as parent and stores the choice
    // alongside recovery_folder, but the texts stay in the current language.
    languages->actions().first()->trigger();  // Português
    EXPECT_EQ(answers.keys, std::vector<QByteArray>{"language_warning"});
    EXPECT_EQ(answers.parents, std::vector<QWidget*>{&window});
    QSettings saved(QStringLiteral("Tarnwell.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("language").toString(), QStringLiteral("Português"));
    EXPECT_TRUE(saved.contains(QStringLiteral("recovery_folder")));
    EXPECT_EQ(lookup_text("btn_back"), QStringLiteral("Back"));  // nothing reloaded
    // Drops the stored settings and goes back to the first language (English) so later tests start
    // as usual.
    delete settings_store;
    settings_store = nullptr;
    language_index = 0;
}

TEST_F(MainWindow, HelpOpensTheShippedPage) {
    std::vector<QUrl> opened;
    set_open_local_path_seam([&](const QUrl& url) { opened.push_back(url); return true; }, false);
    main_window_c window;
    window.on_click_help();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/help.html")));
    set_open_local_path_seam({}, std::nullopt);
}

// Every language of the shipped file finds its five button pictures (the picture folder of its
// code, or English where there is none).
TEST_F(MainWindow, EveryLanguageHasItsButtonPictures) {
    for (qsizetype i = 0; i < language_list.size(); ++i) {
        // Each index in turn must yield the code its language name maps to, and that code's folder
        // must supply all five pictures.
        language_index = unsigned(i);
        const QString code = language_code();
        EXPECT_EQ(code, language_code_of(language_list[i])) << language_list[i].toStdString();
        const QString base = QStringLiteral(":/images/multilang/") + code + QLatin1Char('/');
        for (const QString& name : {QStringLiteral("btn_top11"), QStringLiteral("btn_top21"), QStringLiteral("btn_top31"),
                                    QStringLiteral("btn_start_scan1"), QStringLiteral("btn_resume_recovery1")}) {
            const QPixmap picture(base + name + QStringLiteral(".png"));
            EXPECT_FALSE(picture.isNull()) << base.toStdString() << name.toStdString();
        }
    }
    // Back to English. The sizes are the designed boxes: 330 and 323 wide for the home buttons and
    // 95×70 for a mode button.
    language_index = 0;
    EXPECT_EQ(QPixmap(QStringLiteral(":/images/multilang/en/btn_start_scan1.png")).size(), QSize(330, 106));
    EXPECT_EQ(QPixmap(QStringLiteral(":/images/multilang/en/btn_resume_recovery1.png")).size(), QSize(323, 106));
    EXPECT_EQ(QPixmap(QStringLiteral(":/images/multilang/en/btn_top11.png")).size(), QSize(95, 70));
}

}  // namespace
