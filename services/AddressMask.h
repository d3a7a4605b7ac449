#pragma once
#include <QString>
#include <QStringView>

namespace VantorLib {

// How an address shows in the log, wherever it stands: scheme, host, port
// and path as they are, no user name or password, every value of its query
// replaced by the mask ("?token=***&page=***"; a query item without "=" is
// taken as a value), no fragment. Static, any thread, linear in the text.
class AddressMask {
public:
    static QString maskedQuery(QStringView query);
    // Every address written "scheme://..." in text shown that way. An
    // address runs to a blank, a quote or an angle bracket, without the
    // full stops, commas, colons, semicolons and closing brackets after it.
    // When text is the start of a longer text (continues), an address whose
    // host reaches its end may still hold user info there: its host shows
    // as the mask.
    static QString maskAddresses(const QString& text, bool continues);

private:
    static void appendMaskedQuery(QString& masked, QStringView query);
    // Where the run of an address's characters from from ends.
    static int addressRunEnd(const QString& text, int from);
    // end without the full stops, commas and the like before it.
    static int withoutClosingText(const QString& text, int from, int end);
    static void appendShown(QString& shown, QStringView address, bool reachesCut);
};

}  // namespace VantorLib
