/*
 * Converts between float triples and Qt colours, reads text files, opens the documentation page
 * and shows the About box. The functions do not call each other and share no state. Failure shows
 * only in the return value: an invalid QColor or an empty QString.
 */
#include "zkQtUtils.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QUrl>

#include "foundation/zkVersion.h"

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
        // The bounds are exclusive because the casts below truncate: -0.5 becomes 0 and 255.9
        // becomes 255, so both pass, while 256 does not. NaN fails both comparisons, so the
        // negated test rejects it too.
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
    // An empty file also gives an empty string, so a caller cannot tell it from one that failed to
    // open.
    return QString::fromUtf8(file.readAll());
}

void openHelp() { QDesktopServices::openUrl(QUrl(QStringLiteral(QUOR_DOCUMENTATION_URL), QUrl::TolerantMode)); }

void aboutDialog()
{
    QString const version = QString::fromLatin1(kVersionString);
    QString const text =
        QStringLiteral("Quor v") + version +
        QStringLiteral("\n\n"
                       "Quor generates and grooms hair, fur and feathers. See " QUOR_DOCUMENTATION_URL
                       " for its documentation.\n\n"
                       "SeExpr: Copyright Disney Enterprises, Inc. Licensed under the Apache License, Version 2.0.\n\n"
                       "OpenEXR: Copyright Contributors to the OpenEXR Project. BSD-3-Clause License.\n\n"
                       "nanoflann: Copyright Marius Muja, David G. Lowe, Jose Luis Blanco. BSD License.\n\n"
                       "OpenSubdiv: Copyright Pixar. Licensed under the Apache License, Version 2.0 (modified).\n\n"
                       "OpenImageIO: Copyright Contributors to the OpenImageIO project. Apache License, Version 2.0.");
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Quor v") + version + QStringLiteral(" "),
                                text, QMessageBox::Ok, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QPixmap const icon(QStringLiteral(":/gui/icons/zkQuor_icon.png"));
    // A missing resource gives a null pixmap; the box then keeps its Information icon.
    if (!icon.isNull())
        box->setIconPixmap(icon);
    // The box has no parent and nobody keeps the pointer, so this attribute is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace QtUtils
} // namespace ZK
