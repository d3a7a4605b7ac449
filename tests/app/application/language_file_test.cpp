/*
 * Checks LanguageFile's rules for language codes: which strings pass as a code, which codes are
 * mapped to another, and how a code becomes a translation file's path. Lookup prefers a file under
 * resources/tr in the working folder to the built-in ":/resources/tr" one, and codeOf reads the
 * code back from a file's name.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "LanguageFile.h"
#include "support/qt/QtPrinters.h"

TEST(language_file_test, accepts_only_what_looks_like_a_language_code)
{
    for (const char* code : {"de", "fil", "en_US", "zh-Hans", "zh-Hans-CN", "en_US_POSIX", "sr-Latn-RS"})
        EXPECT_EQ(LanguageFile::acceptedCode(code), code);
    // Rejected are codes with one or four letters first, an empty, one-letter or over-long part, a
    // doubled separator, spaces, path or quote characters and line breaks.
    for (const char* code : {"", "d", "deut", "de_", "de_A", "de__AT", "de AT", "de.json", "../de", "de/AT", "de'",
                             "de_ABCDEFGHI", "de\nAT", "de\n"})
        EXPECT_EQ(LanguageFile::acceptedCode(code), "") << code;
}

TEST(language_file_test, adjusts_the_codes_without_a_file_of_their_own)
{
    // Only these codes change: empty gives en, nb and nb_NO give no, zh-Hans gives zh_CN; the
    // hyphenated nb-NO and zh-Hans-CN pass through unchanged.
    const char* const cases[][2] = {{"zh-Hans", "zh_CN"}, {"", "en"}, {"nb_NO", "no"}, {"nb", "no"},
                                    {"zh-Hans-CN", "zh-Hans-CN"}, {"nb-NO", "nb-NO"}, {"de", "de"}};
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFile::adjustedCode(c[0]), c[1]) << c[0];
}

// A stored code splits at "_", the system's at "-"; the last part is dropped
// until a file is found.
TEST(language_file_test, finds_the_built_in_file_dropping_parts_of_the_code)
{
    struct Case {
        const char* code;
        char separator;
        const char* file;
    };
    // E.g. en_US_POSIX tries en_US then en; de-AT split at '_' is one unknown part, so no file;
    // zh-Hans-CN drops to zh, which has no file.
    const Case cases[] = {
        {"de_AT", '_', ":/resources/tr/translations_de.json"},
        {"zh_CN", '_', ":/resources/tr/translations_zh_CN.json"},
        {"en_US_POSIX", '_', ":/resources/tr/translations_en.json"},
        {"de-AT", '_', ""},
        {"xx", '_', ""},
        {"de-AT", '-', ":/resources/tr/translations_de.json"},
        {"en-US", '-', ":/resources/tr/translations_en.json"},
        {"zh-Hans-CN", '-', ""},
        {"zh_CN", '-', ":/resources/tr/translations_zh_CN.json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFile::find(c.code, QLatin1Char(c.separator)), c.file) << c.code << " " << c.separator;
}

TEST(language_file_test, file_in_the_working_folder_comes_before_the_built_in_one)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("resources/tr"));
    // An empty file is enough: only the file's existence is checked here.
    QFile local(folder.filePath("resources/tr/translations_de.json"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.close();
    // The working folder is restored before the expectations, so a failing one leaves later tests
    // in their usual folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString found = LanguageFile::find("de_AT", QLatin1Char('_'));
    // With no local English file, en still resolves to the built-in one, so the local folder wins
    // file by file.
    const QString english = LanguageFile::find("en", QLatin1Char('_'));
    QDir::setCurrent(previous);
    EXPECT_EQ(found, "resources/tr/translations_de.json");
    EXPECT_EQ(english, ":/resources/tr/translations_en.json");
}

TEST(language_file_test, code_of_a_file_is_its_name_after_the_first_underscore)
{
    EXPECT_EQ(LanguageFile::codeOf(":/resources/tr/translations_zh_CN.json"), "zh_CN");
    EXPECT_EQ(LanguageFile::codeOf("resources/tr/translations_de.json"), "de");
    EXPECT_EQ(LanguageFile::codeOf(LanguageFile::builtInEnglish()), "en");
    EXPECT_EQ(LanguageFile::firstName("de_AT"), "resources/tr/translations_de_AT.json");
}
