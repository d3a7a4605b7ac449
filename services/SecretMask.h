#pragma once
#include <QString>
#include <QStringList>
#include <memory>

namespace VantorLib {

class SecretForms;

// Takes secrets out of a text that is about to be logged. Logger masks every
// line it writes with it, so page console lines, reply bodies and addresses
// alike lose:
// - the stored secrets (the application key, the web-service and proxy
//   passwords, every value handed to remember()) and the Base64 of each
//   login as Basic authorization carries it, in every form they travel in
//   (SecretForms),
// - user info, query values and fragments of addresses, and the values of
//   fields, members and headers whose names speak of a secret
//   (NamedValueMask).
// Values shorter than four characters are only covered by the name rules:
// masking them everywhere would blank out ordinary words.
// The time is linear in the text, whatever it holds; applyToStart() masks
// only the part of a long text that is kept. The stored secrets' forms are
// made again only when a secret changed (the settings cache tells when the
// settings did). apply(), applyToStart() and remember() may be called from
// any thread. A line logged while the mask reads the settings (on that
// thread) is masked by the name rules and the secrets read before.
class SecretMask {
public:
    static QString apply(const QString& text);
    // The first keep characters of text as the log shows them (a character
    // beyond the first plane is not split): masked with as many characters
    // beyond the cut as the longest form of a stored secret (more where the
    // mask shortens the text), so that a secret that stands across the cut is
    // found whole, then cut. continues: text
    // is itself the start of a longer text. leftOut, when given, is set to
    // the number of characters of the masked text not kept.
    static QString applyToStart(const QString& text, int keep, bool continues = false, int* leftOut = nullptr);
    // How many characters the longest form of a stored secret takes.
    static int longestForm();
    // A value (a password the user typed, a key a page received) that must
    // never reach the log from now on.
    static void remember(const QString& secret);

    static const QString kMask;

private:
    static std::shared_ptr<const SecretForms> knownSecrets();
    static QStringList storedSecrets();
    static QString masked(const QString& text, const SecretForms& secrets, bool continues);
};

}  // namespace VantorLib
