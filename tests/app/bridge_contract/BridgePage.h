#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class JsObject;

// A page in a bridge's own web view with the bridge published as JSObject,
// a stand-in page framework whose reply parser judges by the flags text
// (success when it holds "OK"; the global "verdict" forces one) and
// records its calls, and a recorder for the bridge's page signals: every
// emission of a recorded signal is kept in "calls" as [name, args...].
class BridgePage {
public:
    // Loads the page (bounded wait); false when it did not load.
    bool load(JsObject* bridge);
    QVariant run(const QString& script) const;
    // The recorded signal calls as JSON text, and then forgets them.
    QString takeCalls() const;
    // The reply parser's calls as JSON text, and then forgets them.
    QString takeParserCalls() const;

private:
    QTemporaryDir _dir;
    JsObject* _bridge = nullptr;
};
