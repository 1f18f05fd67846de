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
// (inclination), each the opposite way for a negative amount.
struct StrandFrame
{
    ZK::Modifiers::AxisAngle roll;
    ZK::Modifiers::AxisAngle inclination;

    static Quatf towards(V3f const& from, V3f const& to)
    {
        Quatf q;
        q.setRotation(from, to);
        return q;
    }

    static StrandFrame make(V3f const& normal, V3f const& up, bool rollBack, bool inclineBack)
    {
        V3f side = normal.cross(up).normalized();
        V3f forward = side.cross(normal).normalized();
        if (rollBack)
            side = -side;
        if (inclineBack)
            forward = -forward;
        return StrandFrame{ZK::Modifiers::AxisAngle(towards(normal, side)),
                           ZK::Modifiers::AxisAngle(towards(normal, forward))};
    }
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
    ZK::Modifiers::LastResult<StrandFrame, 8> frames;
    ZK::Modifiers::LastResult<Quatf, 1> vertexTurns;

    for (std::size_t j = 0; j != pass.strands.size(); ++j)
    {
        ZK::StrandSlice const& strand = pass.strands.slices[j];
        Imath::Rand48 random = ZK::elementRandom(pass.seed, pass.strands.ids[j]);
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
        if (n < 2)
            continue;
        // Neighbouring strands often share their frame, and a strand's
        // vertices their weight.
        StrandFrame const& frame = frames.get(
            ZK::Modifiers::bitsOf(normal.x, normal.y, normal.z, up.x, up.y, up.z, roll < 0.0f, inclination < 0.0f),
            [&] { return StrandFrame::make(normal, up, roll < 0.0f, inclination < 0.0f); });
        StrandTurns const turns{frame, std::fabs(roll), std::fabs(inclination)};
        vertexTurns.forget();

        // A weight that is the same at every element is read once.
        if (!constantWeight)
        {
            pass.q(p.weight, ZK::ElementIndices::vertices(pass.strands.elements[j], r + 1, n - 1), weights);
            constantWeight = weights.constant();
        }
        V3f const root = P[static_cast<std::size_t>(r)];
        for (int v = r + 1; v < r + n; ++v)
        {
            float const w = weights[static_cast<std::size_t>(v - r - 1)];
            if (w == 0.0f)
                continue;
            Quatf const& turn = vertexTurns.get(ZK::Modifiers::bitsOf(w), [&] { return turns.at(w); });
            std::size_t const i = static_cast<std::size_t>(v);
            P[i] = root + ZK::rotate(turn, P[i] - root);
        }
    }
}
