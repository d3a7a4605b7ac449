/*
 * Turns language codes into translation file paths and back, as text work plus file-existence
 * tests. Callers clean a code with acceptedCode and adjustedCode before find, which shortens it
 * step by step through existing().
 */
#include "LanguageFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kNamePattern = QStringLiteral("resources/tr/translations_%0.json");
const QString kJson = QStringLiteral(".json");

}  // namespace

QString LanguageFile::acceptedCode(const QString& code)
{
    // The whole text: "$" alone would also accept a final line break.
    static const QRegularExpression languageCode(QStringLiteral("\\A[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})*\\z"));
    return languageCode.match(code).hasMatch() ? code : QString();
}

QString LanguageFile::adjustedCode(const QString& code)
{
    if (code == QLatin1String("zh-Hans"))
        return QStringLiteral("zh_CN");
    if (code.isEmpty())
        return QStringLiteral("en");
    if (code == QLatin1String("nb_NO") || code == QLatin1String("nb"))
        return QStringLiteral("no");
    return code;
}

QString LanguageFile::firstName(const QString& code)
{
    return kNamePattern.arg(code);
}

QString LanguageFile::find(const QString& code, QChar separator)
{
    QStringList parts = firstName(code).split(separator);
    // The suffix is cut from the last part so that each shorter join adds it exactly once; for
    // "de-AT" with "-", the tries are translations_de_AT.json, then translations_de.json.
    parts.last().remove(kJson);
    for (;;) {
        const QString file = existing(parts.join(QLatin1Char('_')) + kJson);
        if (!file.isEmpty())
            return file;
        // A single remaining part cannot be shortened any further, so the search ends empty.
        if (parts.size() < 2)
            return QString();
        parts.removeLast();
    }
}

QString LanguageFile::builtInEnglish()
{
    return QStringLiteral(":/") + firstName(QStringLiteral("en"));
}

QString LanguageFile::codeOf(const QString& file)
{
    return QFileInfo(file).fileName().section(QLatin1Char('_'), 1, -1).remove(kJson);
}

QString LanguageFile::existing(const QString& name)
{
    // A file under the working folder wins over the built-in copy of the same name.
    if (QFileInfo(name).isFile())
        return name;
    const QString builtIn = QStringLiteral(":/") + name;
    return QFileInfo(builtIn).isFile() ? builtIn : QString();
}
