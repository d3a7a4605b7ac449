#include "AddressMask.h"

#include <algorithm>

#include "SecretMask.h"

namespace VantorLib {

namespace {

const QLatin1String kSchemeMark("://");

bool isSchemeCharacter(QChar c)
{
    const ushort code = c.unicode();
    // Only ASCII letters and digits count, plus '+', '.' and '-', so a scheme never takes in a
    // non-ASCII letter standing before it.
    return (code < 0x80 && (c.isLetterOrNumber())) || code == '+' || code == '.' || code == '-';
}

bool isAsciiLetter(QChar c)
{
    const ushort code = c.unicode();
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

bool endsAddress(QChar c)
{
    const ushort code = c.unicode();
    return code <= 0x20 || code == 0x7F || code == '"' || code == '\'' || code == '<' || code == '>' || code == '`';
}

bool closesText(QChar c)
{
    switch (c.unicode()) {
    case '.': case ',': case ':': case ';': case ')': case ']': case '}': case '!': case '?':
        return true;
    default:
        return false;
    }
}

bool endsHost(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#');
}

void append(QString& to, QStringView part)
{
    to.append(part.data(), int(part.size()));
}

// Where the scheme of the mark at colon begins; colon when there is none.
int schemeStart(const QString& text, int colon, int notBefore)
{
    int start = colon;
    while (start > notBefore && isSchemeCharacter(text.at(start - 1)))
        --start;
    while (start < colon && !isAsciiLetter(text.at(start)))
        ++start;
    return start;
}

}  // namespace

QString AddressMask::maskedQuery(QStringView query)
{
    QString masked;
    appendMaskedQuery(masked, query);
    return masked;
}

void AddressMask::appendMaskedQuery(QString& masked, QStringView query)
{
    const int first = masked.size();
    int itemStart = 0;
    // The bound is <= so that an empty query, or a trailing '&', still yields one item. With the
    // mask written ***, "a=1&" becomes "a=***&***".
    while (itemStart <= query.size()) {
        int itemEnd = query.indexOf(QLatin1Char('&'), itemStart);
        if (itemEnd < 0)
            itemEnd = query.size();
        const QStringView item = query.mid(itemStart, itemEnd - itemStart);
        const int equals = item.indexOf(QLatin1Char('='));
        // A separator goes before every item this call wrote except the first, even when masked
        // already held text from before.
        if (masked.size() > first)
            masked += QLatin1Char('&');
        if (equals >= 0)
            append(masked, item.left(equals + 1));
        masked += SecretMask::kMask;
        itemStart = itemEnd + 1;
    }
}

QString AddressMask::maskAddresses(const QString& text, bool continues)
{
    QString masked;
    int copied = 0;
    int from = 0;
    for (int mark = text.indexOf(kSchemeMark); mark >= 0; mark = text.indexOf(kSchemeMark, from)) {
        const int start = schemeStart(text, mark, copied);
        const int runEnd = addressRunEnd(text, mark + kSchemeMark.size());
        const int end = withoutClosingText(text, mark + kSchemeMark.size(), runEnd);
        from = std::max(end, mark + 1);
        // A "://" without a letter-led scheme before it stays in the text as it is; the search
        // still moves past its address.
        if (start == mark)
            continue;
        if (masked.isEmpty())
            masked.reserve(text.size());
        append(masked, QStringView(text).mid(copied, start - copied));
        // Judged before the closing text is taken off: a full stop at the
        // end of a cut text may stand within a password.
        appendShown(masked, QStringView(text).mid(start, end - start), continues && runEnd == text.size());
        copied = end;
    }
    // copied stays 0 only when nothing was masked, because a masked address ends at least three
    // characters past its mark.
    if (copied == 0)
        return text;
    append(masked, QStringView(text).mid(copied));
    return masked;
}

int AddressMask::addressRunEnd(const QString& text, int from)
{
    int end = from;
    while (end < text.size() && !endsAddress(text.at(end)))
        ++end;
    return end;
}

int AddressMask::withoutClosingText(const QString& text, int from, int end)
{
    while (end > from && closesText(text.at(end - 1)))
        --end;
    return end;
}

// The address without user info, query values and fragment.
void AddressMask::appendShown(QString& shown, QStringView address, bool reachesCut)
{
    const int hostStart = address.indexOf(kSchemeMark) + kSchemeMark.size();
    int hostEnd = hostStart;
    while (hostEnd < address.size() && !endsHost(address.at(hostEnd)))
        ++hostEnd;
    QStringView host = address.mid(hostStart, hostEnd - hostStart);
    // With no '@', lastIndexOf gives -1 and the host stays whole; with one, "u:p@h" gives "h".
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
    append(shown, address.left(hostStart));
    // The host is masked only when it runs to the end of a cut text, because the rest of a
    // password may lie beyond the cut.
    append(shown, reachesCut && hostEnd == address.size() ? QStringView(SecretMask::kMask) : host);
    int fragment = address.indexOf(QLatin1Char('#'), hostEnd);
    if (fragment < 0)
        fragment = address.size();
    int query = address.indexOf(QLatin1Char('?'), hostEnd);
    if (query < 0 || query > fragment)
        query = fragment;
    append(shown, address.mid(hostEnd, query - hostEnd));
    if (query + 1 < fragment) {
        shown += QLatin1Char('?');
        appendMaskedQuery(shown, address.mid(query + 1, fragment - query - 1));
    }
}

}  // namespace VantorLib
