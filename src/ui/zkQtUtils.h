#pragma once

// Small conversions and settings the editor's widgets share.

#include <Imath/ImathVec.h>

#include <QColor>
#include <QString>

namespace ZK
{
namespace QtUtils
{

// The factor by which the editor scales its pixel sizes; 1.
float scaleFactor();

// The opaque colour of three 0 to 255 components, each truncated toward
// zero; an invalid colour when any of them lies outside 0 to 255.
QColor vecToColor(Imath::V3f const& value);
// The colour's 8-bit red, green and blue as floats.
Imath::V3f colorToVec(QColor const& color);

// The whole file (or resource) read as text; empty when it cannot be opened.
QString loadStyleSheet(QString const& path);

// Opens the product's online documentation in the desktop's web browser.
void openHelp();
// Shows the About box (version and notices) without waiting for it; it
// frees itself when closed.
void aboutDialog();

} // namespace QtUtils
} // namespace ZK
