#include "nodes/zkQuorCurl.h"

#include <algorithm>
#include <cmath>

#include <Imath/ImathQuat.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "nodes/zkQuorModifierLanes.h"
#include "nodes/zkQuorVectorLanes.h"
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

// The per-strand random draws.
struct CurlDraws
{
    float amplitude = 0.0f;  // reduction of the amplitude
    float phase = 0.0f;      // phase offset, in turns
    float turn = 0.0f;       // relative change of the turn length
};

// A strand on its way through the node: it as it came in (its segments,
// its tangents at its vertices, its up vectors being set) and its draws.
struct CurlStrand
{
    std::size_t index = 0;
    ZK::StrandSlice slice;
    CurlDraws draws;
    zkQuorStrand strand;
    std::vector<V3f> segments, tangents;
    std::vector<Imath::Quatf> turns;  // from each vertex's tangent to the next's
};

// Sets the strand's up vectors as setRestUpVectors does from its tangents at
// its vertices, up made perpendicular to its normal: the turns from vertex to
// vertex worked out four at a time, the first up vector set, and the rest
// carried by carryAlone or, four strands side by side, by carryTogether.
void startUpVectors(CurlStrand& c, V3f const& up)
{
    zkQuorStrand& strand = c.strand;
    std::size_t const n = strand.positions.size();
    if (n < 2)
    {
        strand.setRestUpVectors(up, c.tangents.data());
        return;
    }
    V3f const* T = c.tangents.data();
    V3f const ub = up.normalized();
    strand.upVectors.resize(n);
    strand.upVectors[0] = T[0].cross(ub.cross(T[0])).normalized();
    c.turns.resize(n - 1);
    ZK::Modifiers::shortestTurnsMany(T, T + 1, n - 1, c.turns.data());
}

void carryAlone(CurlStrand& c)
{
    std::vector<V3f>& upVectors = c.strand.upVectors;
    for (std::size_t i = 1; i < upVectors.size(); ++i)
        upVectors[i] = c.turns[i - 1].rotateVector(upVectors[i - 1]).normalized();
}

// carryAlone of count strands (2 to 4) of the same vertex count at once, a
// lane each with Imath's operations in their order; a strand whose lane is
// too short to normalise directly or not finite is carried alone.
void carryTogether(CurlStrand* const* strands, int count)
{
    using namespace ZK::VectorLanes;
    CurlStrand* lane[kLanes];
    for (int l = 0; l < kLanes; ++l)
        lane[l] = strands[l < count ? l : 0];
    std::size_t const n = lane[0]->strand.upVectors.size();
    V4 u{};
    for (int l = 0; l < kLanes; ++l)
    {
        V3f const& x = lane[l]->strand.upVectors[0];
        u.x[l] = x.x;
        u.y[l] = x.y;
        u.z[l] = x.z;
    }
    I4 alone{};
    for (std::size_t i = 1; i < n; ++i)
    {
        Imath::Quatf const* t[kLanes];
        for (int l = 0; l < kLanes; ++l)
            t[l] = &lane[l]->turns[i - 1];
        Q4 const q{F4{t[0]->r, t[1]->r, t[2]->r, t[3]->r},
                   {F4{t[0]->v.x, t[1]->v.x, t[2]->v.x, t[3]->v.x}, F4{t[0]->v.y, t[1]->v.y, t[2]->v.y, t[3]->v.y},
                    F4{t[0]->v.z, t[1]->v.z, t[2]->v.z, t[3]->v.z}}};
        u = normalized(rotate(q, u), alone);
        alone |= notFinite(u);
        for (int l = 0; l < count; ++l)
            lane[l]->strand.upVectors[i] = V3f(u.x[l], u.y[l], u.z[l]);
    }
    for (int l = 0; l < count; ++l)
        if (alone[l])
            carryAlone(*lane[l]);
}

// The node type, declared once.
struct CurlParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> curl = addFloat("curl", "Curl", 0.1f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> curlRandom = addFloat("curlRandom", "Curl Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> phaseRandom = addFloat("phaseRandom", "Phase Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> rootCurl = addFloat("rootCurl", "Root Curl", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> tipCurl = addFloat("tipCurl", "Tip Curl", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> length = addFloat("length", "Length", 1.0f);
    ZK::DeclaredParameter<float> lengthRandom = addFloat("lengthRandom", "Length Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> uscale = addFloat("uscale", "U Scale", 1.0f);
    ZK::DeclaredParameter<float> vscale = addFloat("vscale", "V Scale", 1.0f);
    ZK::DeclaredParameter<bool> maintainLength = addBoolean("maintainLength", "Maintain Length", false);
    ZK::DeclaredParameter<Imath::V3f> upvector = addVector("upvector", "Up Vector", V3f(0.0f, 1.0f, 0.0f));
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorCurl::factory = ZK::QuorTypeFactory::create<zkQuorCurl>();

ZK::NodeDeclaration const& zkQuorCurl::declaration()
{
    static ZK::NodeDeclaration const declaration =
        ZK::Modifiers::declaration<CurlParameters>("curl", "Curl");
    return declaration;
}

zkQuorCurl::~zkQuorCurl() = default;

ZK::Modifiers::NoTables zkQuorCurl::lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                                 std::string& problem)
{
    ZK::Modifiers::requiredValues<V3f>(object, "N", strands.count(), problem);
    return {};
}

void zkQuorCurl::modify(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<CurlParameters>();

    // Node-wide values, read at element 0 so that no thread sees another
    // range's element.
    ZK::selectFirstElement(block);
    float const curlRandom = std::min(1.0f, q(p.curlRandom));
    float const phaseRandom = std::min(1.0f, q(p.phaseRandom));
    float const lengthRandom = std::min(1.0f, q(p.lengthRandom));
    bool const maintainLength = q(p.maintainLength);
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);

    std::vector<V3f>& P = *gathered.P;
    ZK::StrandLayout const& layout = gathered.layout;
    // Strands whose values are the same at every element have their up
    // vectors carried four side by side: up to four strands wait for it.
    constexpr int kLanes = ZK::VectorLanes::kLanes;
    CurlStrand waiting[kLanes];
    int waitingCount = 0;
    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());
    ZK::ParameterValues<V3f> ups;
    ZK::ParameterValues<float> lengths, tips, roots, curls, vscales, uscales;
    bool constantValues = false;
    q(p.upvector, strands.atRoots(), ups);
    if (!maintainLength)
        ZK::Modifiers::clearLengthsWithoutVertices(*this, gathered, range.begin(), range.end());

    // The offsets of a strand whose up vectors are set.
    auto const curl = [&](CurlStrand& c) {
        std::size_t const i = c.index;
        ZK::StrandSlice const& slice = c.slice;
        CurlDraws const& draws = c.draws;
        std::vector<V3f> const& segments = c.segments;
        std::vector<V3f> const& tangents = c.tangents;
        int const r = static_cast<int>(slice.root);
        int const n = static_cast<int>(slice.count);
        UpVectorWalk upWalk(c.strand);

        float s = 0.0f;
        for (int k = 1; k < n; ++k)
        {
            std::size_t const v = static_cast<std::size_t>(r + k);
            std::size_t const a = static_cast<std::size_t>(k - 1);
            float const L = lengths[a];
            float const turnLength = L - L * draws.turn;
            float const segment = segments[static_cast<std::size_t>(k)].length();
            s += segment;

            float const u = layout.strandu(slice, static_cast<std::size_t>(k));
            float const tip = tips[a];
            float const root = roots[a];
            float const profile = ZK::Modifiers::rootToTip(root, tip, u);
            float const amplitude = curls[a] * profile * (1.0f - draws.amplitude);

            // A turn length of zero winds nothing: the offset keeps its
            // phase.
            float turns = turnLength != 0.0f ? s / turnLength + draws.phase : draws.phase;
            turns *= 2.0f;
            float const theta = static_cast<float>(static_cast<double>(turns) * M_PI);

            // s is the vertex's arc length, summed as the strand sums it.
            V3f const T = tangents[static_cast<std::size_t>(k)];
            V3f const U = upWalk.at(s);
            V3f const B = T.cross(U);
            float const vscale = vscales[a];
            float const uscale = uscales[a];
            P[v] += amplitude * (uscale * std::cos(theta) * B + vscale * std::sin(theta) * U);

            if (maintainLength)
                ZK::Modifiers::keepSegmentLength(P[v - 1], P[v], segment);
        }
        if (!maintainLength && gathered.length)
            (*gathered.length)[i] = ZK::polylineLength(P.data() + r, slice.count);
    };
    auto const carryWaiting = [&] {
        CurlStrand* together[kLanes];
        for (int l = 0; l < waitingCount; ++l)
            together[l] = &waiting[l];
        if (waitingCount == 1)
            carryAlone(waiting[0]);
        else if (waitingCount > 1)
            carryTogether(together, waitingCount);
        for (int l = 0; l < waitingCount; ++l)
            curl(waiting[l]);
        waitingCount = 0;
    };

    for (std::size_t j = 0; j != strands.size(); ++j)
    {
        std::size_t const i = static_cast<std::size_t>(strands.elements[j]);
        ZK::StrandSlice const& slice = strands.slices[j];
        int const e = strands.ids[j];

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
        V3f const up = ups[j];
        if (n > 1 && !constantValues)
        {
            // The values at vertices 1 .. n - 1; values that are the same at
            // every element are read once.
            ZK::ElementIndices const at = ZK::ElementIndices::vertices(static_cast<int>(i), r + 1, n - 1);
            q(p.length, at, lengths);
            q(p.tipCurl, at, tips);
            q(p.rootCurl, at, roots);
            q(p.curl, at, curls);
            q(p.vscale, at, vscales);
            q(p.uscale, at, uscales);
            constantValues = lengths.constant() && tips.constant() && roots.constant() && curls.constant() &&
                             vscales.constant() && uscales.constant();
        }

        // The strand waits with the ones before when it has their vertex
        // count and shares no vertex with them (its incoming positions must
        // be those they leave).
        bool together = n > 1 && constantValues;
        for (int l = 0; l < waitingCount && together; ++l)
        {
            ZK::StrandSlice const& other = waiting[l].slice;
            together = other.count == slice.count && (slice.end() <= other.root || other.end() <= slice.root);
        }
        if (!together || waitingCount == kLanes)
            carryWaiting();
        CurlStrand& c = waiting[waitingCount];
        c.index = i;
        c.slice = slice;
        c.draws = draws;

        // The strand as it came in: its segments, its tangents at its
        // vertices and its up vectors.
        ZK::Modifiers::incomingSegments(P.data() + r, n, c.segments);
        V3f const normal = (*gathered.layout.normals())[i];
        zkQuorStrand& strand = c.strand;
        strand.positions.assign(P.begin() + r, P.begin() + r + n);
        strand.surfaceNormal = normal;
        strand.curvePrepared = false;
        strand.prepareValues();
        c.tangents.resize(slice.count);
        strand.vinterpolateMany(strand.arcLengths.data(), slice.count, c.tangents.data());
        startUpVectors(c, normal.cross(up).cross(normal));
        if (together)
            ++waitingCount;
        else
        {
            carryAlone(c);
            curl(c);
        }
    }
    carryWaiting();
}
