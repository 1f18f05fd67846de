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

enum Parameter
{
    kMotion,
    kTime,
    kSceneScale,
    kWind,
    kDirection,
    kScale,
    kSpread,
    kFalloff,
    kParameterCount
};
char const* const s_parameterNames[kParameterCount] = {"motion",    "time",  "sceneScale", "wind",
                                                       "direction", "scale", "spread",     "falloff"};
using Queries = ZK::Modifiers::QueryTable<kParameterCount>;

// Three octaves of turbulence (absolute noise), lacunarity 2, gain 0.5.
Imath::V3d turbulence(V3f const& p)
{
    double const in[3] = {p.x, p.y, p.z};
    double out[3] = {0.0, 0.0, 0.0};
    KSeExpr::FBM<3, 3, true, double>(in, out, 3, 2.0, 0.5);
    return Imath::V3d(out[0], out[1], out[2]);
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorMotion::factory = ZK::QuorTypeFactory::create<zkQuorMotion>();

zkQuorMotion::~zkQuorMotion() = default;

void zkQuorMotion::initialize()
{
    using ZK::softRange;
    softRange(createParameterFloat("motion", 0.1f, "Motion"), 0.0f, 1.0f);
    createParameterFloat("time", "$time / 24", "Time")->expressionHint = true;
    createParameterFloat("sceneScale", 0.01f, "Scene Scale");
    setTab("Wind");
    createParameterFloat("wind", 1.0f, "Wind");
    createParameterVector("direction", V3f(1.0f, 0.0f, 0.0f), "Direction");
    createParameterFloat("scale", 1.0f, "Scale");
    softRange(createParameterFloat("spread", 0.0f, "Spread"), 0.0f, 1.0f);
    softRange(createParameterFloat("falloff", 2.0f, "Fall Off"), 0.0f, 2.0f);
}

void zkQuorMotion::requires(int& minInputs, int& maxInputs, bool& newStream) const
{
    ZK::inputsInPlace(1, minInputs, maxInputs, newStream);
}

void zkQuorMotion::m_clear()
{
    m_strands.clear();
}

bool zkQuorMotion::preObject()
{
    m_clear();
    ZK::GeoObject const& object = *getDataBlock()->object();
    return ZK::Modifiers::acceptStrands(*this, object, m_strands);
}

void zkQuorMotion::postObject()
{
    m_clear();
}

void zkQuorMotion::engine(Range const& range)
{
    DataBlock& block = *getDataBlock();
    Queries const q(block, s_parameterNames);

    // Read once per call, at element 0 so that no thread sees another range's
    // element.
    ZK::selectFirstElement(block);
    float const sceneScale = q[kSceneScale].asFloat();
    float const time = q[kTime].asFloat();

    std::vector<V3f>& P = *m_strands.P;
    ZK::StrandLayout const& layout = m_strands.layout;
    std::vector<V3f> placed;
    std::vector<float> segmentLengths;

    for (std::size_t e = range.begin(); e != range.end(); ++e)
    {
        ZK::StrandSlice strand;
        int id = 0;
        if (!m_strands.selected(*this, e, strand, id))
            continue;
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        ZK::selectElement(block, e, r);
        if (n < 2)
            continue;

        Imath::M33f const M = layout.rotation(e);
        V3f const o = layout.offset(e);

        // The strand in its reference placement, with its segment lengths.
        V3f const P0 = P[static_cast<std::size_t>(r)];
        placed.resize(static_cast<std::size_t>(n));
        segmentLengths.resize(static_cast<std::size_t>(n));
        placed[0] = P0 + o;
        for (int i = 1; i < n; ++i)
        {
            placed[static_cast<std::size_t>(i)] = P0 + o + (P[static_cast<std::size_t>(r + i)] - P0) * M;
            segmentLengths[static_cast<std::size_t>(i)] =
                (placed[static_cast<std::size_t>(i)] - placed[static_cast<std::size_t>(i - 1)]).length();
        }

        // Each push moves the rest of the strand with the pushed vertex; the
        // shift of the vertices not yet reached is kept as one running sum.
        V3f carried(0.0f);
        for (int i = 1; i < n; ++i)
        {
            std::size_t const v = static_cast<std::size_t>(r + i);
            block.updateParametersVertexIndex(r + i);
            float const k = 1.0f / (q[kScale].asFloat() * sceneScale + 1.1920929e-7f);
            V3f const& Pi = P[v];
            V3f push(0.0f);
            Imath::V3d f(0.0);
            if (std::isfinite(k))
                f = turbulence(V3f(Pi.x * k + time, Pi.y * k + time, Pi.z * k + time));
            float const spread = q[kSpread].asFloat();
            float const motion = q[kMotion].asFloat();
            float const falloff = q[kFalloff].asFloat();
            float const wind = q[kWind].asFloat();
            V3f const direction = q[kDirection].asVector().normalized();
            float const u = layout.strandu(strand, static_cast<std::size_t>(i));
            Imath::V3d const spreadNoise = f.normalized() * static_cast<double>(spread);
            push = (V3f(spreadNoise) + direction * (1.0f - spread)) * wind * std::pow(u, falloff) * motion *
                   static_cast<float>(f.x);

            std::size_t const j = static_cast<std::size_t>(i);
            V3f const current = placed[j] + carried;
            V3f target = current + push;
            ZK::Modifiers::keepSegmentLength(placed[j - 1], target, segmentLengths[j]);
            carried += target - current;
            placed[j] = target;
        }

        // Back from the reference placement.
        Imath::M33f const inverse = M.inverse();
        for (int i = 1; i < n; ++i)
            P[static_cast<std::size_t>(r + i)] = P0 + (placed[static_cast<std::size_t>(i)] - placed[0]) * inverse;
    }
}
