#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// Whether a pixmap or icon shows the image of a built-in resource, pixel
// for pixel (both taken in one pixel format).
inline bool showsImage(const QPixmap& pixmap, const QString& resource)
{
    const QImage expected(resource);
    return !pixmap.isNull() && !expected.isNull() &&
           pixmap.toImage().convertToFormat(QImage::Format_ARGB32) == expected.convertToFormat(QImage::Format_ARGB32);
}

inline bool showsImage(const QIcon& icon, const QString& resource)
{
    const QImage expected(resource);
    return showsImage(icon.pixmap(expected.size()), resource);
}

inline QString syncFrame(int n)
{
    return QStringLiteral(":/resources/img/state_syncon_32_%1.png").arg(n);
}
