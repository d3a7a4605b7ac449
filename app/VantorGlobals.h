#pragma once
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>

// Types shared by the executable's classes and its pages.
namespace VantorGlobals {

// Text id to translated text, as read from a translation file.
typedef QHash<QString, QString> TranslationList;

// The enumerations the pages see by name (the bridge publishes their keys
// and values through the meta-object, in declaration order), and that
// travel in string-based connections under their full names, for example
// "VantorGlobals::SyncState::SyncProcessState" (registerMetaTypes()).
namespace SyncState {
Q_NAMESPACE

enum SyncProcessState {
    Idle = 0,
    Loading = 1,
    TCFound = 2,
    TCIdling = 3,
    SyncOn = 4,
    SyncDone = 5,
    SyncError = 6,
    SyncInfo = 7,
    FwUpdateOnGoing = 8,
    FwUpdateDone = 9,
    FwUpdateError = 10,
    SystemBusy = 11,
    TCBusy = 12,
    WaitForIdling = 13
};
Q_ENUM_NS(SyncProcessState)

enum DialogType { PromptDialog = 0, QuickHelpDialog = 1 };
Q_ENUM_NS(DialogType)

enum DialogState { OfflineDialog = 0, DeviceListDialog = 1, SyncDialog = 2 };
Q_ENUM_NS(DialogState)

enum ConnectionState { DorvikRemoved = 0, DorvikConnected = 1 };
Q_ENUM_NS(ConnectionState)

}  // namespace SyncState

// Registers the four enumerations and TranslationList under their full
// names, once per process. Thread-safe.
void registerMetaTypes();

}  // namespace VantorGlobals
