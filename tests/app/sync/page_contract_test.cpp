#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <gmock/gmock.h>

#include "JsObject.h"
#include "Viewer.h"
#include "support/qt/QtPrinters.h"

namespace {

// The public slots and signals of a class: what a page can reach by name.
QSet<QString> pageNames(const QMetaObject& meta)
{
    QSet<QString> names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.access() == QMetaMethod::Public)
            names.insert(QString::fromLatin1(method.name()));
    }
    return names;
}

// The bridge names in a built-in page or script.
QSet<QString> namesUsedIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression name(QStringLiteral("\\b(SLOT|SIGNAL)_[A-Za-z_]+"));
    QSet<QString> names;
    auto matches = name.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext())
        names.insert(matches.next().captured(0));
    return names;
}

}  // namespace

// Every bridge function and event that the built-in pages name exists: on
// the page bridge, or, for the quick dialog's page, on the window object
// that is its JSObject there.
TEST(PageContractTest, every_bridge_name_of_the_built_in_pages_exists)
{
    const QSet<QString> bridge = pageNames(JsObject::staticMetaObject);
    const QSet<QString> quickDialog = pageNames(VantorLayout::Viewer::staticMetaObject);
    int used = 0;
    QDirIterator files(QStringLiteral(":/resources"), {"*.html", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QSet<QString>& offered = path.endsWith(QLatin1String("/quickhelp.html")) ? quickDialog : bridge;
        for (const QString& name : namesUsedIn(path)) {
            ++used;
            EXPECT_TRUE(offered.contains(name)) << path.toStdString() << ": " << name.toStdString();
        }
    }
    EXPECT_GT(used, 60);
}
