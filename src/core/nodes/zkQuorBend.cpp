#include "nodes/zkQuorBend.h"

#include <cmath>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

using Imath::Quatf;
using Imath::V3f;

namespace
{

// A rigid motion x -> rotate(q, x) + t, built up step by step as the strand
// turns about one vertex after another. Applying the motion of all earlier
// steps to a vertex as it came in gives its current place, so each step costs
// the same however long the strand is.
struct RigidMotion
{
    Quatf q{1.0f, 0.0f, 0.0f, 0.0f};
    V3f t{0.0f, 0.0f, 0.0f};

    V3f apply(V3f const& x) const { return ZK::rotate(q, x) + t; }

    // Follows the motion by a turn by r about pivot.
    void turnAbout(V3f const& pivot, Quatf const& r)
    {
        q = r * q;
        t = pivot + ZK::rotate(r, t - pivot);
    }
};

// The strand's frame: the up vector made perpendicular to the normal
// (forward) and the side axis normal x up.
struct BendFrame
{
    V3f normal;
    V3f side;
    V3f forward;

    BendFrame(V3f const& n, V3f const& up)
        : normal(n), side(n.cross(up).normalized()), forward(side.cross(n).normalized())
    {
    }

    // The turn from the normal toward the bend direction d (in half turns),
    // the opposite way for a negative bend.
    Quatf turn(float d, float bend) const
    {
        float const sign = bend < 0.0f ? -1.0f : 1.0f;
        double const theta = static_cast<double>(d) * M_PI;
        float const c = static_cast<float>(std::cos(theta));
        float const s = static_cast<float>(std::sin(theta));
        V3f const target = sign * (c * forward + s * side).normalized();
        Quatf q;
        q.setRotation(normal, target);
        return q;
    }
};

// The node type, declared once.
struct BendParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> bend = addFloat("bend", "Bend", 0.0f).soft(-3.0f, 3.0f);
    ZK::DeclaredParameter<float> bendRandom = addFloat("bendRandom", "Randomize", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> bendDirection = addFloat("bendDirection", "Direction", 0.0f).soft(-1.0f, 1.0f);
    ZK::DeclaredParameter<float> bendStart = addFloat("bendStart", "Start", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> bendEnd = addFloat("bendEnd", "End", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<Imath::V3f> normal = addVector("normal", "Normal", "$N");
    ZK::DeclaredParameter<Imath::V3f> up = addVector("up", "Up Vector", V3f(0.0f, 1.0f, 0.0f));
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorBend::factory = ZK::QuorTypeFactory::create<zkQuorBend>();

ZK::NodeDeclaration const& zkQuorBend::declaration()
{
    static ZK::NodeDeclaration const declaration{"bend", "Bend", 1, 1, false, {},
                                                ZK::Accepts::Fibres, ZK::declared<BendParameters>()};
    return declaration;
}

zkQuorBend::~zkQuorBend() = default;

void zkQuorBend::engine(Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<BendParameters>();
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);
    std::vector<V3f>& P = *m_strands.P;
    ZK::StrandLayout const& layout = m_strands.layout;
    std::vector<V3f> incoming;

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
        V3f const up = q(p.up).normalized();
        float const randomize = q(p.bendRandom);
        double const draw = random.nextf();
        V3f const normal = q(p.normal).normalized();
        float const k = static_cast<float>((1.0 - randomize) + randomize * draw);
        BendFrame const frame(normal, up);

        // A strand of zero length has no measure for its steps: it stays.
        float const length = layout.length(s, strand);
        if (n < 2 || length == 0.0f)
            continue;

        incoming.assign(P.begin() + r, P.begin() + r + n);
        RigidMotion motion;
        for (int i = 1; i < n; ++i)
        {
            int const v = r + i;
            block.updateParametersVertexIndex(v);
            float const d = q(p.bendDirection);
            float const b = q(p.bend);
            float const L = (incoming[static_cast<std::size_t>(i)] - incoming[static_cast<std::size_t>(i - 1)]).length();
            float const u = layout.strandu(strand, static_cast<std::size_t>(i));
            float amount = 0.0f;
            if (u >= q(p.bendStart) && u <= q(p.bendEnd))
                amount = std::fabs(q(p.bend) * k);
            float const f = L / length * amount;
            if (f != 0.0f)
            {
                ZK::Modifiers::AxisAngle const turn(frame.turn(d, b));
                motion.turnAbout(P[static_cast<std::size_t>(v - 1)], turn.scaled(f));
            }
            P[static_cast<std::size_t>(v)] = motion.apply(incoming[static_cast<std::size_t>(i)]);
        }
    }
}
