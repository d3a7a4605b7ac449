// Texts of Common: flag names, credentials, secrets, translations, time zone.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QTextStream>
#include <utility>
#include <vector>

#include "Common.h"
#include "Logger.h"

namespace VantorLib {

namespace {

using FlagName = std::pair<CPStateFlag, const char*>;

// Pairs each flag value with its own spelling as text, so a name in the lists below cannot drift
// from the flag it stands for.
#define FLAG(name) FlagName(name, #name)

// The order in which the page sees the names.
const std::vector<FlagName> kTextOrder{
    FLAG(OK), FLAG(GENERAL_ERROR), FLAG(CANCELLED), FLAG(TC_NOT_FOUND), FLAG(FILE_OR_DIR_NOT_FOUND),
    FLAG(FILE_EXISTS), FLAG(FILE_OPERATION_FAILED), FLAG(DIRECTORY_EXISTS), FLAG(GET_SUBDIRECTORIES_FAILED),
    FLAG(GET_TIMESTAMP_FAILED), FLAG(GET_CURRENT_USER_DATA_FAILED), FLAG(CANCEL_FAILED), FLAG(TC_CONNECTION_LOST),
    FLAG(DISK_FULL), FLAG(INVALID_CONTENT), FLAG(NOT_IMPLEMENTED), FLAG(INVALID_PARAMETER),
    FLAG(OPERATION_TIMED_OUT), FLAG(TRY_OPERATION_AGAIN), FLAG(WAIT_FOR_IDLING), FLAG(TC_BUSY), FLAG(SYSTEM_BUSY),
    FLAG(GET_CHALLENGE_TOKEN_FAILED), FLAG(FW_UPDATE_FAILED), FLAG(FACTORYRESET_FAILED)};

// The order of the log lines: no OK, but the export and entry failures.
const std::vector<FlagName> kLogOrder{
    FLAG(GENERAL_ERROR), FLAG(CANCELLED), FLAG(TC_NOT_FOUND), FLAG(FILE_OR_DIR_NOT_FOUND), FLAG(FILE_EXISTS),
    FLAG(FILE_OPERATION_FAILED), FLAG(DIRECTORY_EXISTS), FLAG(GET_SUBDIRECTORIES_FAILED),
    FLAG(GET_TIMESTAMP_FAILED), FLAG(GET_CURRENT_USER_DATA_FAILED), FLAG(CANCEL_FAILED), FLAG(TC_CONNECTION_LOST),
    FLAG(DISK_FULL), FLAG(INVALID_CONTENT), FLAG(NOT_IMPLEMENTED), FLAG(INVALID_PARAMETER),
    FLAG(OPERATION_TIMED_OUT), FLAG(TRY_OPERATION_AGAIN), FLAG(WAIT_FOR_IDLING), FLAG(TC_BUSY), FLAG(SYSTEM_BUSY),
    FLAG(GET_CHALLENGE_TOKEN_FAILED), FLAG(FW_UPDATE_FAILED), FLAG(FACTORYRESET_FAILED), FLAG(TC_EXPORT_FAILED),
    FLAG(GET_ENTRIES_FAILED)};

#undef FLAG

// Sixty-two characters, the digits and both cases of the Latin letters; generateSecret draws each
// one with equal chance.
const QString kAlphanum = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

QStringList jsonFileNames(const QString& folder)
{
    return QDir(folder).entryList(QStringList(QStringLiteral("*.json")));
}

// Example: translations_de.json loses .json, has its first underscore at index 12 and becomes de;
// en.json has no underscore and, like any name whose first underscore is at index 0, maps to en.
QString langCode(QString name)
{
    name.remove(QStringLiteral(".json"));
    if (name.indexOf(QLatin1Char('_')) < 1)
        return QStringLiteral("en");
    return name.remove(QStringLiteral("translations_"));
}

}  // namespace

// Joins the names of the set flags with a comma and a space, in kTextOrder order; TC_EXPORT_FAILED
// and GET_ENTRIES_FAILED are only in kLogOrder and never appear here.
QString Common::stringFromStateFlags(CPStateFlags flags)
{
    QString text;
    for (const FlagName& flag : kTextOrder) {
        if (flags.testFlag(flag.first))
            text += QLatin1String(flag.second) + QStringLiteral(", ");
    }
    // Drops the trailing separator; with no flag set the text is empty and stays empty.
    text.chop(2);
    return text;
}

void Common::logStateFlags(CPStateFlags flags)
{
    // One log line per set flag; OK is not in kLogOrder, so it is never logged.
    for (const FlagName& flag : kLogOrder) {
        if (flags.testFlag(flag.first))
            Logger::write(QStringLiteral("CPStateFlag: ") + QLatin1String(flag.second));
    }
}

QByteArray Common::createBasicAuth(const QString& user, const QString& password)
{
    // Both markers are filled at once, so a "%1" inside the user name stays text.
    return QStringLiteral("%0:%1").arg(user, password).toLatin1().toBase64();
}

QString Common::generateSecret(int length)
{
    QString secret;
    // A length of zero or less gives an empty text.
    for (int i = 0; i < length; ++i)
        secret += kAlphanum.at(int(QRandomGenerator::system()->bounded(quint32(kAlphanum.size()))));
    return secret;
}

QHash<QString, QString> Common::parseJSONFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Logger::write(QStringLiteral("Unable to open JSON file: ") + path);
        return {};
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    in.setAutoDetectUnicode(true);
    QScriptEngine engine;
    // The wrapping parentheses make a leading brace read as an object expression rather than a
    // block; path labels any script error.
    const QScriptValue result = engine.evaluate(QLatin1Char('(') + in.readAll() + QLatin1Char(')'), path, 1);
    if (engine.hasUncaughtException())
        return {};
    if (!result.isValid()) {
        Logger::write(QStringLiteral("JSON not valid!"));
        return {};
    }
    QHash<QString, QString> table;
    for (QScriptValueIterator it(result); it.hasNext();) {
        it.next();
        if (!it.value().isValid()) {
            Logger::write(QStringLiteral("Scriptvalue not valid. Aborting!"));
            return {};
        }
        // Each property is stored as its script text, so a nested object becomes its toString
        // form.
        table.insert(it.name(), it.value().toString());
    }
    return table;
}

QStringList Common::getAvailableLangCodes()
{
    // The folder below the working directory wins; the built-in resource is read only when that
    // folder holds no json file.
    QStringList names = jsonFileNames(QStringLiteral("resources/tr"));
    if (names.isEmpty())
        names = jsonFileNames(QStringLiteral(":/resources/tr"));
    QStringList codes;
    for (const QString& name : names)
        codes.append(langCode(name));
    codes.sort(Qt::CaseSensitive);
    return codes;
}

QString Common::getText(QHash<QString, QString>& texts, const QString& key)
{
    QString result = texts.value(key);
    const int open = result.indexOf(QLatin1Char('['));
    // No bracket, or a first ']' before the first '[', returns the looked-up text unchanged; a
    // missing key gives an empty text.
    if (open < 0 || open > result.indexOf(QLatin1Char(']')))
        return result;
    // The rounds are capped at the starting count of '[', so a name that is never found, or a text
    // that brings new brackets, cannot keep the loop going.
    const int rounds = result.count(QLatin1Char('['));
    for (int round = 0; round < rounds; ++round) {
        const int from = result.indexOf(QLatin1Char('['));
        const int to = result.indexOf(QLatin1Char(']'));
        if (from < 0 || to < from)
            break;
        const QString name = result.mid(from + 1, to - from - 1);
        const QString text = texts.value(name);
        // An unknown or empty name stays in place and is met again next round; replace swaps every
        // copy of the tag at once. Example: greet = Hi [n] and n = Kai give Hi Kai.
        if (!text.isEmpty())
            result.replace(QLatin1Char('[') + name + QLatin1Char(']'), text);
    }
    return result;
}

int Common::getTimezoneMinutes()
{
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime utc = local.toUTC();
    // The same wall-clock reading labelled UTC; its distance from the true UTC instant is the
    // offset. Example: 14:00 local at UTC+2 is 12:00 UTC, 7200 seconds apart, giving 120.
    const QDateTime wallClockAsUtc(local.date(), local.time(), Qt::UTC);
    return int(utc.secsTo(wallClockAsUtc) / 60);
}

}  // namespace VantorLib
