#include "zkQtUtils.h"

#include <QFile>

namespace ZK
{
namespace QtUtils
{

float scaleFactor() { return 1.0f; }

QColor vecToColor(Imath::V3f const& value)
{
    // Compare before converting: a component far outside the int range must
    // not reach the conversion.
    for (int i = 0; i < 3; ++i)
    {
        if (!(value[i] > -1.0f && value[i] < 256.0f))
            return QColor();
    }
    return QColor(static_cast<int>(value.x), static_cast<int>(value.y), static_cast<int>(value.z));
}

Imath::V3f colorToVec(QColor const& color)
{
    return Imath::V3f(static_cast<float>(color.red()), static_cast<float>(color.green()),
                      static_cast<float>(color.blue()));
}

QString loadStyleSheet(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace QtUtils
} // namespace ZK
