#pragma once
#include <QString>

namespace VantorLib {

// The rules of the log mask that go by names, each one scan of the text
// (no pattern that could go back over it), applied in this order:
// - addresses (AddressMask),
// - "Basic ..." and "Bearer ..." credentials keep their scheme's name,
// - the values of the Authorization, Proxy-Authorization, Cookie and
//   Set-Cookie headers, to the end of the line or of the text quoted around
//   it, quoted parameters (Digest's) included,
// - the values of query, form and cookie fields ("name=value") and of JSON
//   members ("\"name\": \"value\"") whose names speak of a token, secret,
//   password, pass, key, signature, cookie, session or credential, or are
//   "sig" or "sid". A field's value does not end in a colon, comma, full
//   stop or closing parenthesis: those belong to the text around it. A
//   JSON member's value that the end of the text cuts is masked too.
// Names are matched in either case; word characters are ASCII ones.
// Static, any thread.
class NamedValueMask {
public:
    // continues: text is the start of a longer text (see AddressMask).
    static QString apply(const QString& text, bool continues);

private:
    static QString maskCredentials(const QString& text);
    static QString maskHeaders(const QString& text);
    static QString maskFields(const QString& text);
    static QString maskMembers(const QString& text);
};

}  // namespace VantorLib
