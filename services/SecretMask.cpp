#include "SecretMask.h"

#include <QCoreApplication>
#include <algorithm>
#include <mutex>

#include "Common.h"
#include "NamedValueMask.h"
#include "SecretForms.h"
#include "SettingsCache.h"

namespace VantorLib {

const QString SecretMask::kMask = QStringLiteral("***");

namespace {

const int kShortestMaskedValue = 4;

// The secrets' forms, made again when the secrets change.
struct KnownSecrets {
    std::mutex mutex;
    QStringList remembered;
    quint64 rememberedRevision = 1;
    quint64 checkedAtGeneration = 0;
    quint64 checkedAtRevision = 0;
    QStringList builtFrom;
    std::shared_ptr<const SecretForms> forms = std::make_shared<SecretForms>();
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

// Each secret and its Base64 (which a header or a stored value may carry),
// without the short ones, in one order.
QStringList maskedValues(const QStringList& secrets)
{
    QStringList all;
    for (const QString& secret : secrets)
        all << secret << QString::fromLatin1(secret.toUtf8().toBase64());
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const QString& value) { return value.size() < kShortestMaskedValue; }),
              all.end());
    all.removeDuplicates();
    all.sort();
    return all;
}

}  // namespace

QString SecretMask::apply(const QString& text)
{
    return masked(text, *knownSecrets(), false);
}

QString SecretMask::applyToStart(const QString& text, int keep, bool continues, int* leftOut)
{
    const std::shared_ptr<const SecretForms> secrets = knownSecrets();
    const int margin = secrets->longestForm();
    // A secret that the end of what is looked at halves stays unknown, within
    // the margin before that end. What the mask takes out shortens the text,
    // so what is looked at grows until its masked form holds the kept
    // characters and the margin.
    int looked = keep + margin;
    bool cut = text.size() > looked;
    QString shown = masked(cut ? text.left(looked) : text, *secrets, continues || cut);
    while (cut && shown.size() < keep + margin) {
        looked = looked > text.size() / 2 ? int(text.size()) : 2 * looked;
        cut = text.size() > looked;
        shown = masked(cut ? text.left(looked) : text, *secrets, continues || cut);
    }
    // A text that goes on beyond what it holds may itself end in half a secret.
    const int known = !cut && continues ? int(shown.size()) - margin : int(shown.size());
    int kept = std::max(0, std::min(keep, known));
    if (kept < shown.size() && kept > 0 && shown.at(kept - 1).isHighSurrogate())
        --kept;
    if (leftOut)
        *leftOut = shown.size() - kept + (cut ? text.size() - looked : 0);
    return shown.left(kept);
}

int SecretMask::longestForm()
{
    return knownSecrets()->longestForm();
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

QString SecretMask::masked(const QString& text, const SecretForms& secrets, bool continues)
{
    const QVector<SecretForms::Stretch> found = secrets.find(text);
    if (found.isEmpty())
        return NamedValueMask::apply(text, continues);
    QString withoutSecrets;
    int copied = 0;
    for (const SecretForms::Stretch& stretch : found) {
        withoutSecrets.append(text.constData() + copied, stretch.first - copied);
        withoutSecrets += kMask;
        copied = stretch.second;
    }
    withoutSecrets.append(text.constData() + copied, text.size() - copied);
    return NamedValueMask::apply(withoutSecrets, continues);
}

// The settings are read when the settings cache says they changed, outside
// the lock: reading them may log. The forms are made again only when the
// secrets read differ. Without an application object (before it is made,
// after it is gone) the settings are not read: the secrets read before stay
// in use.
std::shared_ptr<const SecretForms> SecretMask::knownSecrets()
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
            if (generation == secrets.checkedAtGeneration && secrets.rememberedRevision == secrets.checkedAtRevision)
                return secrets.forms;
        }
        values = storedSecrets();
    }
    std::lock_guard<std::mutex> lock(secrets.mutex);
    values = maskedValues(values + secrets.remembered);
    if (values != secrets.builtFrom) {
        secrets.forms = std::make_shared<const SecretForms>(values);
        secrets.builtFrom = values;
    }
    secrets.checkedAtGeneration = generation;
    secrets.checkedAtRevision = secrets.rememberedRevision;
    return secrets.forms;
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

}  // namespace VantorLib
