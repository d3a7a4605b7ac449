#pragma once
#include <QChar>
#include <QString>

// Finds the translation file for a language code: first a file below the
// working folder ("resources/tr/translations_<code>.json"), then the same
// name among the built-in resources, dropping the code's last part until a
// file is found. All functions are pure look-ups; none logs.
class LanguageFile {
public:
    // code when it looks like a language code ("de", "en_US", "zh-Hans"),
    // else an empty text: the code reaches file names and page script.
    static QString acceptedCode(const QString& code);
    // "zh-Hans" becomes "zh_CN", an empty code "en", "nb_NO" and "nb" "no".
    static QString adjustedCode(const QString& code);
    // The first name searched for code: "resources/tr/translations_<code>.json".
    static QString firstName(const QString& code);
    // The file for code, whose parts are split at separator ("_" for a
    // stored code, "-" for the system's); empty when there is none.
    static QString find(const QString& code, QChar separator);
    // The built-in English file, the fallback.
    static QString builtInEnglish();
    // The language code a file stands for: its name after the first "_",
    // without ".json" ("translations_zh_CN.json" gives "zh_CN").
    static QString codeOf(const QString& file);

private:
    static QString existing(const QString& name);
};
