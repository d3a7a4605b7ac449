/*
 * Masks secret values in a line of text in five passes. The first pass handles addresses, then the
 * credential after a Basic or Bearer scheme, then an authorization or cookie header's value. The
 * last two handle a name=value field and a quoted "name": "value" member whose name speaks of a
 * secret. Every pass builds its output through Rewrite and matches ASCII letters in either case.
 * Credentials come before headers, so a header that carries a scheme keeps the scheme visible and
 * is then left alone.
 */
#include "NamedValueMask.h"

#include "AddressMask.h"
#include "SecretMask.h"

namespace VantorLib {

namespace {

// ASCII only: any other character, accented letters included, is a non-word character and so makes
// a boundary.
bool isWord(QChar c)
{
    const ushort code = c.unicode();
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') ||
           code == '_';
}

bool isNameCharacter(QChar c)
{
    // Dots and dashes join words, so "x-api.key" is one name.
    return isWord(c) || c == QLatin1Char('.') || c == QLatin1Char('-');
}

bool isBlank(QChar c)
{
    const ushort code = c.unicode();
    return code == ' ' || (code >= '\t' && code <= '\r');
}

bool isCredentialCharacter(QChar c)
{
    const ushort code = c.unicode();
    return isWord(c) || code == '+' || code == '/' || code == '=' || code == '.' || code == '~' || code == '-';
}

// Ends a field's value: "&", a blank, "#", quotes, angle brackets, ";".
bool endsFieldValue(QChar c)
{
    const ushort code = c.unicode();
    return isBlank(c) || code == '&' || code == '#' || code == '"' || code == '\'' || code == '<' || code == '>' ||
           code == ';';
}

// The text around a field's value, not the value's own last character.
bool followsFieldValue(QChar c)
{
    const ushort code = c.unicode();
    // In "key=abc." the full stop stays visible and only "abc" is masked.
    return code == ':' || code == ',' || code == '.' || code == ')';
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isBoundary(const QString& text, int at)
{
    const bool wordBefore = at > 0 && isWord(text.at(at - 1));
    const bool wordAfter = at < text.size() && isWord(text.at(at));
    // A boundary is where word-ness changes; outside the text counts as non-word.
    return wordBefore != wordAfter;
}

ushort asciiLower(ushort code)
{
    return code >= 'A' && code <= 'Z' ? ushort(code | 0x20) : code;
}

// word (lower-case ASCII) stands at at, in either case.
bool standsAt(const QString& text, int at, QLatin1String word)
{
    if (at + word.size() > text.size())
        return false;
    const QChar* characters = text.constData() + at;
    for (int i = 0; i < word.size(); ++i) {
        if (asciiLower(characters[i].unicode()) != ushort(word.at(i).unicode()))
            return false;
    }
    return true;
}

int skipBlanks(const QString& text, int at)
{
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    return at;
}

bool isShortSecretName(const QString& text, int from, int to)
{
    // Only a name of exactly three letters counts here: "signal" does not qualify.
    return to - from == 3 && (standsAt(text, from, QLatin1String("sig")) || standsAt(text, from, QLatin1String("sid")));
}

// A name that speaks of a secret: it holds one of the words, or it is
// "sig" or "sid".
bool namesSecret(const QString& text, int from, int to)
{
    static const QLatin1String words[] = {
        QLatin1String("token"),     QLatin1String("secret"),     QLatin1String("pass"),
        QLatin1String("pwd"),       QLatin1String("key"),        QLatin1String("signature"),
        QLatin1String("credential"), QLatin1String("cookie"),    QLatin1String("session"),
    };
    // A word anywhere in the name counts: "apikey" and "monkey" both hold "key".
    for (int at = from; at < to; ++at) {
        const ushort first = asciiLower(text.at(at).unicode());
        for (const QLatin1String& word : words) {
            if (ushort(word.at(0).unicode()) == first && at + word.size() <= to && standsAt(text, at, word))
                return true;
        }
    }
    return isShortSecretName(text, from, to);
}

// The text with stretches replaced, built only when one is.
class Rewrite {
public:
    explicit Rewrite(const QString& text) : _text(text) {}

    // Calls must come in increasing, non-overlapping order; the stretch between them is copied
    // unchanged.
    void replace(int from, int to, const QString& with)
    {
        _result.append(_text.constData() + _copied, from - _copied);
        _result += with;
        _copied = to;
        _changed = true;
    }

    QString result()
    {
        if (!_changed)
            return _text;
        _result.append(_text.constData() + _copied, _text.size() - _copied);
        return _result;
    }

private:
    // The caller's text is held by reference: a Rewrite must not outlive it.
    const QString& _text;
    QString _result;
    int _copied = 0;
    bool _changed = false;
};

// The end of a header's value that begins at from: to the end of the line,
// quoted stretches included; an unclosed quote ends it.
int headerValueEnd(const QString& text, int from)
{
    // Quotes matter only when one is left open, and then the value stops before it: for abc "de
    // from index 0, the end is index 4.
    int at = from;
    while (at < text.size() && !isLineEnd(text.at(at))) {
        if (text.at(at) != QLatin1Char('"')) {
            ++at;
            continue;
        }
        int closing = at + 1;
        while (closing < text.size() && text.at(closing) != QLatin1Char('"') && !isLineEnd(text.at(closing)))
            ++closing;
        if (closing == text.size() || text.at(closing) != QLatin1Char('"'))
            break;
        at = closing + 1;
    }
    return at;
}

bool startsCredential(const QString& text, int at)
{
    // A scheme counts only when a blank follows it, as in "Bearer x".
    for (const QLatin1String scheme : {QLatin1String("basic"), QLatin1String("bearer")}) {
        if (standsAt(text, at, scheme) && at + scheme.size() < text.size() && isBlank(text.at(at + scheme.size())))
            return true;
    }
    return false;
}

}  // namespace

QString NamedValueMask::apply(const QString& text, bool continues)
{
    // continues is passed to AddressMask only.
    return maskMembers(maskFields(maskHeaders(maskCredentials(AddressMask::maskAddresses(text, continues)))));
}

QString NamedValueMask::maskCredentials(const QString& text)
{
    // Without a "b" no scheme can stand, so no scan is made.
    if (!text.contains(QLatin1Char('b')) && !text.contains(QLatin1Char('B')))
        return text;
    Rewrite rewrite(text);
    for (int at = 0; at < text.size(); ++at) {
        const ushort first = text.at(at).unicode() | 0x20;
        // |0x20 lowers an ASCII letter; the scheme must begin a word, unlike in "xbasic".
        if (first != 'b' || !isBoundary(text, at))
            continue;
        for (const QLatin1String scheme : {QLatin1String("basic"), QLatin1String("bearer")}) {
            if (!standsAt(text, at, scheme))
                continue;
            const int blanks = at + scheme.size();
            const int credential = skipBlanks(text, blanks);
            int end = credential;
            while (end < text.size() && isCredentialCharacter(text.at(end)))
                ++end;
            // At least one blank and one credential character must follow: "Bearer:" is left as it
            // is.
            if (credential == blanks || end == credential)
                break;
            // "BEARER   ab.c~d" becomes "BEARER " and the mask: the scheme keeps its spelling.
            rewrite.replace(at, end, text.mid(at, scheme.size()) + QLatin1Char(' ') + SecretMask::kMask);
            at = end - 1;
            break;
        }
    }
    return rewrite.result();
}

QString NamedValueMask::maskHeaders(const QString& text)
{
    static const QLatin1String names[] = {QLatin1String("proxy-authorization"), QLatin1String("authorization"),
                                          QLatin1String("set-cookie"), QLatin1String("cookie")};
    if (!text.contains(QLatin1Char(':')))
        return text;
    Rewrite rewrite(text);
    for (int at = 0; at < text.size(); ++at) {
        const ushort first = text.at(at).unicode() | 0x20;
        if ((first != 'a' && first != 'c' && first != 'p' && first != 's') || !isBoundary(text, at))
            continue;
        for (const QLatin1String& name : names) {
            if (!standsAt(text, at, name))
                continue;
            const int colon = skipBlanks(text, at + name.size());
            // A colon must follow; break gives up this position, since at most one name fits it.
            if (colon == text.size() || text.at(colon) != QLatin1Char(':'))
                break;
            const int value = skipBlanks(text, colon + 1);
            // Before the value's end is sought: a line of many such headers
            // would otherwise be scanned to its end once for each.
            if (startsCredential(text, value))
                break;
            const int end = headerValueEnd(text, value);
            if (end == value)
                break;
            // "Cookie :  a=b; c=d" becomes "Cookie: " and the mask: the whole value to the line
            // end goes, and the spacing is normalised.
            rewrite.replace(at, end, text.mid(at, name.size()) + QStringLiteral(": ") + SecretMask::kMask);
            at = end - 1;
            break;
        }
    }
    return rewrite.result();
}

// At each "=": the name is the run of name characters before it, from its
// first word boundary (or "sig", "sid" at its end), the value the run after
// it up to a character that ends a value.
QString NamedValueMask::maskFields(const QString& text)
{
    Rewrite rewrite(text);
    // The end of the last masked value: no later name reaches back into it.
    int done = 0;
    for (int equals = text.indexOf(QLatin1Char('=')); equals >= 0; equals = text.indexOf(QLatin1Char('='), equals + 1)) {
        int runStart = equals;
        while (runStart > done && isNameCharacter(text.at(runStart - 1)))
            --runStart;
        int nameStart = runStart;
        // Leading dots or dashes are dropped: in ".-token=x" the name is "token".
        while (nameStart < equals && !isBoundary(text, nameStart))
            ++nameStart;
        if (nameStart == equals)
            continue;
        if (!namesSecret(text, nameStart, equals)) {
            // Otherwise the last three characters may still be "sig" or "sid" starting a word:
            // "x.sig=abc" keeps "x.sig=" and masks "abc".
            nameStart = equals - 3;
            if (nameStart < runStart || !isBoundary(text, nameStart) || !isShortSecretName(text, nameStart, equals))
                continue;
        }
        int end = equals + 1;
        while (end < text.size() && !endsFieldValue(text.at(end)))
            ++end;
        while (end > equals + 1 && followsFieldValue(text.at(end - 1)))
            --end;
        // An empty value, as in "key=&a=b", is not masked.
        if (end == equals + 1)
            continue;
        rewrite.replace(nameStart, end, text.mid(nameStart, equals - nameStart) + QLatin1Char('=') + SecretMask::kMask);
        done = end;
        // Resumes after the value, so the padding of "key=ab==" is not read as another field.
        equals = end - 1;
    }
    return rewrite.result();
}

// "\"name\" : \"value\"", the value with its escapes.
QString NamedValueMask::maskMembers(const QString& text)
{
    Rewrite rewrite(text);
    for (int quote = text.indexOf(QLatin1Char('"')); quote >= 0; quote = text.indexOf(QLatin1Char('"'), quote + 1)) {
        int nameEnd = quote + 1;
        while (nameEnd < text.size() && isNameCharacter(text.at(nameEnd)))
            ++nameEnd;
        // The name must be a run of name characters closed at once by a quote, and it must name a
        // secret.
        if (nameEnd == quote + 1 || nameEnd == text.size() || text.at(nameEnd) != QLatin1Char('"') ||
            !namesSecret(text, quote + 1, nameEnd))
            continue;
        const int colon = skipBlanks(text, nameEnd + 1);
        if (colon == text.size() || text.at(colon) != QLatin1Char(':'))
            continue;
        const int opening = skipBlanks(text, colon + 1);
        // Only a string value is masked; a number or object is left.
        if (opening == text.size() || text.at(opening) != QLatin1Char('"'))
            continue;
        int at = opening + 1;
        while (at < text.size() && text.at(at) != QLatin1Char('"')) {
            // A backslash skips the character it escapes; one before a line feed or at the end
            // stops the scan.
            if (text.at(at) != QLatin1Char('\\'))
                ++at;
            else if (at + 1 < text.size() && text.at(at + 1) != QLatin1Char('\n'))
                at += 2;
            else
                break;
        }
        const bool closed = at < text.size() && text.at(at) == QLatin1Char('"');
        const bool cutByTheEnd = at >= text.size();
        // A value is masked when its quote closes or the text ends inside it; an empty string or a
        // value stopped by an escape is left.
        if (at == opening + 1 || (!closed && !cutByTheEnd))
            continue;
        const int end = closed ? at + 1 : text.size();
        // Rewritten compactly as "name":"" around the mask, with the closing quote added even to a
        // cut value.
        rewrite.replace(quote, end,
                        QLatin1Char('"') + text.mid(quote + 1, nameEnd - quote - 1) + QStringLiteral("\":\"") +
                            SecretMask::kMask + QLatin1Char('"'));
        // Resumes after the value, so its quotes are not tried as names.
        quote = end - 1;
    }
    return rewrite.result();
}

}  // namespace VantorLib
