/*
 * Registers the data and listener types for queued connections once per process. call_once makes
 * concurrent first callers wait until the single registration has finished.
 */
#include "MetaTypes.h"

#include <QMetaType>
#include <mutex>

#include "CPStateFlags.h"
#include "KV2Listener.h"
#include "TCData.h"
#include "TCEntryItem.h"

namespace VantorLib {

void registerMetaTypes()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        qRegisterMetaType<VantorLib::TCData>("VantorLib::TCData");
        qRegisterMetaType<VantorLib::CPStateFlags>("VantorLib::CPStateFlags");
        qRegisterMetaType<VantorLib::TCEntryItem>("VantorLib::TCEntryItem");
        qRegisterMetaType<VantorLib::SessionGuard*>("VantorLib::SessionGuard*");
        qRegisterMetaType<VantorLib::KV2Listener*>("VantorLib::KV2Listener*");
        // Registered under its own spelling, which is the one SIGNAL_SessionDisappeared's argument
        // uses.
        qRegisterMetaType<kelvo::uint64>("kelvo::uint64");
    });
}

}  // namespace VantorLib
