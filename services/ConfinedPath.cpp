#include "ConfinedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace VantorLib {

namespace {

bool isPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

bool ConfinedPath::isBelow(const QString& folder, const QString& path)
{
    const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    const QString target = resolved(path);
    if (root.isEmpty() || target.isEmpty())
        return false;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return target.startsWith(prefix) && target.size() > prefix.size();
}

bool ConfinedPath::isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool ConfinedPath::climbsUp(const QString& path)
{
    QString steps = path;
    steps.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return steps.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// The parts that do not exist yet cannot be links, so they are joined to
// the resolved existing part as text; a ".." among them can only make the
// path fail to open, never lead it somewhere the text does not say.
QString ConfinedPath::resolved(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QString existing = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QStringList missing;
    while (!isPresent(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        missing.prepend(existing.mid(slash + 1));
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (missing.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

}  // namespace VantorLib
