#include "nodes/zkQuorScraggle.h"

#include <algorithm>

#include <vector>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "samplers/zkQuorNoiseBatch.h"

using Imath::Quatf;
using Imath::V3f;

namespace
{

char const* const s_spaceOptions[] = {"Length", "Parameter", nullptr};
char const* const s_distributionOptions[] = {"Random", "Uniform", nullptr};

// A uniformly random direction: points drawn in the cube [-1, 1)^3 until one
// falls inside the unit ball (and is not its centre), then normalised.
V3f randomDirection(Imath::Rand48& random)
{
    auto const component = [&random] {
        double const r = random.nextf();
        return static_cast<float>(r - (1.0 - r));
    };
    for (;;)
    {
        V3f o;
        o.x = component();
        o.y = component();
        o.z = component();
        float const length = o.length();
        if (length <= 1.0f && length != 0.0f)
            return o / length;
    }
}

// The point of the strand's path the noise is read at, as the noise reads
// it (three doubles).
void noisePoint(V3f const& Q, float shift, float frequency, double* point)
{
    point[0] = static_cast<double>((Q.x + shift) * frequency);
    point[1] = static_cast<double>((Q.y + shift) * frequency);
    point[2] = static_cast<double>((Q.z + shift) * frequency);
}

// The node type, declared once.
struct ScraggleParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> scraggle = addFloat("scraggle", "Scraggle", 0.2f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> scraggleMultiplier = addFloat("scraggleMultiplier", "Scraggle Multiplier", 1.0f);
    ZK::DeclaredParameter<float> scraggleRandom = addFloat("scraggleRandom", "Scraggle Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> rootScraggle = addFloat("rootScraggle", "Root Scraggle", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> tipScraggle = addFloat("tipScraggle", "Tip Scraggle", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> scraggleFrequency = addFloat("scraggleFrequency", "Scraggle Frequency", 3.0f);
    ZK::DeclaredParameter<float> scraggleShift = addFloat("scraggleShift", "Scraggle Shift", 0.0f);
    ZK::DeclaredParameter<bool> maintainLength = addBoolean("maintainLength", "Maintain Length", true);
    ZK::DeclaredParameter<int> space = addInt("space", "Space", zkQuorScraggle::kSpaceLength).options(s_spaceOptions);
    ZK::DeclaredParameter<int> distribution = addInt("distribution", "Distribution", zkQuorScraggle::kRandom).options(s_distributionOptions);
    ZK::DeclaredParameter<float> percent = addFloat("percent", "Percentage", 1.0f).soft(0.0f, 1.0f);
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorScraggle::factory = ZK::QuorTypeFactory::create<zkQuorScraggle>();

ZK::NodeDeclaration const& zkQuorScraggle::declaration()
{
    static ZK::NodeDeclaration const declaration =
        ZK::Modifiers::declaration<ScraggleParameters>("scraggle", "Scraggle");
    return declaration;
}

zkQuorScraggle::~zkQuorScraggle() = default;

void zkQuorScraggle::modify(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<ScraggleParameters>();

    // Node-wide values, read at element 0 so that no thread sees another
    // range's element.
    ZK::selectFirstElement(block);
    int const distribution = q(p.distribution);
    int const space = q(p.space);
    float const randomAmount = std::min(1.0f, q(p.scraggleRandom));
    float const percent = q(p.percent);
    bool const maintainLength = q(p.maintainLength);
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);

    std::vector<V3f>& P = *gathered.P;
    ZK::StrandLayout const& layout = gathered.layout;
    std::vector<V3f> segments;
    std::vector<double> points, noises;
    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());
    ZK::ParameterValues<float> shifts, frequencies, tips, roots, scraggles, multipliers;
    // A strand without vertices that its draw selects has no length.
    if (!maintainLength && gathered.length)
        ZK::Modifiers::forEachStrandWithoutVertices(*this, gathered, range.begin(), range.end(),
                                                    [&](std::size_t s, int e) {
                                                        Imath::Rand48 random = ZK::elementRandom(seedValue, e);
                                                        if (!(static_cast<float>(random.nextf()) > percent))
                                                            (*gathered.length)[s] = 0.0f;
                                                    });

    for (std::size_t j = 0; j != strands.size(); ++j)
    {
        std::size_t const i = static_cast<std::size_t>(strands.elements[j]);
        ZK::StrandSlice const& strand = strands.slices[j];
        int const e = strands.ids[j];
        Imath::Rand48 random = ZK::elementRandom(seedValue, e);
        float const r0 = static_cast<float>(random.nextf());
        if (r0 > percent)
            continue;
        V3f const D = (layout.restNormal(i) + 0.01f * randomDirection(random)).normalized();

        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        if (n > 1)
        {
            // The values at vertices 1 .. n - 1.
            ZK::ElementIndices const at = ZK::ElementIndices::vertices(static_cast<int>(i), r + 1, n - 1);
            q(p.scraggleShift, at, shifts);
            q(p.scraggleFrequency, at, frequencies);
            q(p.tipScraggle, at, tips);
            q(p.rootScraggle, at, roots);
            q(p.scraggle, at, scraggles);
            q(p.scraggleMultiplier, at, multipliers);
        }
        ZK::Modifiers::incomingSegments(P.data() + r, n, segments);

        V3f Q = layout.restRoot(i, strand);
        if (distribution == kRandom)
            Q += V3f(100.0f * static_cast<float>(e % 1000));

        // The path's points depend only on the segments as they came: the
        // noise reads them all in one go (the vector noise of three inputs,
        // with its one-point bits).
        points.resize(3 * static_cast<std::size_t>(std::max(n - 1, 0)));
        for (int k = 1; k < n; ++k)
        {
            std::size_t const a = static_cast<std::size_t>(k - 1);
            float const segment = segments[static_cast<std::size_t>(k)].length();
            float const u = layout.strandu(strand, static_cast<std::size_t>(k));
            float const step =
                space == kSpaceLength ? segment : u - layout.strandu(strand, static_cast<std::size_t>(k - 1));
            Q += step * D;
            noisePoint(Q, shifts[a], frequencies[a], &points[3 * a]);
        }
        noises.resize(points.size());
        ZK::NoiseBatch::noise(3, 3, points.data(), noises.data(), noises.size() / 3);

        // A first segment of zero length has no direction to borrow: no offset.
        V3f g(0.0f);
        for (int k = 1; k < n; ++k)
        {
            std::size_t const v = static_cast<std::size_t>(r + k);
            std::size_t const a = static_cast<std::size_t>(k - 1);
            V3f const& d = segments[static_cast<std::size_t>(k)];
            float const segment = d.length();
            float const u = layout.strandu(strand, static_cast<std::size_t>(k));
            V3f const nu(static_cast<float>(noises[3 * a]), static_cast<float>(noises[3 * a + 1]),
                         static_cast<float>(noises[3 * a + 2]));
            if (segment > 0.0f)
            {
                V3f const along = d / segment;
                Quatf turn;
                turn.setRotation(D, along);
                V3f const R = ZK::rotate(turn, nu);
                g = R - R.dot(along) * along;
            }
            float const tip = tips[a];
            float const root = roots[a];
            float const profile = ZK::Modifiers::rootToTip(root, tip, u);
            float const amplitude =
                scraggles[a] * profile * (1.0f - randomAmount * r0) * multipliers[a];
            P[v] += amplitude * g;
            if (maintainLength)
                ZK::Modifiers::keepSegmentLength(P[v - 1], P[v], segment);
        }
        if (!maintainLength && gathered.length)
            (*gathered.length)[i] = ZK::polylineLength(P.data() + r, strand.count);
    }
}
