#include "ReplyLog.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>

#include "LoggedAddress.h"
#include "Logger.h"
#include "NetworkErrorName.h"
#include "ReplyFacts.h"
#include "SecretMask.h"

namespace {

const int kContentCharacters = 150;

bool isQuietAddress(const QString& url)
{
    static const QStringList quiet = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".gif"),
                                      QStringLiteral(".json"), QStringLiteral("/translation_")};
    for (const QString& marker : quiet) {
        if (url.contains(marker))
            return true;
    }
    return false;
}


// "<n> [of <declared>] bytes[ encoded as <coding>][, <reason>], <error
// name>: <address>".
QString receivedText(const ReplyFacts& reply, qint64 receivedBytes, const QString& reason)
{
    QString text = QString::number(receivedBytes);
    if (reply.declaredLength >= 0)
        text += QStringLiteral(" of ") + QString::number(reply.declaredLength);
    text += QStringLiteral(" bytes");
    if (!reply.isUnencoded())
        text += QStringLiteral(" encoded as ") + QString::fromLatin1(reply.contentEncoding.left(32));
    if (!reason.isEmpty())
        text += QStringLiteral(", ") + reason;
    return text + QStringLiteral(", ") + networkErrorName(reply.error) + QStringLiteral(": ") +
           LoggedAddress::of(reply.url);
}

// The body's first characters read as UTF-8 without NUL, line feed, tab and
// carriage return characters: at least wanted of them when the body has
// them. Only as much of the body is read as that takes, in pieces that end
// before a byte that continues a character (so each piece reads as the
// whole body would). continues: the body holds more.
QString contentStart(const QByteArray& body, int wanted, bool& continues)
{
    const int kPieceBytes = 4096;
    const int kLongestCharacterBytes = 4;
    const auto continuesCharacter = [&](int at) { return (uchar(body.at(at)) & 0xC0) == 0x80; };
    QString text;
    int read = 0;
    while (read < body.size() && text.size() < wanted) {
        int end = std::min(read + kPieceBytes, int(body.size()));
        for (int back = 0; end < body.size() && back < kLongestCharacterBytes && continuesCharacter(end); ++back)
            --end;
        QString piece = QString::fromUtf8(body.constData() + read, end - read);
        read = end;
        piece.remove(QChar(0)).remove(QLatin1Char('\n')).remove(QLatin1Char('\t')).remove(QLatin1Char('\r'));
        text += piece;
    }
    continues = read < body.size();
    return text;
}

}  // namespace

void ReplyLog::writeReply(const ReplyFacts& reply)
{
    if (reply.httpStatus == 200 || reply.url.startsWith(QLatin1String("qrc:")) || isQuietAddress(reply.url))
        return;
    QString line = QStringLiteral("Reply: ") + QUrl(reply.url, QUrl::TolerantMode).path(QUrl::FullyDecoded) +
                   QStringLiteral(", status: ") + QString::number(reply.httpStatus) + QStringLiteral(", reason: ") +
                   reply.reasonPhrase + QStringLiteral(", ") + networkErrorName(reply.error);
    if (reply.httpStatus == 302 && !reply.redirectTarget.isEmpty())
        line += QStringLiteral(", redirected to: ") + LoggedAddress::of(reply.redirectTarget);
    VantorLib::Logger::write(line);
}

void ReplyLog::writeContent(const ReplyFacts& reply, const QByteArray& body)
{
    const bool failed = reply.httpStatus > 300 || reply.error != QNetworkReply::NoError;
    if (!failed || isQuietAddress(reply.url))
        return;
    // The mask looks beyond the kept characters as far as a stored secret's
    // longest form reaches: a secret cut in two is no longer known.
    const int wanted = kContentCharacters + VantorLib::SecretMask::longestForm();
    bool continues = false;
    const QString start = contentStart(body, wanted + 1, continues);
    const QString text = VantorLib::SecretMask::applyToStart(start, kContentCharacters, continues);
    if (!text.isEmpty())
        VantorLib::Logger::write(QStringLiteral("Content:\n ") + text + QStringLiteral("..."));
}

void ReplyLog::writeNotWhole(const ReplyFacts& reply, qint64 receivedBytes, const QString& action,
                             const QString& reason)
{
    VantorLib::Logger::write(action + QStringLiteral(" failed, the reply did not arrive whole: ") +
                             receivedText(reply, receivedBytes, reason));
}

void ReplyLog::writeNotTaken(const ReplyFacts& reply, qint64 receivedBytes, const QString& action,
                             const QString& reason)
{
    VantorLib::Logger::write(action + QStringLiteral(" failed, the reply was not taken: ") +
                             receivedText(reply, receivedBytes, reason));
}

void ReplyLog::writeRedirected(const ReplyFacts& reply, const QString& action)
{
    QString line = action + QStringLiteral(" failed, answered with a redirection: status ") +
                   QString::number(reply.httpStatus);
    if (!reply.redirectTarget.isEmpty())
        line += QStringLiteral(" to ") + LoggedAddress::of(reply.redirectTarget);
    VantorLib::Logger::write(line + QStringLiteral(": ") + LoggedAddress::of(reply.url));
}

void ReplyLog::writeRefused(const ReplyFacts& reply, const QString& action)
{
    VantorLib::Logger::write(action + QStringLiteral(" refused by the server: status ") +
                             QString::number(reply.httpStatus) + QLatin1Char(' ') + reply.reasonPhrase +
                             QStringLiteral(": ") + LoggedAddress::of(reply.url));
}
