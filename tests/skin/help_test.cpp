// The help page: the user's language where it is shipped, English where it is not; and the
// shipped pages, one per language of the language file, each with the English page's sections.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "skin/help_file.h"
#include "skin/language.h"
#include "tests/support/gui_test_support.h"

namespace {

void write_file(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
}

// Only the English and German pages exist in the scratch folder. Nederlands has no page of its own
// and falls back to English.
TEST(HelpFile, TheChosenLanguagesPageElseEnglish) {
    gui_test::scratch_current_folder here;
    write_file(QStringLiteral("help.html"));
    write_file(QStringLiteral("help_de.html"));
    const struct {
        const char* language;
        const char* page;
    } cases[] = {{"English", "help.html"}, {"Deutsch", "help_de.html"}, {"Nederlands", "help.html"}};
    for (const auto& c : cases) {
        gui_test::load_shipped_language(QString::fromUtf8(c.language));
        EXPECT_EQ(help_file_path(), QFileInfo(QLatin1String(c.page)).absoluteFilePath()) << c.language;
    }
    // The default shipped language is loaded again, so later tests do not inherit the last
    // language set here.
    gui_test::load_shipped_language();
}

// Reads a shipped page from the source tree's app folder. It returns an empty string when the page
// cannot be opened.
QString read_page(const QString& name) {
    QFile file(QStringLiteral(TARNWELL_SOURCE_DIR "/app/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Collects the ids of lowercase-id `h2` headings in page order. Both set and order take part in
// the comparison.
QStringList section_ids(const QString& page) {
    QStringList ids;
    static const QRegularExpression heading(QStringLiteral("<h2 id=\"([a-z]+)\">"));
    for (auto it = heading.globalMatch(page); it.hasNext();) ids << it.next().captured(1);
    return ids;
}

// For every language in the language list except English, the shipped page must exist, carry the
// English page's section ids in the same order, and declare its mapped `lang` attribute.
TEST(HelpFile, EveryLanguageShipsItsPageWithTheSameSections) {
    gui_test::load_shipped_language();
    const QString english = read_page(QStringLiteral("help.html"));
    const QStringList sections = section_ids(english);
    EXPECT_GE(sections.size(), 8);
    // The page's own language, as a browser takes it (fonts, hyphenation, reading aloud).
    const std::map<QString, QString> html_lang = {
        {"de", "de"}, {"es", "es"}, {"fr", "fr"}, {"it", "it"}, {"jp", "ja"},
        {"cn", "zh-Hans"}, {"hk", "zh-Hant"}, {"nl", "nl"}, {"pt", "pt"},
    };
    // The language code may differ from the page's `lang` attribute. For example, "jp" maps to
    // "ja" and "cn" to "zh-Hans".
    for (const QString& language : language_list) {
        const QString code = language_code_of(language);
        if (code == QLatin1String("en")) continue;
        SCOPED_TRACE(language.toStdString());
        const QString page = read_page(QStringLiteral("help_%1.html").arg(code));
        ASSERT_FALSE(page.isEmpty()) << "no help_" << code.toStdString() << ".html";
        EXPECT_EQ(section_ids(page), sections);
        // A language without an entry in `html_lang` stops the case here, before `at` would throw.
        ASSERT_TRUE(html_lang.count(code));
        EXPECT_TRUE(page.contains(QStringLiteral("<html lang=\"%1\">").arg(html_lang.at(code))));
        EXPECT_TRUE(page.contains(QLatin1String("</html>")));
    }
}

}  // namespace
