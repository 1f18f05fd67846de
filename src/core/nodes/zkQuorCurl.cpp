#include "nodes/zkQuorCurl.h"

#include <algorithm>
#include <cmath>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "strands/zkQuorStrand.h"

using Imath::V3f;

namespace
{

// The strand's up vector at arc length s, blended between the up vectors of
// the vertices around s. The segment walk starts where the previous call
// ended, as s never decreases along a strand.
class UpVectorWalk
{
public:
    explicit UpVectorWalk(zkQuorStrand const& strand) : m_strand(strand)
    {
        if (m_strand.segmentLengths.size() > 1)
            m_sum = m_strand.segmentLengths[1];
    }

    V3f at(float s)
    {
        std::vector<V3f> const& up = m_strand.upVectors;
        std::vector<float> const& lambda = m_strand.segmentLengths;
        if (up.empty())
            return V3f(0.0f);
        V3f U;
        if (s > m_strand.length)
        {
            U = up.back();
        }
        else if (s <= 0.0f || up.size() < 2)
        {
            U = up.front();
        }
        else
        {
            std::size_t const last = std::min(up.size(), lambda.size()) - 1;
            while (m_sum < s && m_j < last)
                m_sum += lambda[++m_j];
            float const segment = lambda[m_j];
            if (segment <= 0.0f)
            {
                U = up[m_j - 1];
            }
            else
            {
                float const w = 1.0f - (m_sum - s) / segment;
                U = w * up[m_j] + (1.0f - w) * up[m_j - 1];
            }
        }
        return U.normalized();
    }

private:
    zkQuorStrand const& m_strand;
    std::size_t m_j = 1;
    float m_sum = 0.0f;
};

enum Parameter
{
    kCurl,
    kCurlRandom,
    kPhaseRandom,
    kRootCurl,
    kTipCurl,
    kLength,
    kLengthRandom,
    kUScale,
    kVScale,
    kMaintainLength,
    kUpVector,
    kParameterCount
};
char const* const s_parameterNames[kParameterCount] = {
    "curl", "curlRandom", "phaseRandom", "rootCurl", "tipCurl", "length",
    "lengthRandom", "uscale", "vscale", "maintainLength", "upvector"};
using Queries = ZK::Modifiers::QueryTable<kParameterCount>;

// The per-strand random draws.
struct CurlDraws
{
    float amplitude = 0.0f;  // reduction of the amplitude
    float phase = 0.0f;      // phase offset, in turns
    float turn = 0.0f;       // relative change of the turn length
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorCurl::factory = ZK::QuorTypeFactory::create<zkQuorCurl>();

zkQuorCurl::~zkQuorCurl()
{
    m_clear();
}

void zkQuorCurl::initialize()
{
    ZK::softRange(createParameterFloat("curl", 0.1f, "Curl"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("curlRandom", 0.0f, "Curl Random"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("phaseRandom", 0.0f, "Phase Random"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("rootCurl", 1.0f, "Root Curl"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("tipCurl", 1.0f, "Tip Curl"), 0.0f, 1.0f);
    createParameterFloat("length", 1.0f, "Length");
    ZK::softRange(createParameterFloat("lengthRandom", 0.0f, "Length Random"), 0.0f, 1.0f);
    createParameterFloat("uscale", 1.0f, "U Scale");
    createParameterFloat("vscale", 1.0f, "V Scale");
    createParameterBoolean("maintainLength", false, "Maintain Length");
    createParameterVector("upvector", V3f(0.0f, 1.0f, 0.0f), "Up Vector");
}

void zkQuorCurl::requires(int& minInputs, int& maxInputs, bool& newStream) const
{
    ZK::inputsInPlace(1, minInputs, maxInputs, newStream);
}

void zkQuorCurl::m_clear()
{
    m_strands.clear();
    m_normals = nullptr;
}

bool zkQuorCurl::preObject()
{
    m_clear();
    ZK::GeoObject const& object = *getDataBlock()->object();
    return ZK::Modifiers::acceptStrands(*this, object, m_strands, [&](std::string& problem) {
        m_normals = ZK::Modifiers::requiredValues<V3f>(object, "N", m_strands.count(), problem);
    });
}

void zkQuorCurl::postObject()
{
    m_clear();
}

void zkQuorCurl::engine(Range const& range)
{
    DataBlock& block = *getDataBlock();
    Queries const q(block, s_parameterNames);

    // Node-wide values, read at element 0 so that no thread sees another
    // range's element.
    ZK::selectFirstElement(block);
    float const curlRandom = std::min(1.0f, q[kCurlRandom].asFloat());
    float const phaseRandom = std::min(1.0f, q[kPhaseRandom].asFloat());
    float const lengthRandom = std::min(1.0f, q[kLengthRandom].asFloat());
    bool const maintainLength = q[kMaintainLength].asBoolean();
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);

    std::vector<V3f>& P = *m_strands.P;
    ZK::StrandLayout const& layout = m_strands.layout;
    zkQuorStrand strand;
    std::vector<V3f> segments;

    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        ZK::StrandSlice slice;
        int e = 0;
        if (!m_strands.selected(*this, i, slice, e))
            continue;

        Imath::Rand48 random = ZK::elementRandom(seedValue, e);
        double const r1 = random.nextf();
        double const r2 = random.nextf();
        double const r3 = random.nextf();
        CurlDraws draws;
        draws.amplitude = static_cast<float>(curlRandom * r1);
        draws.phase = static_cast<float>(phaseRandom * r2);
        draws.turn = static_cast<float>(lengthRandom * (2.0 * r3 - 1.0));

        int const r = static_cast<int>(slice.root);
        int const n = static_cast<int>(slice.count);
        ZK::selectElement(block, i, r);
        V3f const up = q[kUpVector].asVector();

        // The strand as it came in: its segments and its tangent and up frames.
        ZK::Modifiers::incomingSegments(P.data() + r, n, segments);
        V3f const normal = (*m_normals)[i];
        strand.positions.assign(P.begin() + r, P.begin() + r + n);
        strand.surfaceNormal = normal;
        strand.curvePrepared = false;
        strand.recomputeLength();
        strand.setUpVector(normal.cross(up).cross(normal));
        UpVectorWalk upWalk(strand);

        float s = 0.0f;
        for (int k = 1; k < n; ++k)
        {
            std::size_t const v = static_cast<std::size_t>(r + k);
            block.updateParametersVertexIndex(r + k);
            float const L = q[kLength].asFloat();
            float const turnLength = L - L * draws.turn;
            float const segment = segments[static_cast<std::size_t>(k)].length();
            s += segment;

            float const u = layout.strandu(slice, static_cast<std::size_t>(k));
            float const tip = q[kTipCurl].asFloat();
            float const root = q[kRootCurl].asFloat();
            float const profile = ZK::Modifiers::rootToTip(root, tip, u);
            float const amplitude = q[kCurl].asFloat() * profile * (1.0f - draws.amplitude);

            // A turn length of zero winds nothing: the offset keeps its phase.
            float turns = turnLength != 0.0f ? s / turnLength + draws.phase : draws.phase;
            turns *= 2.0f;
            float const theta = static_cast<float>(static_cast<double>(turns) * M_PI);

            V3f const T = strand.vinterpolate(s);
            V3f const U = upWalk.at(s);
            V3f const B = T.cross(U);
            float const vscale = q[kVScale].asFloat();
            float const uscale = q[kUScale].asFloat();
            P[v] += amplitude * (uscale * std::cos(theta) * B + vscale * std::sin(theta) * U);

            if (maintainLength)
                ZK::Modifiers::keepSegmentLength(P[v - 1], P[v], segment);
        }
        if (!maintainLength && m_strands.length)
            (*m_strands.length)[i] = ZK::polylineLength(P.data() + r, slice.count);
    }
}
