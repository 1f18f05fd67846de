/*
 * Bends strands with a procedural wind, one range of strands per call of modify. Node-wide values
 * are read first, then the selected strands are gathered and each is handled alone: its per-vertex
 * values are read, its points are carried into the reference placement, pushed from root to tip
 * and carried back into "P". The scratch arrays are local to the call and reused from strand to
 * strand. The root vertex is never written.
 */
#include "nodes/zkQuorMotion.h"

#include <cmath>

#include <Imath/ImathMatrix.h>
#include <KSeExpr/Noise.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

using Imath::V3f;

namespace
{

// Three octaves of turbulence (absolute noise), lacunarity 2, gain 0.5.
Imath::V3d turbulence(V3f const& p)
{
    double const in[3] = {p.x, p.y, p.z};
    double out[3] = {0.0, 0.0, 0.0};
    KSeExpr::FBM<3, 3, true, double>(in, out, 3, 2.0, 0.5);
    return Imath::V3d(out[0], out[1], out[2]);
}

// The node type, declared once.
struct MotionParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> motion = addFloat("motion", "Motion", 0.1f).soft(0.0f, 1.0f);
    // The default divides $time by 24, so a $time of 48 gives 2; modify adds the result to the
    // noise coordinates.
    ZK::DeclaredParameter<float> time = addFloat("time", "Time", "$time / 24").expressionHint();
    ZK::DeclaredParameter<float> sceneScale = addFloat("sceneScale", "Scene Scale", 0.01f);
    ZK::DeclaredParameter<float> wind = addFloat("wind", "Wind", 1.0f).tab("Wind");
    ZK::DeclaredParameter<Imath::V3f> direction = addVector("direction", "Direction", V3f(1.0f, 0.0f, 0.0f));
    ZK::DeclaredParameter<float> scale = addFloat("scale", "Scale", 1.0f);
    ZK::DeclaredParameter<float> spread = addFloat("spread", "Spread", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> falloff = addFloat("falloff", "Fall Off", 2.0f).soft(0.0f, 2.0f);
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorMotion::factory = ZK::QuorTypeFactory::create<zkQuorMotion>();

ZK::NodeDeclaration const& zkQuorMotion::declaration()
{
    static ZK::NodeDeclaration const declaration{"motion", "Motion", 1, 1, false, {},
                                                ZK::Accepts::Fibres, ZK::declared<MotionParameters>()};
    return declaration;
}

zkQuorMotion::~zkQuorMotion() = default;

void zkQuorMotion::modify(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<MotionParameters>();

    // Read once per call, at element 0 so that no thread sees another range's
    // element.
    ZK::selectFirstElement(block);
    float const sceneScale = q(p.sceneScale);
    float const time = q(p.time);

    std::vector<V3f>& P = *gathered.P;
    ZK::StrandLayout const& layout = gathered.layout;
    std::vector<V3f> placed;
    std::vector<float> segmentLengths;
    ZK::ParameterValues<float> scales, spreads, motions, falloffs, winds;
    ZK::ParameterValues<V3f> directions;
    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());

    for (std::size_t s = 0; s != strands.size(); ++s)
    {
        std::size_t const e = static_cast<std::size_t>(strands.elements[s]);
        ZK::StrandSlice const& strand = strands.slices[s];
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        // A lone root has no segment to bend, and the per-vertex reads below would cover n - 1 = 0
        // vertices.
        if (n < 2)
            continue;
        // The values at vertices 1 .. n - 1.
        ZK::ElementIndices const at = ZK::ElementIndices::vertices(static_cast<int>(e), r + 1, n - 1);
        // The reads start at vertex r + 1, so entry 0 of each array belongs to vertex 1; the push
        // loop therefore indexes them with a = i - 1.
        q(p.scale, at, scales);
        q(p.spread, at, spreads);
        q(p.motion, at, motions);
        q(p.falloff, at, falloffs);
        q(p.wind, at, winds);
        q(p.direction, at, directions);

        Imath::M33f const M = layout.rotation(e);
        V3f const o = layout.offset(e);

        // The strand in its reference placement, with its segment lengths.
        V3f const P0 = P[static_cast<std::size_t>(r)];
        placed.resize(static_cast<std::size_t>(n));
        segmentLengths.resize(static_cast<std::size_t>(n));
        // The root takes the offset alone; the other points are turned about it by M and then
        // shifted by the same offset.
        placed[0] = P0 + o;
        for (int i = 1; i < n; ++i)
        {
            placed[static_cast<std::size_t>(i)] = P0 + o + (P[static_cast<std::size_t>(r + i)] - P0) * M;
            // Measured before any push, as the lengths that keepSegmentLength restores below.
            segmentLengths[static_cast<std::size_t>(i)] =
                (placed[static_cast<std::size_t>(i)] - placed[static_cast<std::size_t>(i - 1)]).length();
        }

        // Each push moves the rest of the strand with the pushed vertex; the
        // shift of the vertices not yet reached is kept as one running sum.
        V3f carried(0.0f);
        // Must run from root to tip: each vertex is fitted to a predecessor that already has its
        // final place, and starts from the shift gathered so far. If vertex 1 ends up moved by 0.2
        // along x, vertex 2 starts 0.2 further along x before its own push.
        for (int i = 1; i < n; ++i)
        {
            std::size_t const v = static_cast<std::size_t>(r + i);
            std::size_t const a = static_cast<std::size_t>(i - 1);
            // Noise frequency, the inverse of the feature size. With scale 1 and scene scale 0.01
            // it is about 100; the small term keeps a scale of 0 from dividing by zero.
            float const k = 1.0f / (scales[a] * sceneScale + 1.1920929e-7f);
            // Noise is sampled at the incoming position, not at the placed one. P is not written
            // until the last loop, so earlier pushes don't alter the sample.
            V3f const& Pi = P[v];
            V3f push(0.0f);
            Imath::V3d f(0.0);
            // Adding time to all three coordinates slides the sample point along the diagonal of
            // the noise. When k is not finite, f stays zero, and with finite parameters so does
            // the push.
            if (std::isfinite(k))
                f = turbulence(V3f(Pi.x * k + time, Pi.y * k + time, Pi.z * k + time));
            float const spread = spreads[a];
            float const motion = motions[a];
            float const falloff = falloffs[a];
            float const wind = winds[a];
            // Normalized, so the length of the parameter has no effect on the strength; a zero
            // vector stays zero and leaves just the noise part.
            V3f const direction = directions[a].normalized();
            float const u = layout.strandu(strand, static_cast<std::size_t>(i));
            Imath::V3d const spreadNoise = f.normalized() * static_cast<double>(spread);
            // Spread blends from the fixed direction at 0 to the noise direction at 1. The
            // strength f.x comes from absolute noise and isn't negative, so it never reverses the
            // push. The power fades it towards the root: with falloff 2, a vertex at u = 0.5 gets
            // 0.25 of the full push.
            push = (V3f(spreadNoise) + direction * (1.0f - spread)) * wind * std::pow(u, falloff) * motion *
                   static_cast<float>(f.x);

            std::size_t const j = static_cast<std::size_t>(i);
            V3f const current = placed[j] + carried;
            V3f target = current + push;
            ZK::Modifiers::keepSegmentLength(placed[j - 1], target, segmentLengths[j]);
            // Adds the shift left after the length correction, not the raw push; otherwise the
            // following vertices would start away from where this one ended.
            carried += target - current;
            placed[j] = target;
        }

        // Back from the reference placement.
        Imath::M33f const inverse = M.inverse();
        // Subtracting placed[0], which the pushes leave alone, removes the offset; the inverse
        // then undoes M about the root.
        for (int i = 1; i < n; ++i)
            P[static_cast<std::size_t>(r + i)] = P0 + (placed[static_cast<std::size_t>(i)] - placed[0]) * inverse;
    }
}
