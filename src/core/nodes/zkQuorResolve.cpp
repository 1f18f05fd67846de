/*
 * Smooths strands and pushes them out of a mesh, in stages that share state. pre takes the
 * collision mesh and tells whether there is anything to do; lookUpTables gathers that mesh and,
 * when smoothing, a direction field over all vertices; modify reads these tables and moves the
 * strands of one range; post lets the mesh go. The tables hold the mesh by plain pointer, so
 * m_collisionMesh has to keep it alive for as long as modify runs.
 */
#include "nodes/zkQuorResolve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorNodeSupport.h"

using Imath::V3f;

namespace
{

constexpr float kEpsilon = 1.1920929e-07f;

// The node type, declared once.
struct ResolveParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<bool> doCollision = addBoolean("doCollision", "Collide", true);
    ZK::DeclaredParameter<int> iterations = addInt("iterations", "Iterations", 5).atMost(ZK::kMaxSolverIterations);
    ZK::DeclaredParameter<float> falloff = addFloat("falloff", "Falloff", 0.5f);
    // A negative power would turn a weight of 0 into infinity in modify; a power of 0 gives all
    // vertices within the falloff the same weight.
    ZK::DeclaredParameter<float> falloffPower = addFloat("falloffPower", "Falloff Power", 1.0f).atLeast(0.0f);
    ZK::DeclaredParameter<bool> doSmooth = addBoolean("doSmooth", "Smooth", false);
    ZK::DeclaredParameter<float> smoothRadius = addFloat("smoothRadius", "Smooth Radius", 0.1f);
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorResolve::factory = ZK::QuorTypeFactory::create<zkQuorResolve>();

ZK::NodeDeclaration const& zkQuorResolve::declaration()
{
    static ZK::NodeDeclaration const declaration{"resolve", "Resolve", 1, 2, false, {},
                                                ZK::Accepts::Fibres, ZK::declared<ResolveParameters>()};
    return declaration;
}

zkQuorResolve::~zkQuorResolve() = default;

bool zkQuorResolve::pre()
{
    m_collisionMesh.reset();
    auto const& p = ZK::declared<ResolveParameters>();
    bool const smooth = parameter(p.doSmooth)->asBoolean();
    if (!parameter(p.doCollision)->asBoolean())
        return smooth;
    m_collisionMesh = ZK::firstCollisionMesh(*this, 1u);
    // Collision without a mesh is no error: the node then goes on only if it smooths.
    return m_collisionMesh ? true : smooth;
}

void zkQuorResolve::post()
{
    m_collisionMesh.reset();
    release();
}

zkQuorResolveTables zkQuorResolve::lookUpTables(ZK::GeoObject const&, ZK::Modifiers::Strands const& strands,
                                                std::string&)
{
    zkQuorResolveTables tables;
    tables.collisionMesh = m_collisionMesh.get();
    auto const& p = ZK::declared<ResolveParameters>();
    if (!parameter(p.doSmooth)->asBoolean())
        return tables;

    using FieldSample = zkQuorResolveTables::FieldSample;
    auto const field = std::make_shared<zkQuorResolveTables::Field>();
    ZK::StrandLayout const& layout = strands.layout;
    std::vector<V3f>& positions = field->positions;
    std::vector<FieldSample>& samples = field->samples;
    // A copy, so that the field keeps the shape the strands had before modify moves any of them.
    positions = layout.positions();
    std::size_t const N = positions.size();
    // Samples that no strand covers carry no direction.
    samples.assign(N, FieldSample{V3f(0.0f), V3f(0.0f)});
    std::size_t const count = layout.strandCount();
    if (count > 0)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1),
                          [&](tbb::blocked_range<std::size_t> const& range) {
                              for (std::size_t s = range.begin(); s != range.end(); ++s)
                              {
                                  ZK::StrandSlice slice;
                                  if (!layout.strand(s, slice) || slice.empty())
                                      continue;
                                  Imath::M33f const M = layout.rotation(s);
                                  std::size_t const n = slice.count;
                                  for (std::size_t i = 0; i < n; ++i)
                                  {
                                      V3f sum(0.0f);
                                      // Adds up the segments that meet at vertex i: with 5
                                      // vertices, vertex 0 takes only the first segment, vertex 2
                                      // those on both sides, vertex 4 only the last. A single
                                      // vertex has no segment, and Imath normalizes its zero sum
                                      // to zero.
                                      for (std::size_t c = std::max<std::size_t>(i, 1); c <= std::min(i + 1, n - 1);
                                           ++c)
                                          sum += (positions[slice.root + c] - positions[slice.root + c - 1]) * M;
                                      samples[slice.root + i].direction = sum.normalized();
                                  }
                              }
                          });
    ZK::KDTree<float>& tree = field->tree;
    tree.generate(positions);

    DataBlock& block = *getDataBlock();
    ZK::selectFirstElement(block);
    float const r = readParameters()(p.smoothRadius);
    float const r2 = r * r;
    float const inverse = 1.0f / r2;
    // This needs a second pass, because it reads the directions of other vertices, which must all
    // be finished; each task writes only the smoothDirection of its own samples.
    if (N > 0)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, N, 1), [&](tbb::blocked_range<std::size_t> const& range) {
            std::vector<ZK::TDistancedIndex<float>> found;
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                found.clear();
                tree.radiusQuery(positions[i], r, found);
                FieldSample& sample = samples[i];
                if (found.empty())
                {
                    sample.smoothDirection = sample.direction.normalized();
                    continue;
                }
                V3f sum(0.0f);
                for (auto const& q : found)
                    sum += (1.0f - (q.distance + kEpsilon) * inverse) * samples[q.index].direction;
                sample.smoothDirection = (sum / static_cast<float>(found.size())).normalized();
            }
        });
    tables.field = field;
    return tables;
}

// Works on A, a copy of one strand in its reference placement: smooth, collide, carry back. L is
// measured before the first of these, so both smoothing and collision aim at the segment lengths
// the strand came with.
void zkQuorResolve::modify(ZK::Modifiers::Strands const& gathered, zkQuorResolveTables const& tables,
                           Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<ResolveParameters>();
    ZK::selectFirstElement(block);
    int const K = q(p.iterations);
    float const F = q(p.falloff);
    float const power = q(p.falloffPower);
    ZK::GeoTriMeshFn* const mesh = tables.collisionMesh;
    zkQuorResolveTables::Field const* const field = tables.field.get();
    bool const collide = parameter(p.doCollision)->asBoolean() && mesh;
    bool const smooth = parameter(p.doSmooth)->asBoolean() && field;

    ZK::StrandLayout const& layout = gathered.layout;
    std::vector<V3f>& P = *gathered.P;
    std::vector<float>* const lengths = gathered.length;
    std::vector<V3f> A, D;
    std::vector<float> L;
    std::vector<ZK::TDistancedIndex<float>> nearest;
    float const F2 = F * F;
    Imath::Box3f const meshBox = mesh ? mesh->m_bounds : Imath::Box3f();
    ZK::Modifiers::clearLengthsWithoutVertices(*this, gathered, range.begin(), range.end());

    for (std::size_t s = range.begin(); s != range.end(); ++s)
    {
        ZK::StrandSlice strand;
        int e = 0;
        if (!gathered.selected(*this, s, strand, e))
            continue;
        std::size_t const n = strand.count;
        std::size_t const r0 = strand.root;
        V3f const R = P[r0];
        Imath::M33f const M = layout.rotation(s);
        V3f const o = layout.offset(s);
        A.resize(n);
        L.assign(n, 0.0f);
        D.resize(n);
        // Turns the strand about its root R and shifts it by o, so A[0] is R + o; the way back at
        // the end relies on that.
        for (std::size_t j = 0; j < n; ++j)
            A[j] = (P[r0 + j] - R) * M + R + o;
        for (std::size_t j = 1; j < n; ++j)
            L[j] = (A[j] - A[j - 1]).length();

        // Has to run from the root outwards, as each vertex is placed from the new position of the
        // one before it, along the sample nearest to that position. If the tree finds nothing, the
        // vertex stays where it is.
        if (smooth && n > 1)
            for (std::size_t j = 1; j < n; ++j)
            {
                nearest.clear();
                if (field->tree.nearestInRadiusQuery(A[j - 1], std::numeric_limits<float>::max(), 1, nearest) > 0)
                    A[j] = A[j - 1] + field->samples[nearest[0].index].smoothDirection * L[j];
            }

        if (collide && n > 0)
        {
            Imath::Box3f box;
            for (V3f const& a : A)
                box.extendBy(a);
            // Boxes apart on one axis cannot touch, so the costly passes are skipped: a strand
            // reaching to x = 1 misses a mesh that starts at x = 1.5.
            bool overlaps = true;
            for (int axis = 0; axis < 3; ++axis)
                if (box.min[axis] > meshBox.max[axis] || box.max[axis] < meshBox.min[axis])
                    overlaps = false;
            for (int k = 0; overlaps && k < K; ++k)
            {
                std::fill(D.begin(), D.end(), V3f(0.0f));
                for (std::size_t j = 1; j < n; ++j)
                {
                    V3f C, normal, bary;
                    int triangle = -1;
                    // A positive dot product means the vertex lies behind the surface at its
                    // closest point. The factor just above 1 aims the push slightly beyond the
                    // surface.
                    if (mesh->closestPoint(A[j], C, normal, bary, triangle, nullptr) &&
                        normal.dot(C - A[j]) > 0.0f)
                        D[j] = (C - A[j]) * 1.0000001f;
                }
                for (std::size_t m = 1; m < n; ++m)
                {
                    V3f const Q = A[m];
                    float W = 0.0f;
                    V3f S(0.0f);
                    for (std::size_t i = 1; i < n; ++i)
                    {
                        float const d2 = (Q - A[i]).length2();
                        // With a falloff of 0 nothing gets past this test, so there is no division
                        // by a zero F2 and no push is applied.
                        if (!(d2 < F2))
                            continue;
                        // With falloff 0.5 and power 1, a vertex 0.25 away has d2 = 0.0625 against
                        // F2 = 0.25, hence a weight of about 0.75.
                        float const w = std::pow(std::max(0.0f, 1.0f - (d2 + kEpsilon) / F2), power);
                        W += w;
                        S += w * D[i];
                    }
                    // Weights adding up to more than 1 are averaged, so that overlapping pushes do
                    // not pile up; otherwise the plain sum lets the move fade with distance. Later
                    // vertices already measure against the moved one.
                    A[m] = Q + (W > 1.0f ? S / W : S);
                }
                for (std::size_t j = 1; j < n; ++j)
                {
                    V3f const d = A[j - 1] - A[j];
                    float const l = d.length();
                    // Takes back half of the length error along the segment: one of length 1
                    // stretched to 1.4 returns to 1.2. kEpsilon keeps the division finite when two
                    // vertices coincide.
                    A[j] = A[j] + d / (l + kEpsilon) * (l - L[j]) * 0.5f;
                }
            }
        }

        // Back from the reference placement; the root stays as it is.
        Imath::M33f const inverse = M.inverse();
        // Undoes the placement made above, where A[0] - o is R again; starting at 1 keeps rounding
        // out of the root.
        for (std::size_t j = 1; j < n; ++j)
            P[r0 + j] = (A[j] - A[0]) * inverse + A[0] - o;
        // Measured anew, since the passes restore the segment lengths only in part.
        if (lengths)
            (*lengths)[s] = ZK::polylineLength(P.data() + r0, n);
    }
}
