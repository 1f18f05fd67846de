/*
 * Fallback projection for stroke blocks without a view: points pass through unchanged, so a view
 * ray has zero length.
 */
#include "grooming/zkQuorBrushCaller.h"

#include "strands/zkQuorStrandSystem.h"

void zkQuorBrushCaller::project(Vec3f const& world, Vec3f& screen) const
{
    screen = world;
}

void zkQuorBrushCaller::unproject(Vec3f const& screen, Vec3f& nearPoint, Vec3f& farPoint) const
{
    nearPoint = screen;
    farPoint = screen;
}

bool zkQuorBrushCaller::orthographic() const
{
    return false;
}
