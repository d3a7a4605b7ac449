#pragma once
#include <QList>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QWidget>

#include "VantorGlobals.h"

class QNetworkReply;

namespace VantorLayout {

class WebView;

// The window object of one sync window. It is never shown itself: it
// places, sizes, shows, hides and raises the page bridge's web view (the
// sync window proper, not owned: the page bridge owns it), and it owns the
// quick dialog, a small stay-on-top web view for prompts and quick help.
//
// Sizes come from the page (PageMetrics) and are fixed; a window is kept on
// the default screen. In the quick dialog the page sees this object as
// JSObject (published only to built-in pages and pages under
// "<contenturl>/ui/", PageBridgeRules), so its public slots are that page's
// whole bridge: it reads settings (not the service credentials), runs a
// script in the sync window's page, closes itself. Certificate errors in
// the quick dialog are never accepted.
//
// The script to run when a quick dialog's page is ready is one text for the
// whole process: the last SLOT_showQuickDialog of any window sets it.
// Without a sync window, scripts for it are skipped and a prompt is placed
// at the mouse cursor. GUI thread only.
class Viewer : public QWidget {
    Q_OBJECT
public:
    explicit Viewer(QWidget* parent = nullptr);
    ~Viewer() override;

    WebView* syncView() const { return _syncView; }
    WebView* quickView() const { return _quickView; }

public slots:
    void SLOT_showDialog(VantorLayout::WebView* webView);
    void SLOT_putOnTop(VantorLayout::WebView* webView);
    void SLOT_showQuickDialog(VantorGlobals::SyncState::DialogState state,
                              VantorGlobals::SyncState::DialogType type, QString helpContent, QString script);
    void SLOT_hideQuickDialog();
    void SLOT_quickDlgReady();
    QString SLOT_loadAppSetting(QString key);
    void SLOT_quit();
    void SLOT_close();
    void SLOT_evaluateJS(QString js_command);
    void SLOT_finishLoading(bool);
    void SLOT_clicked(QString buttonId);
    bool SLOT_isOfflineDialog();
    void SLOT_handleSslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void SLOT_resizeView(VantorLayout::WebView* view = nullptr);
    void SLOT_addJSObject();
    void SLOT_copyToClipboard(QString text);

private:
    void createQuickView();
    void placeQuickView(VantorGlobals::SyncState::DialogType type);
    void closeQuickView();
    void evaluateInSyncView(const QString& script);
    static void keepOnScreen(QWidget* view);

    static QString _script;

    QPointer<WebView> _syncView;
    WebView* _quickView = nullptr;
    VantorGlobals::SyncState::DialogState _dialogState = VantorGlobals::SyncState::SyncDialog;
};

}  // namespace VantorLayout
