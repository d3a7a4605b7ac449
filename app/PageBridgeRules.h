#pragma once
#include <QString>
#include <QUrl>

class QObject;
class QWebFrame;

namespace VantorLayout {

// What a page may get from the application's native side. Every place that
// hands a page its bridge object (the sync window's JSObject, the quick
// dialog's window object) goes through publishBridge(), and every setting a
// page reads goes through settingForPage().
//
// The bridge goes only to the built-in pages ("qrc:") and to pages under
// the address their window allows: the content base address for the sync
// window, "<contenturl>/ui/" for the quick dialog. "Under" means the same
// scheme, host and port and a path below the base's folder, judged on the
// address the frame really shows, so a page that is redirected or navigated
// elsewhere gets nothing. An empty or relative base allows the built-in
// pages only.
//
// Static functions; publishBridge() on the GUI thread.
class PageBridgeRules {
public:
    static bool mayPublishBridge(const QUrl& pageUrl, const QUrl& allowedBase);
    // Adds bridge to the frame's window object under name when the frame's
    // address may have it (the application keeps ownership); otherwise logs
    // the refusal (for any page but an empty one) and returns false.
    static bool publishBridge(QWebFrame* frame, const QString& name, QObject* bridge, const QUrl& allowedBase);

    // The quick dialog's folder on the content server: "<contenturl>/ui/".
    static QUrl quickDialogBase();

    // The service credentials from hosts.conf and the application key:
    // pages never read them (a page has the encoded login it needs).
    static bool isHiddenFromPages(const QString& key);
    // The setting for a page: empty text, with a log line, for a hidden key.
    static QString settingForPage(const QString& key);
};

}  // namespace VantorLayout
