// The language file shipped with the program: ten languages, every key the program looks up
// translated in each, and every page button's text fitting its button.
#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "skin/language.h"
#include "skin/language_keys.h"
#include "tests/support/gui_test_support.h"

namespace {

const QStringList languages = {"English", "Deutsch", "Español", "Français", "Italiano",
                               "日本語", "简体中文", "繁體中文", "Nederlands", "Português"};

// Words that are the same in a language as in English.
bool same_word_allowed(const QString& text) {
    static const QStringList same = {"OK", "Volume", "File system", "Pause"};
    return same.contains(text);
}

std::map<QByteArray, QString> section(const QString& name) {
    language_texts.clear();
    EXPECT_EQ(load_language_file(gui_test::shipped_language_file(), name, true), 0);
    return language_texts;
}

TEST(ShippedLanguage, TenSectionsEachTranslatingEveryKey) {
    const auto english = section(QStringLiteral("English"));
    EXPECT_EQ(language_list, languages);
    for (const QString& name : languages) {
        SCOPED_TRACE(name.toStdString());
        const auto texts = section(name);
        for (const char* key : language_keys()) {
            const auto it = texts.find(QByteArray(key));
            ASSERT_TRUE(it != texts.end()) << key;
            EXPECT_FALSE(it->second.trimmed().isEmpty()) << key;
            if (name != QLatin1String("English") && !same_word_allowed(it->second)) {
                EXPECT_NE(it->second, english.at(QByteArray(key))) << key << " is not translated";
            }
        }
        for (const auto& [key, text] : texts) EXPECT_TRUE(is_language_key(key)) << key.constData() << " is on no list";
    }
}

// The page buttons are 100 by 30 in Arial 11 bold; a text must leave a little room at each side.
TEST(ShippedLanguage, ButtonTextsFitTheirButtons) {
    gui_test::ensure_application();
    QFont font(QStringLiteral("Arial"), 11);
    font.setBold(true);
    const QFontMetrics metrics(font);
    for (const QString& name : languages) {
        const auto texts = section(name);
        for (const auto& [key, text] : texts) {
            if (key.startsWith("btn_")) {
                EXPECT_LE(metrics.horizontalAdvance(text), 100 - 2 * 4) << name.toStdString() << " " << key.constData();
            }
        }
    }
}

}  // namespace
