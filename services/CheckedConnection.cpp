#include "CheckedConnection.h"

#include "Logger.h"

namespace VantorLib {

namespace {

// SIGNAL() and SLOT() put a code character in front of the signature.
QString signature(const char* text)
{
    return QString::fromLatin1(text + 1);
}

}  // namespace

bool connectRows(const QObject* sender, const QObject* receiver, const std::vector<ConnectionRow>& rows)
{
    bool all = true;
    for (const ConnectionRow& row : rows) {
        if (QObject::connect(sender, row.signal, receiver, row.method, row.type))
            continue;
        all = false;
        Logger::write(QStringLiteral(" ERROR: Could not connect ") + signature(row.signal) + QStringLiteral(" to ")
                      + signature(row.method));
    }
    return all;
}

}  // namespace VantorLib
