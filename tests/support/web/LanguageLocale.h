#pragma once

#include <QByteArray>
#include <QString>

// A page test in a language sees the faces that a user of that language
// sees: fontconfig resolves the pages' families ("Helvetica", "sans-serif")
// by the language of the process's locale, once per process (with LANG
// ja_JP.UTF-8 every text of a page, Latin included, is drawn in the Japanese
// CJK face). So the test runs in a process whose LANG is the language's
// locale: this one when it has it, else a child process that runs just the
// current test. GUI thread only.
class LanguageLocale
{
public:
    // The locale of a translation's language code: "ja" gives "ja_JP.UTF-8".
    static QByteArray of(const QString& language);
    // True when the current test was run in a child process with the
    // language's locale, its result added to this test's (the caller then
    // returns); false when this process has the locale and the test goes on.
    static bool runElsewhereUnlessCurrent(const QString& language);
};
