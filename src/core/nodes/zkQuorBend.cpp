#include "nodes/zkQuorBend.h"

#include <cmath>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "nodes/zkQuorModifierLanes.h"

using Imath::Quatf;
using Imath::V3f;

namespace
{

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
    // or the opposite way.
    Quatf turn(float d, bool back) const
    {
        float const sign = back ? -1.0f : 1.0f;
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
    static ZK::NodeDeclaration const declaration =
        ZK::Modifiers::declaration<BendParameters>("bend", "Bend");
    return declaration;
}

zkQuorBend::~zkQuorBend() = default;

void zkQuorBend::modify(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    Pass const pass(*this, gathered, range);
    auto const& p = ZK::declared<BendParameters>();
    std::vector<V3f>& P = *gathered.P;
    ZK::StrandLayout const& layout = gathered.layout;
    ZK::ParameterValues<V3f> ups, normals;
    ZK::ParameterValues<float> randomizes, directions, bends, starts, ends;
    bool constantValues = false;
    pass.q(p.up, pass.strands.atRoots(), ups);
    pass.q(p.bendRandom, pass.strands.atRoots(), randomizes);
    pass.q(p.normal, pass.strands.atRoots(), normals);
    // Neighbouring strands often share their frame and a strand's vertices
    // their direction, and then their turn; equal segments give equal steps.
    ZK::Modifiers::LastResult<ZK::Modifiers::AxisAngle, 8> turns;
    ZK::Modifiers::LastResult<Quatf, 9> steps;

    for (std::size_t i = 0; i != pass.strands.size(); ++i)
    {
        std::size_t const s = static_cast<std::size_t>(pass.strands.elements[i]);
        ZK::StrandSlice const& strand = pass.strands.slices[i];
        Imath::Rand48 random = ZK::elementRandom(pass.seed, pass.strands.ids[i]);
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        V3f const up = ups[i].normalized();
        float const randomize = randomizes[i];
        double const draw = random.nextf();
        V3f const normal = normals[i].normalized();
        float const k = static_cast<float>((1.0 - randomize) + randomize * draw);
        BendFrame const frame(normal, up);

        // A strand of zero length has no measure for its steps: it stays.
        float const length = layout.length(s, strand);
        if (n < 2 || length == 0.0f)
            continue;

        // The values at vertices 1 .. n - 1; values that are the same at
        // every element are read once.
        if (!constantValues)
        {
            ZK::ElementIndices const at = ZK::ElementIndices::vertices(static_cast<int>(s), r + 1, n - 1);
            pass.q(p.bendDirection, at, directions);
            pass.q(p.bend, at, bends);
            pass.q(p.bendStart, at, starts);
            pass.q(p.bendEnd, at, ends);
            constantValues = directions.constant() && bends.constant() && starts.constant() && ends.constant();
        }
        std::size_t const last = static_cast<std::size_t>(r + n);
        for (int j = 1; j < n; ++j)
        {
            std::size_t const v = static_cast<std::size_t>(r + j);
            std::size_t const a = static_cast<std::size_t>(j - 1);
            float const d = directions[a];
            float const b = bends[a];
            // The segment as the earlier steps left it: they moved both of
            // its ends together.
            float const L = (P[v] - P[v - 1]).length();
            float const u = layout.strandu(strand, static_cast<std::size_t>(j));
            float amount = 0.0f;
            if (u >= starts[a] && u <= ends[a])
                amount = std::fabs(b * k);
            float const f = L / length * amount;
            if (f != 0.0f)
            {
                bool const back = b < 0.0f;
                ZK::Modifiers::AxisAngle const& turn =
                    turns.get(ZK::Modifiers::bitsOf(normal.x, normal.y, normal.z, up.x, up.y, up.z, d, back),
                              [&] { return ZK::Modifiers::AxisAngle(frame.turn(d, back)); });
                Quatf const& step =
                    steps.get(ZK::Modifiers::bitsOf(normal.x, normal.y, normal.z, up.x, up.y, up.z, d, back, f),
                              [&] { return turn.scaled(f); });
                // The rest of the strand turns about the vertex before.
                ZK::Modifiers::turnAbout(P.data(), v, last, P[v - 1], step);
            }
        }
    }
}
