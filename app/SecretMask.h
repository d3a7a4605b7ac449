#pragma once
#include <QString>
#include <QStringList>

// Takes secrets out of a text that is about to be logged (page console
// lines above all, which carry request addresses and reply bodies):
// - the values of query or form fields and of JSON members whose names
//   speak of a token, secret, password or key ("?token=..." becomes
//   "?token=***", "\"password\":\"...\"" becomes "\"password\":\"***\""),
// - "Basic ..." and "Bearer ..." credentials,
// - the values themselves of the application key, the web-service and
//   proxy passwords, the encoded application login, and every value handed
//   to remember(), wherever they stand.
// Values shorter than four characters are only covered by the first two
// rules: masking them everywhere would blank out ordinary words.
// apply() and remember() may be called from any thread.
class SecretMask {
public:
    static QString apply(QString text);
    // A value (a password the user typed, a key a page received) that must
    // never reach the log from now on.
    static void remember(const QString& secret);

    static const QString kMask;

private:
    static QStringList knownSecrets();
    static QStringList storedSecrets();
    static void maskValue(QString& text, const QString& secret);
};
