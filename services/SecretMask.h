#pragma once
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

namespace VantorLib {

// Takes secrets out of a text that is about to be logged. Logger masks every
// line it writes with it, so page console lines, reply bodies and addresses
// alike lose:
// - the values of query, form and cookie fields and of JSON members whose
//   names speak of a token, secret, password, pass, key, signature, cookie,
//   session or credential ("?token=..." becomes "?token=***",
//   "\"password\":\"...\"" becomes "\"password\":\"***\""),
// - "Basic ..." and "Bearer ..." credentials and the values of the
//   Authorization, Proxy-Authorization, Cookie and Set-Cookie headers,
// - the stored secrets (the application key, the web-service and proxy
//   passwords, every value handed to remember()) and the Base64 of each
//   login as Basic authorization carries it, in every form they travel in:
//   as they are, percent-encoded (hex in either case, a space also as "+"),
//   JSON-escaped ("\/", "\u0040"), or a mix of these.
// Values shorter than four characters are only covered by the name rules:
// masking them everywhere would blank out ordinary words.
// apply() and remember() may be called from any thread. A line logged while
// the mask reads the settings (on that thread) is masked by the name rules
// and the secrets read before.
class SecretMask {
public:
    static QString apply(QString text);
    // A value (a password the user typed, a key a page received) that must
    // never reach the log from now on.
    static void remember(const QString& secret);

    static const QString kMask;

private:
    static QVector<QRegularExpression> knownSecrets();
    static QStringList storedSecrets();
    // Matches secret in every form it travels in.
    static QRegularExpression formsOf(const QString& secret);
    static void maskNamedValues(QString& text);
};

}  // namespace VantorLib
