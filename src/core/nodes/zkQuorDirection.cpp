#include "nodes/zkQuorDirection.h"

#include <cmath>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

using Imath::Quatf;
using Imath::V3f;

namespace
{

enum Parameter
{
    kWeight,
    kRandom,
    kRoll,
    kInclination,
    kNormal,
    kUp,
    kParameterCount
};
char const* const s_parameterNames[kParameterCount] = {"weight", "random", "roll", "inclination", "normal", "up"};
using Queries = ZK::Modifiers::QueryTable<kParameterCount>;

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

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorDirection::factory = ZK::QuorTypeFactory::create<zkQuorDirection>();

zkQuorDirection::~zkQuorDirection() = default;

void zkQuorDirection::initialize()
{
    ZK::softRange(createParameterFloat("weight", 1.0f, "Weight"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("random", 0.0f, "Random"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("roll", 0.0f, "Roll"), -1.0f, 1.0f);
    ZK::softRange(createParameterFloat("inclination", 0.0f, "Inclination"), -1.0f, 1.0f);
    createParameterVector("normal", "$N", "Normal");
    createParameterVector("up", V3f(0.0f, 1.0f, 0.0f), "Up Vector");
}

void zkQuorDirection::requires(int& minInputs, int& maxInputs, bool& newStream) const
{
    ZK::inputsInPlace(1, minInputs, maxInputs, newStream);
}

bool zkQuorDirection::preObject()
{
    return ZK::Modifiers::acceptStrands(*this, *getDataBlock()->object(), m_strands);
}

void zkQuorDirection::postObject()
{
    m_strands.clear();
}

void zkQuorDirection::engine(Range const& range)
{
    DataBlock& block = *getDataBlock();
    Queries const q(block, s_parameterNames);
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);
    std::vector<V3f>& P = *m_strands.P;

    for (std::size_t s = range.begin(); s != range.end(); ++s)
    {
        ZK::StrandSlice strand;
        int e = 0;
        if (!m_strands.selected(*this, s, strand, e))
            continue;
        Imath::Rand48 random = ZK::elementRandom(seedValue, e);
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        ZK::selectElement(block, s, r);
        float const randomize = q[kRandom].asFloat();
        float roll = q[kRoll].asFloat();
        float inclination = q[kInclination].asFloat();
        V3f const up = q[kUp].asVector().normalized();
        if (randomize > 0.0f)
        {
            double const draw = random.nextf();
            float const k = static_cast<float>((1.0 - randomize) + randomize * draw);
            roll *= k;
            inclination *= k;
        }
        V3f const normal = q[kNormal].asVector();
        StrandTurns const turns = StrandTurns::make(normal, up, roll, inclination);
        if (n < 2)
            continue;

        V3f const root = P[static_cast<std::size_t>(r)];
        for (int v = r + 1; v < r + n; ++v)
        {
            block.updateParametersVertexIndex(v);
            float const w = q[kWeight].asFloat();
            if (w == 0.0f)
                continue;
            std::size_t const i = static_cast<std::size_t>(v);
            P[i] = root + ZK::rotate(turns.at(w), P[i] - root);
        }
    }
}
