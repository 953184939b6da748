// The pictures at 200 % scaling: every picture has an "@2x" variant of twice its pixels, and
// the window shows those, pixel for pixel, where the device pixel ratio is 2.
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "app/home_window.h"
#include "app/main_window.h"
#include "skin/skin_pixmap.h"
#include "tests/support/gui_test_support.h"

namespace {

class HighDpi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This test program alone runs at twice the pixels; it must be set before the
        // application object exists.
        qputenv("QT_SCALE_FACTOR", "2");
        gui_test::ensure_application();
        gui_test::load_shipped_language();
    }
};

QString sharp_name(const QString& path) {
    return QString(path).insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of one colour channel between two images of one size.
int largest_difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST_F(HighDpi, EveryPictureHasATwiceAsSharpVariant) {
    int pictures = 0;
    for (QDirIterator it(QStringLiteral(":/images"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.contains(QLatin1String("@2x")) || path.endsWith(QLatin1String(".gif"))) continue;
        ++pictures;
        const QImage plain(path), sharp(sharp_name(path));
        ASSERT_FALSE(plain.isNull()) << path.toStdString();
        ASSERT_FALSE(sharp.isNull()) << sharp_name(path).toStdString();
        EXPECT_EQ(sharp.size(), plain.size() * 2) << path.toStdString();
        const QPixmap loaded = skin_pixmap(path);
        EXPECT_EQ(loaded.devicePixelRatio(), 2.0) << path.toStdString();
        EXPECT_EQ(loaded.deviceIndependentSize().toSize(), plain.size()) << path.toStdString();
    }
    EXPECT_GT(pictures, 150);  // ten languages of button pictures and the rest
}

TEST_F(HighDpi, TheWindowShowsTheSharpPicturesPixelForPixel) {
    main_window_c window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.devicePixelRatioF(), 2.0);
    const QImage shot = argb(window.grab().toImage());
    ASSERT_EQ(shot.size(), QSize(1600, 1200));

    // The first mode button over the top bar, composed from the two "@2x" pictures.
    const QRect button(10, 25, 95, 70);
    QImage expected = argb(QImage(QStringLiteral(":/images/system/so@2x.png")))
                          .copy(QRect(button.topLeft() * 2, button.size() * 2));
    {
        QPainter p(&expected);
        p.drawImage(0, 0, argb(QImage(QStringLiteral(":/images/multilang/en/btn_top11@2x.png"))));
    }
    EXPECT_LE(largest_difference(shot.copy(QRect(button.topLeft() * 2, button.size() * 2)), expected), 2);

    // The logo at the right of the top bar (its last rows lie over the page: left out).
    const QRect logo_area(QPoint(2 * 680, 2 * 24), QSize(2 * 107, 2 * (100 - 24)));
    QImage logo_expected = argb(QImage(QStringLiteral(":/images/system/so@2x.png"))).copy(logo_area);
    {
        QPainter p(&logo_expected);
        p.drawImage(0, 0, argb(QImage(QStringLiteral(":/images/top/logo@2x.png"))));
    }
    EXPECT_LE(largest_difference(shot.copy(logo_area), logo_expected), 2);

    // The home page's start button, a style sheet's picture.
    QWidget* start = window.home_window->btn_start;
    const QImage start_shot = argb(start->grab().toImage());
    const QImage start_picture = argb(QImage(QStringLiteral(":/images/multilang/en/btn_start_scan1@2x.png")));
    // The grab shows the picture over the page's background: compare where the card is opaque.
    ASSERT_EQ(start_shot.size(), start_picture.size());
    int compared = 0, worst = 0;
    for (int y = 0; y < start_picture.height(); ++y)
        for (int x = 0; x < start_picture.width(); ++x) {
            const QRgb p = start_picture.pixel(x, y), q = start_shot.pixel(x, y);
            if (qAlpha(p) != 255) continue;
            ++compared;
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    EXPECT_GT(compared, 330 * 106);
    EXPECT_LE(worst, 2);
}

}  // namespace
