#include "nodes/zkQuorBend.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "nodes/zkQuorModifierLanes.h"
#include "nodes/zkQuorVectorLanes.h"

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

// The steps of one strand: its frame, its length and, for each vertex j from
// 1, the direction, the sense and the size of its bend before the segment's
// length is taken into it.
struct StrandSteps
{
    std::size_t root = 0;
    int count = 0;
    float length = 0.0f;
    BendFrame frame{V3f(0.0f), V3f(0.0f)};
    // The bits of the strand's unit normal and up vector, which its frame
    // and turns depend on.
    std::array<std::uint32_t, 6> frameBits{};
    std::vector<float> directions;
    std::vector<char> backs;
    std::vector<float> amounts;
};

// The turns a strand's steps take: they depend on nothing but their keys.
struct StepTurns
{
    // Keyed by the direction and sense (and the size) alone while the frame
    // keeps its bits.
    std::array<std::uint32_t, 6> frame{};
    bool framed = false;
    ZK::Modifiers::LastResult<ZK::Modifiers::AxisAngle, 2> turns;
    ZK::Modifiers::LastResult<Quatf, 3> steps;

    // The step of vertex j of strand, whose segment is L long; f is set to
    // its size, and nothing is turned when it is 0.
    Quatf const* step(StrandSteps const& strand, int j, float L, float& f)
    {
        f = L / strand.length * strand.amounts[static_cast<std::size_t>(j)];
        return stepOfSize(strand, j, f);
    }

    // The same for a step of size f, null when it is 0.
    Quatf const* stepOfSize(StrandSteps const& strand, int j, float f)
    {
        std::size_t const at = static_cast<std::size_t>(j);
        if (f == 0.0f)
            return nullptr;
        if (!framed || strand.frameBits != frame)
        {
            frame = strand.frameBits;
            framed = true;
            turns.forget();
            steps.forget();
        }
        float const d = strand.directions[at];
        bool const back = strand.backs[at] != 0;
        ZK::Modifiers::AxisAngle const& turn = turns.get(ZK::Modifiers::bitsOf(d, back), [&] {
            return ZK::Modifiers::AxisAngle(strand.frame.turn(d, back));
        });
        float const size = f;
        return &steps.get(ZK::Modifiers::bitsOf(d, back, f), [&] { return turn.scaled(size); });
    }
};

// Each step of a strand turns the rest of it, as the steps before left it,
// about the vertex before.
void bendAlone(std::vector<V3f>& P, StrandSteps const& strand, StepTurns& turns)
{
    std::size_t const last = strand.root + static_cast<std::size_t>(strand.count);
    for (int j = 1; j < strand.count; ++j)
    {
        std::size_t const v = strand.root + static_cast<std::size_t>(j);
        // The segment as the earlier steps left it: they moved both of its
        // ends together.
        float f;
        if (Quatf const* step = turns.step(strand, j, (P[v] - P[v - 1]).length(), f))
            ZK::Modifiers::turnAbout(P.data(), v, last, P[v - 1], *step);
    }
}

// Strands bent four side by side, a lane per strand, each lane with the
// operations of bendAlone in their order, so that it has the bits of its
// strand bent alone; a strand whose lane meets a value that is not finite is
// bent again alone (the sign of a not-a-number follows the order of the
// operands, which the lanes need not keep).
class BendLanes
{
public:
    explicit BendLanes(std::vector<V3f>& P) : m_P(P) {}
    ~BendLanes() { flush(); }

    // The strand of count vertices from root to fill in, and then add: the
    // strands taken so far are bent first unless they have its vertex count
    // and none shares a vertex with it (it must see what they leave).
    StrandSteps& next(std::size_t root, int count)
    {
        std::size_t const n = static_cast<std::size_t>(count);
        bool together = m_count == 0 || m_lanes[0].count == count;
        for (int l = 0; l < m_count; ++l)
            together = together && (root + n <= m_lanes[l].root || m_lanes[l].root + n <= root);
        if (!together)
            flush();
        StrandSteps& strand = m_lanes[m_count];
        strand.root = root;
        strand.count = count;
        strand.directions.resize(n);
        strand.backs.resize(n);
        strand.amounts.resize(n);
        return strand;
    }

    void add()
    {
        if (++m_count == kLanes)
            flush();
    }

    // Bends the strands taken so far.
    void flush()
    {
        if (m_count == 1)
            bendAlone(m_P, m_lanes[0], m_turns[0]);
        else if (m_count > 1)
            bendTogether();
        m_count = 0;
    }

private:
    static constexpr int kLanes = ZK::VectorLanes::kLanes;

    void bendTogether()
    {
        using namespace ZK::VectorLanes;
        int const lanes = m_count;
        std::size_t const n = static_cast<std::size_t>(m_lanes[0].count);
        // Lanes past the strands taken repeat the first; they are not written.
        StrandSteps const* strand[kLanes];
        for (int l = 0; l < kLanes; ++l)
            strand[l] = &m_lanes[l < lanes ? l : 0];
        m_positions.resize(n);
        for (std::size_t m = 0; m < n; ++m)
            for (int l = 0; l < kLanes; ++l)
            {
                V3f const& x = m_P[strand[l]->root + m];
                m_positions[m].x[l] = x.x;
                m_positions[m].y[l] = x.y;
                m_positions[m].z[l] = x.z;
            }
        V4* const at = m_positions.data();
        F4 const length{strand[0]->length, strand[1]->length, strand[2]->length, strand[3]->length};
        for (std::size_t j = 1; j < n; ++j)
        {
            Q4 step{F4{} + 1.0f, {F4{}, F4{}, F4{}}};
            I4 turns{};
            // The sizes of the steps, from the segments as the steps before
            // left them; a segment too short to measure directly is
            // measured alone.
            I4 tiny{};
            F4 const L = ZK::VectorLanes::length(at[j] - at[j - 1], tiny);
            F4 const amount{strand[0]->amounts[j], strand[1]->amounts[j], strand[2]->amounts[j],
                            strand[3]->amounts[j]};
            F4 const sizes = L / length * amount;
            for (int l = 0; l < lanes; ++l)
            {
                float f = sizes[l];
                if (tiny[l])
                {
                    V3f const a(at[j].x[l], at[j].y[l], at[j].z[l]);
                    V3f const b(at[j - 1].x[l], at[j - 1].y[l], at[j - 1].z[l]);
                    f = (a - b).length() / strand[l]->length * strand[l]->amounts[j];
                }
                if (Quatf const* q = m_turns[l].stepOfSize(*strand[l], static_cast<int>(j), f))
                {
                    step.r[l] = q->r;
                    step.v.x[l] = q->v.x;
                    step.v.y[l] = q->v.y;
                    step.v.z[l] = q->v.z;
                    turns[l] = -1;
                }
            }
            if (!(turns[0] | turns[1] | turns[2] | turns[3]))
                continue;
            V4 const pivot = at[j - 1];
            for (std::size_t m = j; m < n; ++m)
            {
                V4 const turned = pivot + rotate(step, at[m] - pivot);
                at[m] = {select(turns, turned.x, at[m].x), select(turns, turned.y, at[m].y),
                         select(turns, turned.z, at[m].z)};
            }
        }
        I4 broken{};
        for (std::size_t m = 0; m < n; ++m)
            broken |= notFinite(at[m]);
        for (int l = 0; l < lanes; ++l)
        {
            if (broken[l])
            {
                bendAlone(m_P, *strand[l], m_turns[l]);
                continue;
            }
            for (std::size_t m = 1; m < n; ++m)
                m_P[strand[l]->root + m] = V3f(at[m].x[l], at[m].y[l], at[m].z[l]);
        }
    }

    std::vector<V3f>& m_P;
    StrandSteps m_lanes[kLanes];
    StepTurns m_turns[kLanes];
    int m_count = 0;
    std::vector<ZK::VectorLanes::V4> m_positions;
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
    BendLanes lanes(P);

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
        // Neighbouring strands often share their frame and a strand's
        // vertices their direction, and then their turn; equal segments give
        // equal steps.
        StrandSteps& steps = lanes.next(strand.root, n);
        steps.length = length;
        steps.frame = BendFrame(normal, up);
        steps.frameBits = ZK::Modifiers::bitsOf(normal.x, normal.y, normal.z, up.x, up.y, up.z);
        for (int j = 1; j < n; ++j)
        {
            std::size_t const a = static_cast<std::size_t>(j - 1);
            float const b = bends[a];
            float const u = layout.strandu(strand, static_cast<std::size_t>(j));
            float amount = 0.0f;
            if (u >= starts[a] && u <= ends[a])
                amount = std::fabs(b * k);
            steps.directions[a + 1] = directions[a];
            steps.backs[a + 1] = b < 0.0f;
            steps.amounts[a + 1] = amount;
        }
        lanes.add();
    }
}
