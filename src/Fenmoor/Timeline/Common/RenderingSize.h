#pragma once
// The output size written into a render-information dictionary ("RenderingWidth",
// "RenderingHeight") before the template factory is asked for a renderer of it.
//
// A plain function; any thread.

#include <QSizeF>
#include <QVariantMap>

inline QVariantMap withRenderingSize(QVariantMap information, const QSizeF& size)
{
    information.insert(QStringLiteral("RenderingWidth"), size.width());
    information.insert(QStringLiteral("RenderingHeight"), size.height());
    return information;
}
