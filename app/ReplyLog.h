#pragma once
#include <QByteArray>
#include <QString>

struct ReplyFacts;

// The two log lines that every web reply handler writes (after the log line
// prefix), so that replies are logged alike wherever they are handled.
// Images, ".json" files and translations ("/translation_") are never
// logged. GUI thread (the log itself is thread-safe).
class ReplyLog {
public:
    // "Reply: <decoded path>, status: <n>, reason: <phrase>, <error name>",
    // with ", redirected to: <target as LoggedAddress shows it>" for a 302
    // that names one; nothing for status 200 or a "qrc:" address.
    static void writeReply(const ReplyFacts& reply);
    // For a status above 300 or a network error: "Content:", a line feed, a
    // space, the first 150 characters of the body read as UTF-8 without NUL,
    // line feed, tab and carriage return characters and with its secrets
    // masked, and "..."; nothing when that leaves no text. Only the start of
    // the body is read and masked: the 150 characters and as many beyond as
    // the longest form of a stored secret (SecretMask::applyToStart), so
    // that a secret standing across the cut is still known.
    static void writeContent(const ReplyFacts& reply, const QByteArray& body);
    // For a transfer that is not whole (ReplyFacts::isWhole): "<action>
    // failed, the reply did not arrive whole: <n> of <declared> bytes,
    // <error name>: <address as LoggedAddress shows it>" ("<n> bytes" when no
    // length was declared, "... bytes encoded as <coding>, ..." for a body
    // sent with a content coding, and "<reason>, " before the error name
    // when one is given, such as why a coded stream is not whole). Written
    // for every address.
    static void writeNotWhole(const ReplyFacts& reply, qint64 receivedBytes, const QString& action,
                              const QString& reason = QString());
    // For a body that arrived but is not taken as it came (a coding that is
    // not decoded, content beyond the ceiling): as writeNotWhole with "the
    // reply was not taken" in place of "the reply did not arrive whole".
    static void writeNotTaken(const ReplyFacts& reply, qint64 receivedBytes, const QString& action,
                              const QString& reason);
    // For a reply that is a redirection, which is not the answer that was
    // asked for: "<action> failed, answered with a redirection: status <n>[
    // to <target>]: <address>", both addresses without user and query.
    static void writeRedirected(const ReplyFacts& reply, const QString& action);
    // For a whole reply with an error status (ReplyFacts::isRefused):
    // "<action> refused by the server: status <n> <reason phrase>: <address
    // as LoggedAddress shows it>".
    static void writeRefused(const ReplyFacts& reply, const QString& action);
};
