/*
 * Holds the recorded paths in one static set that add() and take() share.
 */
#include "FinishedInstallers.h"

void FinishedInstallers::add(const QString& path)
{
    paths().insert(path);
}

bool FinishedInstallers::take(const QString& path)
{
    // remove() answers whether path was there, so a second take() of it is false.
    return paths().remove(path);
}

QSet<QString>& FinishedInstallers::paths()
{
    static QSet<QString> recorded;
    return recorded;
}
