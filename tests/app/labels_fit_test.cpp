// Every fixed-size label of the skin fits its place in each of the ten languages of the shipped
// language file: the words painted into the mode and home button pictures (measured as the
// artwork generator fits them, with the fonts it draws with), the page buttons' texts (the real
// buttons of the window, with their own fonts, every text a button takes) and the home page's
// three lines in their panel.
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/home_window.h"
#include "app/main_window.h"
#include "skin/language.h"
#include "tests/support/gui_test_support.h"
#include "tools/artwork/labels.h"

namespace {

class LabelsFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui_test::ensure_application(); }
    static QStringList languages() {
        gui_test::load_shipped_language();
        return language_list;
    }
};

// Picture labels are drawn at the size their box is designed for (on two lines where the box
// allows it): a label shrunk to squeeze in would look out of place beside the others.
TEST_F(LabelsFit, PictureLabelsAtTheirDesignedSize) {
    // The measures hold for the fonts the pictures are drawn with, not for a stand-in.
    EXPECT_EQ(QFontInfo(label_font(12, true)).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("WenQuanYi Micro Hei"))).family(), QStringLiteral("WenQuanYi Micro Hei"));
    const QStringList names = languages();
    ASSERT_EQ(names.size(), 10);
    for (const QString& name : names) {
        const QString code = language_code_of(name);
        const picture_labels_s* labels = nullptr;
        for (const picture_labels_s& l : picture_labels)
            if (code == QLatin1String(l.code)) labels = &l;
        ASSERT_NE(labels, nullptr) << name.toStdString() << " has no pictures";
        const struct {
            label_box box;
            const char* text;
        } placed[] = {
            {top_label, labels->top[0]},          {top_label, labels->top[1]},          {top_label, labels->top[2]},
            {home_title(330), labels->start[0]},  {home_line(330), labels->start[1]},
            {home_title(323), labels->resume[0]}, {home_line(323), labels->resume[1]},
        };
        for (const auto& p : placed) {
            const fitted_label fitted = fit_label(p.box, QString::fromUtf8(p.text));
            EXPECT_TRUE(fitted.fits) << labels->code << ": " << p.text;
            EXPECT_EQ(fitted.font.pixelSize(), p.box.pixel_size) << labels->code << ": " << p.text;
        }
    }
}

// The other texts a page button takes while the page works (besides the one it starts with).
const std::map<QString, std::vector<const char*>> later_texts = {
    {QStringLiteral("partition_window_c/btn_stop"), {"btn_start"}},
    {QStringLiteral("recovery_window_c/btn_pause"), {"btn_resume", "btn_start"}},
};

TEST_F(LabelsFit, PageButtonsAndHomeLinesInEveryLanguage) {
    for (const QString& name : languages()) {
        SCOPED_TRACE(name.toStdString());
        gui_test::load_shipped_language(name);
        main_window_c window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        int buttons = 0;
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text().isEmpty()) continue;  // picture buttons
            ++buttons;
            const QString id = QLatin1String(button->parentWidget()->metaObject()->className()) + QLatin1Char('/') +
                               button->objectName();
            QStringList texts = {button->text()};
            if (const auto it = later_texts.find(id); it != later_texts.end())
                for (const char* key : it->second) texts << lookup_text(key);
            const QFontMetrics metrics(button->font());
            for (const QString& text : texts)
                EXPECT_LE(metrics.horizontalAdvance(text), button->width() - 2 * 4)
                    << id.toStdString() << " \"" << text.toStdString() << "\" in " << button->width() << " pixels";
        }
        EXPECT_GE(buttons, 14);  // volume, drive and partition pages 3 each, recovery page 5

        const QFontMetrics home(home_window_c::text_font());
        for (const char* key : {"home_text1", "home_text2", "home_text3"})
            EXPECT_LE(home.horizontalAdvance(lookup_text(key)), home_window_c::text_room) << key;
    }
}

}  // namespace
