// The mesh collision pass of the strand dynamics: keeps the predicted
// vertices out of the collision meshes.
#include "grooming/zkQuorDynamicStrandSystem.h"

#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorDynamicStrand.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>

using Vec3f = zkQuorDynamicStrandSystem::Vec3f;

namespace
{
// Neighbouring mesh vertices whose triangles the mesh's own sweep tests.
constexpr int kSweepVertices = 9;
// Most cells along the longest side of a collision grid, and most cells a
// query walks before it leaves the work to the mesh's own queries.
constexpr float kMostCellsPerSide = 160.0f;
constexpr std::size_t kMostQueryCells = 4096;
constexpr int kMostRings = 1;

bool overlaps(Imath::Box3f const& a, Imath::Box3f const& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis])
            return false;
    }
    return true;
}
} // namespace

// A regular grid over the box of a mesh's triangles, widened by the collision
// offset. Each cell lists, by ascending index, the triangles whose box
// (widened by the offset) reaches it; a cell without triangles is marked
// outside when it connects to the border of the grid through other empty
// cells, so a point there lies farther than the offset from the mesh and not
// within a closed part of it.
class zkQuorDynamicStrandSystem::CollisionGrid
{
public:
    CollisionGrid(ZK::GeoTriMeshFn const& mesh, float offset);

    bool empty() const { return m_cellCount == 0; }

    // The nearest hit of the segment a-b on a triangle facing `facing`, with
    // the blended vertex normal there.
    enum class Answer { Hit, Miss, TooFar };
    // Also gives the hit triangle's face normal.
    Answer sweep(ZK::GeoTriMeshFn const& mesh, Vec3f const& a, Vec3f const& b, Vec3f const& facing, Vec3f& hit,
                 Vec3f& normal, Vec3f& faceNormal) const;
    // The point of the mesh nearest to p, with the blended vertex normal
    // there; Miss for a point outside, farther than the offset from the mesh.
    Answer closest(ZK::GeoTriMeshFn const& mesh, Vec3f const& p, Vec3f& point, Vec3f& normal) const;

private:
    // Cell coordinates of p, clamped to the grid.
    void cellOf(Vec3f const& p, int c[3]) const;
    bool inside(Vec3f const& p) const;
    // Squared distance from p to the box of cell (x, y, z).
    float distance2(Vec3f const& p, int x, int y, int z) const
    {
        int const c[3] = {x, y, z};
        float d2 = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            float const lo = m_box.min[axis] + float(c[axis]) * m_cellSize;
            float const out = std::max({lo - p[axis], p[axis] - (lo + m_cellSize), 0.0f});
            d2 += out * out;
        }
        return d2;
    }
    std::size_t cellIndex(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(z) * static_cast<std::size_t>(m_size[1]) + static_cast<std::size_t>(y)) *
                   static_cast<std::size_t>(m_size[0]) +
               static_cast<std::size_t>(x);
    }
    // A triangle's corners, face normal and vertex indices side by side, so
    // that the queries read one record per triangle.
    struct Corners
    {
        Vec3f p[3];
        Vec3f normal;
        std::int32_t ids[3];
    };
    static Vec3f blendedNormal(ZK::GeoTriMeshFn const& mesh, Corners const& t, Vec3f const& bary);

    Imath::Box3f m_box;
    float m_cellSize = 1.0f;
    int m_size[3] = {0, 0, 0};
    std::size_t m_cellCount = 0;
    std::vector<std::uint32_t> m_first;     // per cell, into m_triangles; one more than the cells
    std::vector<std::uint32_t> m_triangles; // triangle indices, cell after cell
    std::vector<std::uint8_t> m_outside;    // per cell: empty and connected to the border
    std::vector<Corners> m_corners;         // per triangle
};

zkQuorDynamicStrandSystem::CollisionGrid::CollisionGrid(ZK::GeoTriMeshFn const& mesh, float offset)
{
    std::vector<ZK::Triangle> const& triangles = mesh.m_triangles;
    std::vector<Vec3f> const& P = mesh.m_positions;
    if (triangles.empty() || triangles.size() >= UINT32_MAX)
        return;
    float const reach = std::max(offset, 0.0f);

    // Cells about the size of an average triangle, one more around the box.
    Imath::Box3f box;
    double extents = 0.0;
    for (ZK::Triangle const& t : triangles)
    {
        Imath::Box3f tb;
        for (int k = 0; k < 3; ++k)
            tb.extendBy(P[static_cast<std::size_t>(t.m_vertexIds[k])]);
        box.extendBy(tb);
        extents += double(tb.size()[tb.majorAxis()]);
    }
    Vec3f const size = box.size();
    float const longest = size[box.majorAxis()];
    if (!std::isfinite(longest))
        return;
    // No smaller than the offset either, so that a triangle widened by it
    // reaches a few cells only.
    float cell = std::max(0.75f * static_cast<float>(extents / double(triangles.size())),
                          (longest + 2.0f * reach) / kMostCellsPerSide);
    cell = std::max({cell, reach, 1e-6f * std::max(longest, 1.0f)});
    // Long thin triangles would each reach many cells: coarser cells keep the
    // lists to a few dozen entries per triangle.
    double const budget = 48.0 * double(triangles.size());
    for (int attempt = 0; attempt < 32; ++attempt)
    {
        double entries = 0.0;
        for (ZK::Triangle const& t : triangles)
        {
            Imath::Box3f tb;
            for (int k = 0; k < 3; ++k)
                tb.extendBy(P[static_cast<std::size_t>(t.m_vertexIds[k])]);
            double cells = 1.0;
            for (int axis = 0; axis < 3; ++axis)
                cells *= std::floor(double(tb.size()[axis] + 2.0f * reach) / double(cell)) + 2.0;
            entries += cells;
        }
        if (entries <= budget)
            break;
        cell *= 1.5f;
    }
    float const margin = reach + cell;
    m_box = Imath::Box3f(box.min - Vec3f(margin), box.max + Vec3f(margin));
    m_cellSize = cell;
    for (int axis = 0; axis < 3; ++axis)
        m_size[axis] = std::max(1, static_cast<int>(std::ceil(m_box.size()[axis] / cell)));
    m_cellCount = static_cast<std::size_t>(m_size[0]) * static_cast<std::size_t>(m_size[1]) *
                  static_cast<std::size_t>(m_size[2]);

    m_corners.resize(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i)
    {
        Corners& corners = m_corners[i];
        for (int k = 0; k < 3; ++k)
        {
            corners.ids[k] = triangles[i].m_vertexIds[k];
            corners.p[k] = P[static_cast<std::size_t>(corners.ids[k])];
        }
        corners.normal = triangles[i].m_normal;
    }

    // Triangles into the cells their widened boxes reach, in index order.
    float const widen = reach + 1e-3f * cell;
    auto cellRange = [&](ZK::Triangle const& t, int lo[3], int hi[3]) {
        Imath::Box3f tb;
        for (int k = 0; k < 3; ++k)
            tb.extendBy(P[static_cast<std::size_t>(t.m_vertexIds[k])]);
        cellOf(tb.min - Vec3f(widen), lo);
        cellOf(tb.max + Vec3f(widen), hi);
    };
    std::vector<std::uint32_t> counts(m_cellCount + 1, 0);
    for (ZK::Triangle const& t : triangles)
    {
        int lo[3], hi[3];
        cellRange(t, lo, hi);
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    ++counts[cellIndex(x, y, z) + 1];
    }
    m_first.assign(m_cellCount + 1, 0);
    for (std::size_t i = 0; i < m_cellCount; ++i)
        m_first[i + 1] = m_first[i] + counts[i + 1];
    m_triangles.resize(m_first[m_cellCount]);
    std::vector<std::uint32_t> next(m_first.begin(), m_first.end() - 1);
    for (std::size_t i = 0; i < triangles.size(); ++i)
    {
        int lo[3], hi[3];
        cellRange(triangles[i], lo, hi);
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    m_triangles[next[cellIndex(x, y, z)]++] = static_cast<std::uint32_t>(i);
    }

    // Empty cells reached from the border without crossing a triangle.
    m_outside.assign(m_cellCount, 0);
    std::deque<std::size_t> queue;
    auto visit = [&](int x, int y, int z) {
        std::size_t const i = cellIndex(x, y, z);
        if (!m_outside[i] && m_first[i] == m_first[i + 1])
        {
            m_outside[i] = 1;
            queue.push_back(i);
        }
    };
    for (int z = 0; z < m_size[2]; ++z)
        for (int y = 0; y < m_size[1]; ++y)
            for (int x = 0; x < m_size[0]; ++x)
                if (x == 0 || y == 0 || z == 0 || x == m_size[0] - 1 || y == m_size[1] - 1 || z == m_size[2] - 1)
                    visit(x, y, z);
    std::size_t const sx = static_cast<std::size_t>(m_size[0]);
    std::size_t const sxy = sx * static_cast<std::size_t>(m_size[1]);
    while (!queue.empty())
    {
        std::size_t const i = queue.front();
        queue.pop_front();
        int const x = static_cast<int>(i % sx);
        int const y = static_cast<int>((i / sx) % static_cast<std::size_t>(m_size[1]));
        int const z = static_cast<int>(i / sxy);
        if (x > 0)
            visit(x - 1, y, z);
        if (x + 1 < m_size[0])
            visit(x + 1, y, z);
        if (y > 0)
            visit(x, y - 1, z);
        if (y + 1 < m_size[1])
            visit(x, y + 1, z);
        if (z > 0)
            visit(x, y, z - 1);
        if (z + 1 < m_size[2])
            visit(x, y, z + 1);
    }
}

void zkQuorDynamicStrandSystem::CollisionGrid::cellOf(Vec3f const& p, int c[3]) const
{
    for (int axis = 0; axis < 3; ++axis)
    {
        float const f = (p[axis] - m_box.min[axis]) / m_cellSize;
        c[axis] = f <= 0.0f ? 0 : f >= float(m_size[axis] - 1) ? m_size[axis] - 1 : static_cast<int>(f);
    }
}

bool zkQuorDynamicStrandSystem::CollisionGrid::inside(Vec3f const& p) const
{
    return m_box.intersects(p);
}

Vec3f zkQuorDynamicStrandSystem::CollisionGrid::blendedNormal(ZK::GeoTriMeshFn const& mesh, Corners const& t,
                                                               Vec3f const& bary)
{
    Vec3f n(0.0f);
    for (int k = 0; k < 3; ++k)
        n += mesh.m_vertices[static_cast<std::size_t>(t.ids[k])].m_normal * bary[k];
    return n.normalized();
}

zkQuorDynamicStrandSystem::CollisionGrid::Answer zkQuorDynamicStrandSystem::CollisionGrid::sweep(
    ZK::GeoTriMeshFn const& mesh, Vec3f const& a, Vec3f const& b, Vec3f const& facing, Vec3f& hit,
    Vec3f& normal, Vec3f& faceNormal) const
{
    Imath::Box3f segment;
    segment.extendBy(a);
    segment.extendBy(b);
    // A hit may lie a little beyond either end.
    segment.min -= Vec3f(1e-4f * (b - a).length() + 1e-3f * m_cellSize);
    segment.max += Vec3f(1e-4f * (b - a).length() + 1e-3f * m_cellSize);
    if (!overlaps(segment, m_box))
        return Answer::Miss;
    int lo[3], hi[3];
    cellOf(segment.min, lo);
    cellOf(segment.max, hi);
    std::size_t const cells = std::size_t(hi[0] - lo[0] + 1) * std::size_t(hi[1] - lo[1] + 1) *
                              std::size_t(hi[2] - lo[2] + 1);
    if (cells > kMostQueryCells)
        return Answer::TooFar;

    double best = DBL_MAX;
    Corners const* chosen = nullptr;
    Vec3f bestBary(0.0f);
    for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y)
            for (int x = lo[0]; x <= hi[0]; ++x)
            {
                std::size_t const i = cellIndex(x, y, z);
                for (std::uint32_t k = m_first[i]; k < m_first[i + 1]; ++k)
                {
                    Corners const& t = m_corners[m_triangles[k]];
                    if (t.normal.dot(facing) < 0.0f)
                        continue;
                    Vec3f candidate, weights;
                    double param = 0.0;
                    if (!ZK::Triangle::intersects(t.p[0], t.p[1], t.p[2], a, b, candidate, param, weights))
                        continue;
                    if (param < best || (param == best && &t < chosen))
                    {
                        best = param;
                        chosen = &t;
                        hit = candidate;
                        bestBary = weights;
                    }
                }
            }
    if (!chosen)
        return Answer::Miss;
    normal = blendedNormal(mesh, *chosen, bestBary);
    faceNormal = chosen->normal;
    return Answer::Hit;
}

zkQuorDynamicStrandSystem::CollisionGrid::Answer zkQuorDynamicStrandSystem::CollisionGrid::closest(
    ZK::GeoTriMeshFn const& mesh, Vec3f const& p, Vec3f& point, Vec3f& normal) const
{
    if (!inside(p))
        return Answer::Miss;
    int c[3];
    cellOf(p, c);
    if (m_outside[cellIndex(c[0], c[1], c[2])])
        return Answer::Miss;

    float toSide = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis)
    {
        float const low = p[axis] - (m_box.min[axis] + float(c[axis]) * m_cellSize);
        toSide = std::min(toSide, std::min(low, m_cellSize - low));
    }
    toSide = std::max(toSide, 0.0f);

    float best = FLT_MAX;
    Corners const* chosen = nullptr;
    Vec3f bestPoint(0.0f), bestBary(0.0f);
    // The cells within `ring` of p's cell, those up to `done` already seen,
    // and those farther than the best point so far left out.
    auto search = [&](int ring, int done) {
        int const lo[3] = {std::max(c[0] - ring, 0), std::max(c[1] - ring, 0), std::max(c[2] - ring, 0)};
        int const hi[3] = {std::min(c[0] + ring, m_size[0] - 1), std::min(c[1] + ring, m_size[1] - 1),
                           std::min(c[2] + ring, m_size[2] - 1)};
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                {
                    int const distance = std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])});
                    if (distance <= done || (chosen && distance2(p, x, y, z) > best))
                        continue;
                    std::size_t const i = cellIndex(x, y, z);
                    for (std::uint32_t k = m_first[i]; k < m_first[i + 1]; ++k)
                    {
                        Corners const& t = m_corners[m_triangles[k]];
                        Vec3f candidate, weights;
                        ZK::Triangle::closestPoint(t.p[0], t.p[1], t.p[2], p, candidate, weights);
                        float const d = (p - candidate).length2();
                        if (d < best || (d == best && &t < chosen))
                        {
                            best = d;
                            chosen = &t;
                            bestPoint = candidate;
                            bestBary = weights;
                        }
                    }
                }
    };
    // Rings until a point turns up; then every cell that can still hold a
    // nearer one: the cells r rings out lie at least r - 1 cells plus p's
    // distance to the side of its own cell away, so those up to the ring
    // below `reach`.
    int done = -1;
    for (int r = 0; r <= kMostRings && !chosen; ++r)
    {
        search(r, done);
        done = r;
    }
    if (!chosen)
        return Answer::TooFar;
    float const reach = (std::sqrt(best) - toSide) / m_cellSize + 1.0f;
    if (reach > float(kMostRings + 1))
        return Answer::TooFar;
    int const ring = std::max(static_cast<int>(std::ceil(reach)) - 1, done);
    if (ring > done)
        search(ring, done);
    point = bestPoint;
    normal = blendedNormal(mesh, *chosen, bestBary);
    return Answer::Hit;
}

std::shared_ptr<zkQuorDynamicStrandSystem::CollisionGrid const> zkQuorDynamicStrandSystem::buildCollisionGrid(
    ZK::GeoTriMeshFn const& mesh, float offset)
{
    auto grid = std::make_shared<CollisionGrid const>(mesh, offset);
    return grid->empty() ? nullptr : grid;
}

void zkQuorDynamicStrandSystem::step_ExternalCollisions(Range const& range, zkQuorSimulationInfo const&)
{
    for (std::size_t a = range.begin(); a != range.end(); ++a)
        collideStrand(*dynamicStrands[static_cast<std::size_t>(activeStrands[a])], false);
}

void zkQuorDynamicStrandSystem::settleCollisions(Range const& range, zkQuorSimulationInfo const&)
{
    for (std::size_t a = range.begin(); a != range.end(); ++a)
        collideStrand(*dynamicStrands[static_cast<std::size_t>(activeStrands[a])], true);
}

void zkQuorDynamicStrandSystem::collideStrand(zkQuorDynamicStrand& strand, bool settle)
{
    constexpr float eps = FLT_EPSILON;
    std::vector<Vec3f>& predicted = strand.predicted;
    std::vector<Vec3f> const& start = strand.positions;
    std::size_t const n = predicted.size();
    strand.collided.assign(n, false);
    if (n < 2)
        return;
    Imath::Box3f box;
    for (Vec3f const& p : predicted)
        box.extendBy(p);

    for (std::shared_ptr<CollisionMesh> const& slot : collisionMeshes)
    {
        if (!slot || !slot->mesh || !slot->grid || !overlaps(slot->bounds, box))
            continue;
        ZK::GeoTriMeshFn& mesh = *slot->mesh;
        CollisionGrid const& grid = *slot->grid;
        float const friction = slot->friction;
        float const offset = slot->offset;
        for (std::size_t i = 1; i < n; ++i)
        {
            Vec3f& p = predicted[i];
            Vec3f const& x = start[i];
            // Back along the motion; the swept end lies `offset` beyond p.
            Vec3f d = (x - p).normalized();
            Vec3f const e = p - d * (offset + eps);
            Vec3f hit(0.0f), normal(0.0f), faceNormal(0.0f), bary(0.0f);
            int face = -1;
            CollisionGrid::Answer swept = grid.sweep(mesh, x, e, d, hit, normal, faceNormal);
            if (swept == CollisionGrid::Answer::TooFar)
            {
                swept = mesh.intersects(x, e, hit, normal, bary, face, &d, kSweepVertices) ? CollisionGrid::Answer::Hit
                                                                                            : CollisionGrid::Answer::Miss;
                if (swept == CollisionGrid::Answer::Hit)
                    faceNormal = mesh.m_triangles[static_cast<std::size_t>(face)].m_normal;
            }
            if (swept == CollisionGrid::Answer::Hit)
            {
                Vec3f const K = hit + d * eps - e;
                Vec3f const nn = normal.normalized();
                p += K * friction + nn * (2.0f * (1.0f - friction) * nn.dot(K));
                strand.collided[i] = true;
                // When settling, a vertex the blended normal of the response
                // left behind the facet it hit takes the inside test too.
                if (!settle || (p - hit).dot(faceNormal) > 0.0f)
                    continue;
            }
            else if (strand.collided[i] && !settle)
                continue;
            // Inside test; when settling, for every vertex not yet in front.
            Vec3f closest(0.0f), m(0.0f);
            CollisionGrid::Answer found = grid.closest(mesh, p, closest, m);
            if (found == CollisionGrid::Answer::TooFar)
                found = mesh.closestPoint(p, closest, m, bary, face, nullptr) ? CollisionGrid::Answer::Hit
                                                                               : CollisionGrid::Answer::Miss;
            if (found != CollisionGrid::Answer::Hit)
                continue;
            Vec3f const D = p - (closest + m * (offset + eps));
            if (D.normalized().dot(m) < 0.0f)
            {
                p = closest + m * (offset + 2.0f * eps);
                strand.collided[i] = true;
            }
        }
    }
}
