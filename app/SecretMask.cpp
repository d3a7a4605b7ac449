/*
 * Masks secrets in text bound for the log: apply() first blanks every known secret value (stored
 * settings plus remembered ones), then rewrites credentials, secret-named fields and JSON members
 * by pattern. knownSecrets() rereads the stored settings only when SettingsCache's generation
 * moves, and one mutex guards both the remembered list and that cache.
 */
#include "SecretMask.h"

#include <QRegularExpression>
#include <QUrl>
#include <mutex>

#include "Common.h"
#include "SettingsCache.h"

using VantorLib::Common;

const QString SecretMask::kMask = QStringLiteral("***");

namespace {

const int kShortestMaskedValue = 4;

std::mutex& rememberedMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList& remembered()
{
    static QStringList secrets;
    return secrets;
}

// A name counts as secret when it holds one of these words anywhere among word characters, dots
// and hyphens, so "api_key" and "x.token.id" both match.
const QString kSecretName = QStringLiteral("[\\w.\\-]*(?:token|secret|passw|pwd|key)[\\w.\\-]*");

// An empty secret yields an empty string, which maskValue skips as shorter than four characters.
QString encodedLogin(const QString& nameKey, const QString& secretKey)
{
    const QString secret = SettingsCache::value(secretKey);
    if (secret.isEmpty())
        return QString();
    return QString::fromLatin1(Common::createBasicAuth(SettingsCache::value(nameKey), secret));
}

}  // namespace

QString SecretMask::apply(QString text)
{
    static const QRegularExpression credential(QStringLiteral("\\b(Basic|Bearer)\\s+[A-Za-z0-9+/=._~\\-]+"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The value ends at "&", whitespace, "#", a quote or an angle bracket, so "?token=abc&x=1"
    // becomes "?token=***&x=1".
    static const QRegularExpression field(QStringLiteral("\\b(") + kSecretName + QStringLiteral(")=[^&\\s#\"'<>]+"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The value may hold escaped quotes; the replacement also drops the whitespace around the
    // colon.
    static const QRegularExpression member(
        QStringLiteral("\"(") + kSecretName + QStringLiteral(")\"\\s*:\\s*\"(?:[^\"\\\\]|\\\\.)+\""),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& secret : knownSecrets())
        maskValue(text, secret);
    text.replace(credential, QStringLiteral("\\1 ") + kMask);
    text.replace(field, QStringLiteral("\\1=") + kMask);
    text.replace(member, QStringLiteral("\"\\1\":\"") + kMask + QLatin1Char('"'));
    return text;
}

void SecretMask::remember(const QString& secret)
{
    std::lock_guard<std::mutex> lock(rememberedMutex());
    if (!secret.isEmpty() && !remembered().contains(secret))
        remembered().append(secret);
}

QStringList SecretMask::knownSecrets()
{
    std::lock_guard<std::mutex> lock(rememberedMutex());
    // The cache is filled on the first call (it starts empty) and again whenever the settings
    // generation differs from the one last read.
    static quint64 readAtGeneration = 0;
    static QStringList stored;
    const quint64 generation = SettingsCache::generation();
    if (stored.isEmpty() || generation != readAtGeneration) {
        stored = storedSecrets();
        readAtGeneration = generation;
    }
    // Stored values come first, then remembered ones, copied under the lock so callers iterate
    // without it.
    return stored + remembered();
}

// Read once per change of the settings, in this process or in the file on
// disk (SettingsCache): every page console line is masked.
QStringList SecretMask::storedSecrets()
{
    return {SettingsCache::value(QStringLiteral("apploginapikey")),
            SettingsCache::value(QStringLiteral("zemraloginpass")),
            SettingsCache::value(QStringLiteral("proxypassword")),
            encodedLogin(QStringLiteral("apploginname"), QStringLiteral("apploginapikey")),
            encodedLogin(QStringLiteral("zemraloginname"), QStringLiteral("zemraloginpass"))};
}

void SecretMask::maskValue(QString& text, const QString& secret)
{
    // For example, "abc" is left alone here and only the pattern rules can cover it.
    if (secret.size() < kShortestMaskedValue)
        return;
    text.replace(secret, kMask);
    // The percent-encoded form is masked too, as a secret in a query appears encoded; it is
    // skipped when encoding changes nothing.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (encoded != secret)
        text.replace(encoded, kMask);
}
