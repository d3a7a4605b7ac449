/*
 * Registers the four sync-state enumerations and TranslationList with Qt's metatype system under
 * the full names that string-based connections spell. std::call_once runs this once, and
 * concurrent first callers wait for it.
 */
#include "VantorGlobals.h"

#include <mutex>

namespace VantorGlobals {

void registerMetaTypes()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        qRegisterMetaType<SyncState::SyncProcessState>("VantorGlobals::SyncState::SyncProcessState");
        qRegisterMetaType<SyncState::DialogType>("VantorGlobals::SyncState::DialogType");
        qRegisterMetaType<SyncState::DialogState>("VantorGlobals::SyncState::DialogState");
        qRegisterMetaType<SyncState::ConnectionState>("VantorGlobals::SyncState::ConnectionState");
        qRegisterMetaType<TranslationList>("VantorGlobals::TranslationList");
    });
}

}  // namespace VantorGlobals
