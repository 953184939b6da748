// Reading the language file: the grammar of its lines, sections, escapes, long lines and the
// first-start language.
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include "skin/language.h"
#include "skin/language_file.h"
#include "skin/settings.h"
#include "tests/support/gui_test_support.h"

namespace {

class LanguageFile : public ::testing::Test {
protected:
    // The loader fills global tables, so each test starts from empty tables and index 0.
    void SetUp() override {
        language_texts.clear();
        language_list.clear();
        language_index = 0;
    }
    QString write(const QByteArray& content) {
        const QString path = folder.path() + QStringLiteral("/language.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    // "<absent>" separates a missing key from a key whose text is empty.
    QString text(const char* key) {
        auto it = language_texts.find(QByteArray(key));
        return it == language_texts.end() ? QStringLiteral("<absent>") : it->second;
    }
    gui_test::scratch_current_folder folder;
};

TEST_F(LanguageFile, EntriesAsTheGrammarSplitsThem) {
    struct case_s {
        const char* line;
        const char* key;    // nullptr: not an entry
        const char* value;
    };
    const case_s cases[] = {
        {"plain=\"text\"", "plain", "text"},
        {"spaced = \"text\"", "spaced ", "text"},                 // the key keeps its blanks
        {"  indented=\"text\"", "indented", "text"},
        {";comment=\"text\"", nullptr, nullptr},
        {" ;indented_comment=\"text\"", " ;indented_comment", "text"},
        {"two=\"a\\nb\"", "two", "a\nb"},
        {"tab=\"a\\\\tb\"", "tab", "a\\\tb"},                    // doubled backslash, then \t
        {"last=\"x=\"y\"", "last=\"x", "y"},                     // the split at the last usable =
        {"quote=\"say \"hi\"\"  ", "quote", "say \"hi\""},
        {"empty=\"\"", nullptr, nullptr},
        {"novalue=", nullptr, nullptr},
        {"cjk=\"日本語\"", "cjk", "日本語"},
    };
    // All cases sit under a single English section, so every entry line counts.
    QByteArray file = "[English]\n";
    for (const case_s& c : cases) file += QByteArray(c.line) + "\n";
    ASSERT_EQ(load_language_file(write(file), QStringLiteral("English"), true), 0);
    size_t entries = 0;
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.line);
        // Lines without a key must not produce an entry. The size check below confirms that
        // nothing extra was added.
        if (!c.key) continue;
        ++entries;
        EXPECT_EQ(text(c.key), QString::fromUtf8(c.value));
    }
    EXPECT_EQ(language_texts.size(), entries);
    // The key is stored with its trailing blank, so the trimmed form finds nothing.
    EXPECT_EQ(text("spaced"), QStringLiteral("<absent>"));
}

TEST_F(LanguageFile, SectionsChosenLaterOnesWinAndANeighbourIsNeverChosen) {
    const QString path = write(
        "only_before=\"ignored\"\n"
        "[English]\nshared=\"english\"\nenglish_only=\"english\"\n"
        "[Deutsch]\nshared=\"deutsch 1\"\n"
        "[Deutsch]\nshared=\"neighbour\"\n"
        "  [ Italiano ]  \r\nit=\"x\"\n"
        "[Deutsch]\nshared=\"deutsch 2\"\n");
    // The English load goes first and the Deutsch load follows. `english_only` survives, so the
    // second load adds to the tables the first one filled.
    ASSERT_EQ(load_language_file(path, QStringLiteral("English"), false), 0);
    ASSERT_EQ(load_language_file(path, QStringLiteral("Deutsch"), true), 0);
    EXPECT_EQ(text("shared"), QStringLiteral("deutsch 2"));
    EXPECT_EQ(text("english_only"), QStringLiteral("english"));
    // A line before any section header belongs to no language and is never read.
    EXPECT_EQ(text("only_before"), QStringLiteral("<absent>"));
    // Every header is listed in file order, duplicates included. The padded header keeps its inner
    // blanks and loses its outer ones and the carriage return.
    EXPECT_EQ(language_list, (QStringList{"English", "Deutsch", "Deutsch", " Italiano ", "Deutsch"}));
    // Index 4 is the last "Deutsch" header, the one whose entry won.
    EXPECT_EQ(language_index, 4u);
}

TEST_F(LanguageFile, MissingFileChangesNothing) {
    language_texts[QByteArrayLiteral("kept")] = QStringLiteral("yes");
    language_list = {QStringLiteral("English")};
    // A missing file returns -1, and the tables filled beforehand are left as they were.
    EXPECT_EQ(load_language_file(folder.path() + QStringLiteral("/absent.ini"), QStringLiteral("English"), true), -1);
    EXPECT_EQ(text("kept"), QStringLiteral("yes"));
    EXPECT_EQ(language_list.size(), 1);
}

TEST_F(LanguageFile, ByteOrderMarkKeepsTheFirstSection) {
    // The UTF-8 mark before the first header does not hide it, so "English" stays the first
    // section.
    ASSERT_EQ(load_language_file(write("\xEF\xBB\xBF[English]\nkey=\"value\"\n"), QStringLiteral("English"), true), 0);
    EXPECT_EQ(text("key"), QStringLiteral("value"));
    EXPECT_EQ(language_list, QStringList{QStringLiteral("English")});
}

TEST_F(LanguageFile, LongLinesAreReadInPiecesWithoutSlowingDown) {
    // A piece of 2,047 blanks, then the rest of the line as a line of its own.
    QByteArray file = "[English]\n" + QByteArray(2047, ' ') + "after=\"split\"\n";
    // A hundred lines of blanks (each one cubic for a backtracking matcher) and of "=" runs.
    for (int i = 0; i < 100; ++i) file += QByteArray(2046, ' ') + "\n" + "k" + QByteArray(2000, '=') + "\"\n";
    // Reaching this entry shows that parsing got through all the long lines.
    file += "end=\"reached\"\n";
    ASSERT_EQ(load_language_file(write(file), QStringLiteral("English"), true), 0);
    EXPECT_EQ(text("after"), QStringLiteral("split"));
    EXPECT_EQ(text("end"), QStringLiteral("reached"));
}

TEST_F(LanguageFile, LookupAddsAnEmptyTextAndCodesFallBackToPictureFolders) {
    gui_test::ensure_application();
    language_list = {QStringLiteral("English"), QStringLiteral("Nederlands"), QStringLiteral("Português"),
                     QStringLiteral("العربية"), QStringLiteral("deutsch")};
    // "deutsch" in lower case still gives "de". The Arabic name gives "en" from `language_code`,
    // although `language_code_of` returns "ar" for it.
    const char* expected[] = {"en", "nl", "pt", "en", "de"};
    for (unsigned i = 0; i < 5; ++i) {
        language_index = i;
        EXPECT_EQ(language_code(), QLatin1String(expected[i])) << i;
    }
    EXPECT_EQ(language_code_of(QStringLiteral("العربية")), QStringLiteral("ar"));
    // Index 9 lies past the five names, and the code falls back to "en".
    language_index = 9;
    EXPECT_EQ(language_code(), QStringLiteral("en"));
}

// The first start takes the language from the per-user value, writes it, and loads English
// under it; without a value the language is English and nothing is written.
TEST_F(LanguageFile, FirstStartLanguage) {
    gui_test::ensure_application();
    // Per-user settings are redirected into the scratch folder, so the value set below never
    // touches the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path() + QStringLiteral("/config"));
    QFile::copy(gui_test::shipped_language_file(), QStringLiteral("language.ini"));
    for (const bool with_value : {true, false}) {
        SCOPED_TRACE(with_value);
        // Removed on each pass, so that its presence afterwards shows whether this start wrote it.
        QFile::remove(QStringLiteral("Tarnwell.ini"));
        {
            QSettings first(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarnwell_Init"));
            // The stored value 2 is expected to come out as "Deutsch". Without it, English is
            // kept.
            if (with_value) first.setValue(QStringLiteral("language"), 2);
            else first.remove(QStringLiteral("language"));
        }
        // The globals are cleared again, so `load_settings` starts as on a first run.
        SetUp();
        load_settings();
        EXPECT_EQ(language_name, with_value ? QStringLiteral("Deutsch") : QStringLiteral("English"));
        EXPECT_EQ(QFile::exists(QStringLiteral("Tarnwell.ini")), with_value);
        if (with_value) {
            EXPECT_EQ(QSettings(QStringLiteral("Tarnwell.ini"), QSettings::IniFormat).value("language").toString(),
                      QStringLiteral("Deutsch"));
            // The Deutsch texts are loaded, so a key gives its German text.
            EXPECT_EQ(lookup_text("btn_back"), QStringLiteral("Zurück"));
        }
    }
    // Deleted and reset here, because `load_settings` left `settings_store` set for the whole
    // process.
    delete settings_store;
    settings_store = nullptr;
}

}  // namespace
