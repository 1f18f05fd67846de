#include "nodes/zkQuorDirection.h"

#include <cmath>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "nodes/zkQuorModifierLanes.h"

using Imath::Quatf;
using Imath::V3f;

namespace
{

// The full quarter turns of one strand: from its normal toward the side axis
// (roll) and toward the up vector made perpendicular to the normal
// (inclination), each the opposite way for a negative amount.
struct StrandFrame
{
    ZK::Modifiers::AxisAngle roll;
    ZK::Modifiers::AxisAngle inclination;
};

// The turns of one strand by the sizes of its amounts.
struct StrandTurns
{
    StrandFrame const& frame;
    float rollAmount;
    float inclinationAmount;

    // The turn of a vertex of weight w: the inclination first, then the roll.
    Quatf at(float w) const
    {
        return frame.roll.scaled(rollAmount * w) * frame.inclination.scaled(inclinationAmount * w);
    }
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
    static ZK::NodeDeclaration const declaration =
        ZK::Modifiers::declaration<DirectionParameters>("direction", "Direction");
    return declaration;
}

zkQuorDirection::~zkQuorDirection() = default;

void zkQuorDirection::modify(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    Pass const pass(*this, gathered, range);
    auto const& p = ZK::declared<DirectionParameters>();
    std::vector<V3f>& P = *gathered.P;
    ZK::ParameterValues<float> randomizes, rolls, inclinations, weights;
    bool constantWeight = false;
    ZK::ParameterValues<V3f> ups, normals;
    pass.q(p.random, pass.strands.atRoots(), randomizes);
    pass.q(p.roll, pass.strands.atRoots(), rolls);
    pass.q(p.inclination, pass.strands.atRoots(), inclinations);
    pass.q(p.up, pass.strands.atRoots(), ups);
    pass.q(p.normal, pass.strands.atRoots(), normals);
    ZK::Modifiers::LastResult<Quatf, 1> vertexTurns;

    // Every strand's frame and full turns, from its normal and its up vector
    // made unit, its roll and inclination scaled by its draw.
    std::size_t const count = pass.strands.size();
    std::vector<V3f> unitUps(count), normalAt(count), sides(count), forwards(count);
    std::vector<float> rollAt(count), inclinationAt(count);
    for (std::size_t j = 0; j != count; ++j)
    {
        unitUps[j] = ups[j];
        normalAt[j] = normals[j];
        Imath::Rand48 random = ZK::elementRandom(pass.seed, pass.strands.ids[j]);
        float const randomize = randomizes[j];
        rollAt[j] = rolls[j];
        inclinationAt[j] = inclinations[j];
        if (randomize > 0.0f)
        {
            double const draw = random.nextf();
            float const k = static_cast<float>((1.0 - randomize) + randomize * draw);
            rollAt[j] *= k;
            inclinationAt[j] *= k;
        }
    }
    ZK::Modifiers::normalizedMany(unitUps.data(), count, unitUps.data());
    ZK::Modifiers::framesMany(normalAt.data(), unitUps.data(), count, sides.data(), forwards.data());
    for (std::size_t j = 0; j != count; ++j)
    {
        if (rollAt[j] < 0.0f)
            sides[j] = -sides[j];
        if (inclinationAt[j] < 0.0f)
            forwards[j] = -forwards[j];
    }
    std::vector<StrandFrame> frames(count);
    std::vector<ZK::Modifiers::AxisAngle> fullTurns(count);
    ZK::Modifiers::turnsMany(normalAt.data(), sides.data(), count, fullTurns.data());
    for (std::size_t j = 0; j != count; ++j)
        frames[j].roll = fullTurns[j];
    ZK::Modifiers::turnsMany(normalAt.data(), forwards.data(), count, fullTurns.data());
    for (std::size_t j = 0; j != count; ++j)
        frames[j].inclination = fullTurns[j];

    std::vector<Quatf> vertexTurnsOfStrand;
    std::vector<char> keep;
    for (std::size_t j = 0; j != count; ++j)
    {
        ZK::StrandSlice const& strand = pass.strands.slices[j];
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        if (n < 2)
            continue;
        StrandTurns const turns{frames[j], std::fabs(rollAt[j]), std::fabs(inclinationAt[j])};
        vertexTurns.forget();

        // A weight that is the same at every element is read once.
        if (!constantWeight)
        {
            pass.q(p.weight, ZK::ElementIndices::vertices(pass.strands.elements[j], r + 1, n - 1), weights);
            constantWeight = weights.constant();
        }
        // A strand's vertices often share their weight, and then their turn.
        std::size_t const moved = strand.count - 1;
        vertexTurnsOfStrand.resize(moved);
        keep.resize(moved);
        for (std::size_t k = 0; k < moved; ++k)
        {
            float const w = weights[k];
            keep[k] = w == 0.0f;
            if (w != 0.0f)
                vertexTurnsOfStrand[k] = vertexTurns.get(ZK::Modifiers::bitsOf(w), [&] { return turns.at(w); });
        }
        ZK::Modifiers::turnAbout(P.data(), strand.root + 1, strand.end(), P[strand.root], vertexTurnsOfStrand.data(),
                                 keep.data());
    }
}
