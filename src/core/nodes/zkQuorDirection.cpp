#include "nodes/zkQuorDirection.h"

#include <cmath>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

using Imath::Quatf;
using Imath::V3f;

namespace
{

// The full quarter turns of one strand: from its normal toward the side axis
// (roll) and toward the up vector made perpendicular to the normal
// (inclination), each signed by its amount and scaled by its size.
struct StrandTurns
{
    ZK::Modifiers::AxisAngle roll;
    ZK::Modifiers::AxisAngle inclination;
    float rollAmount;
    float inclinationAmount;

    static Quatf towards(V3f const& from, V3f const& to)
    {
        Quatf q;
        q.setRotation(from, to);
        return q;
    }

    static StrandTurns make(V3f const& normal, V3f const& up, float roll, float inclination)
    {
        V3f side = normal.cross(up).normalized();
        V3f forward = side.cross(normal).normalized();
        if (roll < 0.0f)
            side = -side;
        if (inclination < 0.0f)
            forward = -forward;
        return StrandTurns{ZK::Modifiers::AxisAngle(towards(normal, side)),
                           ZK::Modifiers::AxisAngle(towards(normal, forward)), std::fabs(roll),
                           std::fabs(inclination)};
    }

    // The turn of a vertex of weight w: the inclination first, then the roll.
    Quatf at(float w) const { return roll.scaled(rollAmount * w) * inclination.scaled(inclinationAmount * w); }
};

// The node type, declared once.
struct DirectionParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> weight = addFloat("weight", "Weight", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> random = addFloat("random", "Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> roll = addFloat("roll", "Roll", 0.0f).soft(-1.0f, 1.0f);
    ZK::DeclaredParameter<float> inclination = addFloat("inclination", "Inclination", 0.0f).soft(-1.0f, 1.0f);
    ZK::DeclaredParameter<Imath::V3f> normal = addVector("normal", "Normal", "$N");
    ZK::DeclaredParameter<Imath::V3f> up = addVector("up", "Up Vector", V3f(0.0f, 1.0f, 0.0f));
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorDirection::factory = ZK::QuorTypeFactory::create<zkQuorDirection>();

ZK::NodeDeclaration const& zkQuorDirection::declaration()
{
    static ZK::NodeDeclaration const declaration{"direction", "Direction", 1, 1, false, {},
                                                ZK::Accepts::Fibres, ZK::declared<DirectionParameters>()};
    return declaration;
}

zkQuorDirection::~zkQuorDirection() = default;

void zkQuorDirection::modify(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<DirectionParameters>();
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);
    std::vector<V3f>& P = *gathered.P;
    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());
    ZK::ParameterValues<float> randomizes, rolls, inclinations, weights;
    ZK::ParameterValues<V3f> ups, normals;
    q(p.random, strands.atRoots(), randomizes);
    q(p.roll, strands.atRoots(), rolls);
    q(p.inclination, strands.atRoots(), inclinations);
    q(p.up, strands.atRoots(), ups);
    q(p.normal, strands.atRoots(), normals);

    for (std::size_t j = 0; j != strands.size(); ++j)
    {
        ZK::StrandSlice const& strand = strands.slices[j];
        Imath::Rand48 random = ZK::elementRandom(seedValue, strands.ids[j]);
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        float const randomize = randomizes[j];
        float roll = rolls[j];
        float inclination = inclinations[j];
        V3f const up = ups[j].normalized();
        if (randomize > 0.0f)
        {
            double const draw = random.nextf();
            float const k = static_cast<float>((1.0 - randomize) + randomize * draw);
            roll *= k;
            inclination *= k;
        }
        V3f const normal = normals[j];
        StrandTurns const turns = StrandTurns::make(normal, up, roll, inclination);
        if (n < 2)
            continue;

        q(p.weight, ZK::ElementIndices::vertices(strands.elements[j], r + 1, n - 1), weights);
        V3f const root = P[static_cast<std::size_t>(r)];
        for (int v = r + 1; v < r + n; ++v)
        {
            float const w = weights[static_cast<std::size_t>(v - r - 1)];
            if (w == 0.0f)
                continue;
            std::size_t const i = static_cast<std::size_t>(v);
            P[i] = root + ZK::rotate(turns.at(w), P[i] - root);
        }
    }
}
