// Removing one device entry, as the room making needs it.
#include "Logger.h"
#include "TCWorker.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

CPStateFlags TCWorker::deleteEntry(const QString& path, kelvo::entry::type_t)
{
    // A local worker has no device, so it answers GENERAL_ERROR without touching a session.
    if (_local)
        return GENERAL_ERROR;
    // Built once, on the first call: the cause table without four rows.
    static const FailureTable causes = FailureTable::causes()
                                           .without<kelvo::invalid_content>()
                                           .without<kelvo::disk_full>()
                                           .without<kelvo::invalid_parameter>()
                                           .without<kelvo::not_implemented>();
    bool removed = false;
    const CPStateFlags flags =
        runOperation(causes, [&](kelvo::session& session) { removed = session.remove(path.toStdString()); });
    // A library failure returns its cause bits as they are, before removed is looked at.
    if (flags != OK)
        return flags;
    // The session answered false without throwing, which is logged and reported as GENERAL_ERROR.
    if (!removed) {
        Logger::write(QStringLiteral("Failed remove: ") + path);
        return GENERAL_ERROR;
    }
    return OK;
}

}  // namespace VantorLib
