/*
 * Every slot call is recorded as text in _calls; only the language setting is answered, and on
 * ready the pending script runs before SIGNAL_ready is emitted.
 */
#include "FakeQuickViewer.h"

#include <QWebFrame>

FakeQuickViewer::FakeQuickViewer(QWebPage* page, const QString& language, QObject* parent)
    : QObject(parent), _page(page), _language(language)
{
}

QString FakeQuickViewer::SLOT_loadAppSetting(const QString& key)
{
    _calls.append("SLOT_loadAppSetting(" + key + ")");
    // Any key other than "language" gets a null string.
    return key == "language" ? _language : QString();
}

bool FakeQuickViewer::SLOT_isOfflineDialog()
{
    _calls.append("SLOT_isOfflineDialog()");
    return false;
}

void FakeQuickViewer::SLOT_quickDlgReady()
{
    _calls.append("SLOT_quickDlgReady()");
    // _page is a QPointer, so once the page is destroyed the script is skipped but SIGNAL_ready is
    // still emitted.
    if (_page)
        _page->mainFrame()->evaluateJavaScript(_script);
    // Emitted after the script so a waiting test already sees its effects.
    emit SIGNAL_ready();
}

void FakeQuickViewer::SLOT_clicked(const QString& script)
{
    _calls.append("SLOT_clicked(" + script + ")");
}

void FakeQuickViewer::SLOT_close()
{
    _calls.append("SLOT_close()");
}

void FakeQuickViewer::SLOT_copyToClipboard(const QString& text)
{
    _calls.append("SLOT_copyToClipboard(" + text + ")");
}
