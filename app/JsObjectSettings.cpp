#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QSysInfo>
#include <QUrl>

#include "Common.h"
#include "JsObject.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "NestedTurns.h"
#include "PageBridgeRules.h"
#include "WebView.h"

using VantorLib::Common;
using VantorLib::Logger;

// Application settings and desktop services: closing the window, the sync
// state, settings, links, the device not to sync by itself, the system, the
// quick dialog, the log file and the clipboard.

namespace {

// The addresses a page may hand to the desktop: web pages and mail. Other
// schemes (file, smb, custom handlers) would let a page open or run things
// on this computer.
bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace

// A window that goes while its device syncs leaves it as not successful.
void JsObject::endRunningSync()
{
    if (_syncState != VantorGlobals::SyncState::SyncOn)
        return;
    _syncState = VantorGlobals::SyncState::SyncDone;
    emit SIGNAL_syncProcessStateChanged(0, _syncState);
    emit SIGNAL_stopSync(false);
}

// The view goes at the next turn of the event loop, so the page script that
// asked finishes first; its destruction then calls SLOT_quit.
void JsObject::SLOT_close()
{
    endRunningSync();
    if (_webView) {
        _webView->hide();
        NestedTurns::deleteLater(_webView);
        return;
    }
    SLOT_quit();
}

// A page that quits while its view still stands takes the view with it, so
// that no orphaned window stays on screen once the controller is gone. The
// only signal connected here is the view's destroyed(): then the view is
// half gone and is not touched.
void JsObject::SLOT_quit()
{
    endRunningSync();
    if (!sender() && _webView) {
        disconnectWebView();
        _webView->hide();
        NestedTurns::deleteLater(_webView);
    }
    _webView = nullptr;
    emit SIGNAL_quit();
}

// Only the states the application knows travel on: another number cannot
// be held in the state's type.
void JsObject::SLOT_changeSyncState(int state)
{
    if (!QMetaEnum::fromType<VantorGlobals::SyncState::SyncProcessState>().valueToKey(state)) {
        Logger::write(QStringLiteral("Sync state not known, not passed on: ") + QString::number(state));
        return;
    }
    if (state == _syncState)
        return;
    _syncState = static_cast<VantorGlobals::SyncState::SyncProcessState>(state);
    emit SIGNAL_syncProcessStateChanged(0, _syncState);
}

void JsObject::SLOT_syncIsReady()
{
    Common::setSettingsValue(QStringLiteral("secondtimeuse"), QStringLiteral("1"));
    if (_closeAfterSync)
        SLOT_close();
}

void JsObject::SLOT_saveAppSetting(QString key, QString value)
{
    Common::setSettingsValue(key, value);
}

QString JsObject::SLOT_loadAppSetting(QString key)
{
    return VantorLayout::PageBridgeRules::settingForPage(key);
}

void JsObject::SLOT_initConfigs()
{
    emit SIGNAL_initConfigs();
}

bool JsObject::SLOT_openExternalLink(QString url)
{
    const QUrl address(url, QUrl::TolerantMode);
    if (!address.isValid() || !isOpenableLink(address)) {
        Logger::write(QStringLiteral("Link not opened: only http, https and mailto addresses go to the desktop: ")
                      + LoggedAddress::of(address));
        return false;
    }
    return QDesktopServices::openUrl(address);
}

void JsObject::SLOT_dontAutosyncDevice(QString deviceId)
{
    _dontAutosyncDeviceId = deviceId;
}

QString JsObject::SLOT_dontAutosyncDevice()
{
    return _dontAutosyncDeviceId;
}

// The pages know the desktop they run on by these names alone.
QString JsObject::SLOT_getOSname()
{
    return QStringLiteral("mac");
}

// The pages choose their fonts by this answer: "mac0" and "mac11" ask for
// the macOS system faces, which this system lacks. The kernel's name
// ("linux") gives the default fonts, whose header face the resources carry.
QString JsObject::SLOT_getOSVersion()
{
    return QSysInfo::kernelType();
}

void JsObject::SLOT_setApplicationToStartAtLogin(bool enable)
{
    Common::setApplicationAutostart(Common::getSettingsValue(QStringLiteral("app_name")), enable);
}

void JsObject::SLOT_showQuickDialog(int dlgType, QString helpContent, QString script)
{
    emit SIGNAL_showQuickDialog(_dialogState, static_cast<VantorGlobals::SyncState::DialogType>(dlgType),
                                helpContent, script);
}

QString JsObject::SLOT_getLogFilePath()
{
    return Logger::instance()->getCurrentFile();
}

void JsObject::SLOT_copyToClipboard(QString text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
