#include "SecretMask.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>

#include "Common.h"
#include "SettingsCache.h"

namespace VantorLib {

const QString SecretMask::kMask = QStringLiteral("***");

namespace {

const int kShortestMaskedValue = 4;

// The secrets' patterns, rebuilt when the settings or the remembered values
// change.
struct KnownSecrets {
    std::mutex mutex;
    QStringList remembered;
    quint64 rememberedRevision = 1;
    quint64 builtAtGeneration = 0;
    quint64 builtAtRevision = 0;
    QVector<QRegularExpression> forms;
};

KnownSecrets& known()
{
    static KnownSecrets secrets;
    return secrets;
}

// Set while this thread reads the settings for the mask: a line that the
// settings log meanwhile must not read them again.
thread_local bool readingSettings = false;

struct ReadingSettings {
    ReadingSettings() { readingSettings = true; }
    ~ReadingSettings() { readingSettings = false; }
};

const QString kSecretName = QStringLiteral(
    "(?:[\\w.\\-]*(?:token|secret|pass|pwd|key|signature|credential|cookie|session)[\\w.\\-]*|sig|sid)");

struct NameRule {
    QRegularExpression pattern;
    QString replacement;
};

// Applied in this order: a Basic or Bearer credential keeps its scheme's
// name, so the header rule leaves it alone. A header's value goes to the
// end of the line or of the text quoted around it, quoted parameters
// (Digest's) included. A field's value does not end in a colon, comma,
// full stop or closing parenthesis: those belong to the text around it.
const QVector<NameRule>& nameRules()
{
    const auto rule = [](const QString& pattern, const QString& replacement) {
        return NameRule{QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), replacement};
    };
    static const QVector<NameRule> rules = {
        rule(QStringLiteral("\\b(Basic|Bearer)\\s+[A-Za-z0-9+/=._~\\-]+"), QStringLiteral("\\1 ") + SecretMask::kMask),
        rule(QStringLiteral("\\b((?:Proxy-)?Authorization|(?:Set-)?Cookie)\\s*:\\s*+(?!(?:Basic|Bearer)\\s)"
                            "(?:[^\\r\\n\"]|\"[^\\r\\n\"]*\")+"),
             QStringLiteral("\\1: ") + SecretMask::kMask),
        rule(QStringLiteral("\\b(") + kSecretName + QStringLiteral(")=[^&\\s#\"'<>;]*[^&\\s#\"'<>;:,.)]"),
             QStringLiteral("\\1=") + SecretMask::kMask),
        rule(QStringLiteral("\"(") + kSecretName + QStringLiteral(")\"\\s*:\\s*\"(?:[^\"\\\\]|\\\\.)+\""),
             QStringLiteral("\"\\1\":\"") + SecretMask::kMask + QLatin1Char('"')),
    };
    return rules;
}

QString hex(uint value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

// One character as it may travel: itself, its UTF-8 bytes percent-encoded,
// a JSON \u escape, "+" for a space in a form, a JSON-escaped "/", '"' or
// "\".
QString characterForms(uint code)
{
    const QString character = QString::fromUcs4(&code, 1);
    QStringList forms{QRegularExpression::escape(character)};
    QString percent;
    for (const char byte : character.toUtf8())
        percent += QLatin1Char('%') + hex(uchar(byte), 2);
    forms << QStringLiteral("(?i:") + percent + QLatin1Char(')');
    if (code <= 0xFFFF)
        forms << QStringLiteral("(?i:\\\\u") + hex(code, 4) + QLatin1Char(')');
    if (code == ' ')
        forms << QStringLiteral("\\+");
    if (code == '/' || code == '"' || code == '\\')
        forms << QStringLiteral("\\\\") + QRegularExpression::escape(character);
    return QStringLiteral("(?:") + forms.join(QLatin1Char('|')) + QLatin1Char(')');
}

// The Base64 of each secret, which a header or a stored value may carry.
QStringList withBase64(const QStringList& secrets)
{
    QStringList all = secrets;
    for (const QString& secret : secrets)
        all << QString::fromLatin1(secret.toUtf8().toBase64());
    return all;
}

}  // namespace

QString SecretMask::apply(QString text)
{
    for (const QRegularExpression& secret : knownSecrets())
        text.replace(secret, kMask);
    maskNamedValues(text);
    return text;
}

void SecretMask::remember(const QString& secret)
{
    KnownSecrets& secrets = known();
    std::lock_guard<std::mutex> lock(secrets.mutex);
    if (!secret.isEmpty() && !secrets.remembered.contains(secret)) {
        secrets.remembered.append(secret);
        ++secrets.rememberedRevision;
    }
}

void SecretMask::maskNamedValues(QString& text)
{
    for (const NameRule& rule : nameRules())
        text.replace(rule.pattern, rule.replacement);
}

// The settings are read once per change (SettingsCache), outside the lock:
// reading them may log. Without an application object (before it is made,
// after it is gone) the settings are not read: the secrets read before
// stay in use.
QVector<QRegularExpression> SecretMask::knownSecrets()
{
    KnownSecrets& secrets = known();
    if (readingSettings || !QCoreApplication::instance()) {
        std::lock_guard<std::mutex> lock(secrets.mutex);
        return secrets.forms;
    }
    QStringList values;
    quint64 generation = 0;
    {
        ReadingSettings reading;
        generation = SettingsCache::generation();
        {
            std::lock_guard<std::mutex> lock(secrets.mutex);
            if (generation == secrets.builtAtGeneration && secrets.rememberedRevision == secrets.builtAtRevision)
                return secrets.forms;
        }
        values = storedSecrets();
    }
    std::lock_guard<std::mutex> lock(secrets.mutex);
    values = withBase64(values + secrets.remembered);
    values.removeDuplicates();
    // The longest first, so that a secret holding another goes whole.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QVector<QRegularExpression> forms;
    for (const QString& value : values) {
        if (value.size() >= kShortestMaskedValue)
            forms << formsOf(value);
    }
    secrets.forms = forms;
    secrets.builtAtGeneration = generation;
    secrets.builtAtRevision = secrets.rememberedRevision;
    return forms;
}

// The application key and the passwords, and each login as Basic
// authorization carries it (Base64 of the Latin-1 "name:secret").
QStringList SecretMask::storedSecrets()
{
    static const QPair<QString, QString> logins[] = {
        {QStringLiteral("apploginname"), QStringLiteral("apploginapikey")},
        {QStringLiteral("zemraloginname"), QStringLiteral("zemraloginpass")},
        {QStringLiteral("proxyusername"), QStringLiteral("proxypassword")},
    };
    QStringList secrets;
    for (const auto& login : logins) {
        const QString secret = SettingsCache::value(login.second);
        if (secret.isEmpty())
            continue;
        secrets << secret
                << QString::fromLatin1(Common::createBasicAuth(SettingsCache::value(login.first), secret));
    }
    return secrets;
}

QRegularExpression SecretMask::formsOf(const QString& secret)
{
    QString pattern;
    for (const uint code : secret.toUcs4())
        pattern += characterForms(code);
    QRegularExpression forms(pattern);
    forms.optimize();
    return forms;
}

}  // namespace VantorLib
