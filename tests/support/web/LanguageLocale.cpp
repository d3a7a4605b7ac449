/*
 * Turns a language code into a UTF-8 locale name. When this process's environment does not already
 * select exactly that locale, it reruns the current gtest test in a child of the same executable
 * with LANG set to it. The child's outcome becomes expectations of this test.
 */
#include "LanguageLocale.h"
#include "support/hang_limit.hpp"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The countries where the code alone does not name one.
const QHash<QString, QString> kCountries = {{"cs", "CZ"}, {"da", "DK"}, {"en", "US"}, {"ja", "JP"}, {"ko", "KR"},
                                             {"no", "NO"}, {"sv", "SE"}, {"pt", "PT"}};
// Norwegian's locale is written with the Bokmål code.
const QHash<QString, QString> kLocaleLanguages = {{"no", "nb"}};

// The child runs a whole test, whose waits each have the hang limit.
constexpr int kChildLimitMs = 4 * test_limits::kHangLimitMs;

}  // namespace

QByteArray LanguageLocale::of(const QString& language)
{
    if (language.contains('_'))
        return (language + ".UTF-8").toLatin1();
    // A code without an entry names its own country in capitals, e.g. "de" gives "de_DE.UTF-8",
    // while "no" gives "nb_NO.UTF-8" through both tables.
    const QString country = kCountries.value(language, language.toUpper());
    return (kLocaleLanguages.value(language, language) + '_' + country + ".UTF-8").toLatin1();
}

bool LanguageLocale::runElsewhereUnlessCurrent(const QString& language)
{
    const QByteArray locale = of(language);
    // LC_ALL and LC_CTYPE take precedence over LANG, and FC_LANG over fontconfig's use of the
    // locale, so only with all three empty does LANG alone decide.
    if (qgetenv("LANG") == locale && qEnvironmentVariableIsEmpty("LC_ALL") && qEnvironmentVariableIsEmpty("LC_CTYPE")
        && qEnvironmentVariableIsEmpty("FC_LANG"))
        return false;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE", "FC_LANG"})
        environment.remove(name);
    environment.insert("LANG", QString::fromLatin1(locale));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool ended = child.waitForFinished(kChildLimitMs);
    // A child still running at its limit is killed and given one more hang limit to end before its
    // output is read.
    if (!ended) {
        child.kill();
        child.waitForFinished(test_limits::kHangLimitMs);
    }
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "the test with LANG=" << locale.constData() << " failed:\n" << output.constData();
    // A filter that matched no test would also exit with 0, so the output must show that exactly
    // the one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << "the test did not run with LANG=" << locale.constData();
    return true;
}
