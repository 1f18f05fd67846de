#include "nodes/zkQuorComb.h"
#include "nodes/zkQuorCombSteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <Imath/ImathQuat.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorComb::factory = ZK::QuorTypeFactory::create<zkQuorComb>();

namespace
{

using V3f = Imath::V3f;
using Quatf = Imath::Quatf;

constexpr std::size_t kMaxGroomStrands = zkQuorStrandSystem::DefaultStrandWeightCount;

// What a groom strand answered the last fibre that read it: its frame for
// that fibre's rest normal (the shortest turn from the strand's root normal
// onto it), its unit tangents at that fibre's arc lengths and those turned
// by the frame. They depend on nothing but those bits, and neighbouring
// fibres often share them, so a fibre with the same bits takes the answers
// as they are.
constexpr std::size_t kNoFibre = std::numeric_limits<std::size_t>::max();

struct GroomAnswer
{
    int strand = -1;
    V3f from{0.0f}; // the strand's root normal, normalised
    bool framed = false;
    V3f normal{0.0f};
    Imath::M33f frame;
    std::vector<float> arcs;
    std::vector<float> tangents; // x, y and z each an array of the arc count
    std::vector<float> turned;   // the tangents in the frame, the same way
    bool turnedKept = false;
    std::size_t fibre = kNoFibre; // the fibre reading it
};

// The answers of the groom strands the fibres of one call read, one place
// per strand index modulo the table's size; when a fibre's strands meet in
// one place, the later ones take places of their own, one per neighbour.
// Each thread keeps its table (and the room its answers took) from call to
// call, forgetting the answers when a call starts.
class GroomAnswers
{
public:
    void forget()
    {
        for (GroomAnswer& answer : m_table)
            answer.strand = -1, answer.fibre = kNoFibre;
        for (GroomAnswer& answer : m_spare)
            answer.strand = -1, answer.fibre = kNoFibre;
    }

    // The place of groom strand g as the i-th neighbour of the fibre.
    GroomAnswer& place(zkQuorStrandSystem& groom, int g, std::size_t i, std::size_t fibre)
    {
        GroomAnswer* answer = &m_table[static_cast<std::size_t>(g) % kPlaces];
        if (answer->fibre == fibre)
            answer = &m_spare[i];
        answer->fibre = fibre;
        if (answer->strand != g)
        {
            answer->strand = g;
            answer->from = groom.strands[static_cast<std::size_t>(g)].surfaceNormal.normalized();
            answer->framed = false;
            answer->arcs.clear();
        }
        return *answer;
    }

    // Whether the answer's frame is the one for this rest normal.
    static bool framedFor(GroomAnswer const& answer, V3f const& normal)
    {
        return answer.framed && ZK::Modifiers::sameBits(&answer.normal.x, &normal.x, 3);
    }

    static void setFrame(GroomAnswer& answer, V3f const& normal, Imath::M33f const& frame)
    {
        answer.frame = frame;
        answer.normal = normal;
        answer.framed = true;
        answer.turnedKept = false;
    }

    // The answer's groom strand turned into its frame, with its tangents
    // known when they were read at the same arc lengths before, or else a
    // place for them.
    static zkQuorStrand::Turned turned(zkQuorStrandSystem& groom, GroomAnswer& answer, float const* arcs,
                                       std::size_t count, float weight)
    {
        bool const known = answer.arcs.size() == count && ZK::Modifiers::sameBits(answer.arcs.data(), arcs, count);
        if (!known)
        {
            answer.arcs.assign(arcs, arcs + count);
            answer.tangents.resize(3 * count);
            answer.turned.resize(3 * count);
            answer.turnedKept = false;
        }
        // The sums about to be taken keep what they do not find.
        bool const turnedKnown = answer.turnedKept;
        answer.turnedKept = true;
        return {&groom.strands[static_cast<std::size_t>(answer.strand)], answer.frame, weight, answer.tangents.data(),
                known, answer.turned.data(), turnedKnown};
    }

private:
    static constexpr std::size_t kPlaces = 256;
    std::vector<GroomAnswer> m_table = std::vector<GroomAnswer>(kPlaces);
    std::array<GroomAnswer, kMaxGroomStrands> m_spare;
};

// The node type, declared once.
struct CombParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> weight = addFloat("weight", "Weight", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> weightRandom = addFloat("weightRandom", "Weight Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> spread = addFloat("spread", "Spread", 0.0f).soft(0.0f, 1.0f);
};

} // namespace

ZK::NodeDeclaration const& zkQuorComb::declaration()
{
    static ZK::NodeDeclaration const declaration =
        ZK::Modifiers::declaration<CombParameters>("comb", "Comb", 2);
    return declaration;
}

zkQuorComb::zkQuorComb() = default;
zkQuorComb::~zkQuorComb() = default;

void zkQuorComb::initialize()
{
    zkQuorDeclaredNode::initialize();
    createInput(0, "fibres", "Fibres", true);
    createInput(1, "groom", "Groom", true);
    setUpstreamInputName("fibres");
    setStrandSystemInputName("groom");
}

bool zkQuorComb::pre()
{
    m_system.reset();
    std::shared_ptr<zkQuorData> const groom = input("groom");
    if (!groom || !groom->strandSystem)
        return false;
    if (groom->strandSystem->systemType != 0)
    {
        error("A Groom is required as a second input");
        return false;
    }
    m_system = groom->strandSystem;
    return true;
}

bool zkQuorComb::preObject()
{
    namespace AT = ZK::AttributeTypes;
    std::shared_ptr<ZK::GeoObject> const object = getDataBlock()->object();
    if (m_system && !m_system->partAttributes.empty())
    {
        object->removeAttribute("partRegion");
        object->addAttribute<float>("partRegion", AT::Uniform, static_cast<int>(elementCount(object)), AT::Static);
    }
    return zkQuorSystemModifier::preObject();
}

zkQuorCombTables zkQuorComb::lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                          std::string& problem)
{
    zkQuorCombTables tables = zkQuorSystemModifier::lookUpTables(object, strands, problem);
    tables.partRegion = ZK::writableValues<float>(object, "partRegion", strands.count());
    return tables;
}

void zkQuorComb::modify(ZK::Modifiers::Strands const& gathered, zkQuorCombTables const& tables, Range const& range)
{
    if (!ready(gathered, tables))
        return;
    zkQuorStrandSystem& groom = *tables.system;

    Pass const pass(*this, gathered, range);
    auto const& p = ZK::declared<CombParameters>();
    ZK::StrandLayout const& fibres = gathered.layout;
    std::vector<V3f>& P = *gathered.P;
    std::vector<float>* const partRegion = tables.partRegion;

    ZK::QuorGroomSampleData result;
    result.part = -1;
    thread_local GroomAnswers answers;
    answers.forget();
    std::array<zkQuorStrand::Turned, kMaxGroomStrands> turned;
    std::array<GroomAnswer*, kMaxGroomStrands> placed;
    std::array<std::size_t, kMaxGroomStrands> toFrame;
    std::array<V3f, kMaxGroomStrands> froms;
    std::array<Imath::M33f, kMaxGroomStrands> frames;
    std::vector<float> lengths, arcs, dx, dy, dz, sx, sy, sz, ox, oy, oz;
    ZK::ParameterValues<float> weightRandoms, weights, spreads;
    pass.q(p.weightRandom, pass.strands.atRoots(), weightRandoms);
    pass.q(p.weight, pass.strands.atRoots(), weights);
    pass.q(p.spread, pass.strands.atRoots(), spreads);

    for (std::size_t k = 0; k != pass.strands.size(); ++k)
    {
        std::size_t const s = static_cast<std::size_t>(pass.strands.elements[k]);
        ZK::StrandSlice const& strand = pass.strands.slices[k];
        std::size_t const r0 = strand.root;
        std::size_t const n = strand.count;

        Imath::Rand48 rand = ZK::elementRandom(pass.seed, pass.strands.ids[k]);
        float const weightRandom = weightRandoms[k];
        float const weight = weights[k];
        float const rho = ZK::drawUniform(rand);
        float const spread = spreads[k];
        float const effectiveWeight = weight - weightRandom * weight * rho;

        V3f const restNormal = fibres.restNormal(s);
        V3f const N = restNormal.normalized();
        float const total = groom.getGroomWeightValues(fibres.restRoot(s, strand), restNormal, rand, result);
        if (partRegion)
            (*partRegion)[s] = static_cast<float>(result.part);
        float const x = effectiveWeight * total;
        if (!(x > 0.0f) || n <= 1)
            continue;

        // The arc lengths the segments read the groom at depend only on
        // the lengths they had. Segment j runs from vertex j to j + 1; the
        // arrays are padded to whole sets of four lanes.
        std::size_t const segments = n - 1;
        std::size_t const padded = (segments + 3) / 4 * 4;
        for (std::vector<float>* array : {&lengths, &arcs, &dx, &dy, &dz, &sx, &sy, &sz, &ox, &oy, &oz})
            array->resize(padded);
        for (std::size_t j = segments; j < padded; ++j)
            dx[j] = dy[j] = dz[j] = lengths[j] = 0.0f;
        for (std::size_t j = 0; j < padded; ++j)
            sx[j] = sy[j] = sz[j] = 0.0f;
        for (std::size_t j = 0; j < segments; ++j)
        {
            V3f const d = P[r0 + j + 1] - P[r0 + j];
            dx[j] = d.x;
            dy[j] = d.y;
            dz[j] = d.z;
            lengths[j] = d.length();
        }
        float S = lengths[0];
        for (std::size_t j = 0; j < segments; ++j)
        {
            float const L = lengths[j];
            arcs[j] = S - 0.5f * L;
            S += L;
        }
        // Each groom strand's frame for the fibre's rest normal, the ones
        // not kept from an earlier fibre worked out together.
        std::size_t const count = std::min(result.count, kMaxGroomStrands);
        std::size_t unframed = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            placed[i] = &answers.place(groom, result.guideIndices[i], i, k);
            if (!GroomAnswers::framedFor(*placed[i], restNormal))
            {
                toFrame[unframed] = i;
                froms[unframed++] = placed[i]->from;
            }
        }
        ZK::CombSteps::frames(froms.data(), N, unframed, frames.data());
        for (std::size_t j = 0; j < unframed; ++j)
            GroomAnswers::setFrame(*placed[toFrame[j]], restNormal, frames[j]);
        for (std::size_t i = 0; i < count; ++i)
            turned[i] = GroomAnswers::turned(groom, *placed[i], arcs.data(), segments, result.weights[i]);
        // The groom strands' turned, weighted tangents summed in their order.
        zkQuorStrand::sumExactTangents(arcs.data(), segments, turned.data(), count, sx.data(), sy.data(), sz.data());

        float const phi = static_cast<float>(static_cast<double>((2.0f * rho - 1.0f) * spread) * M_PI);
        ZK::CombSteps::Combing const combing{x, phi != 0.0f, Quatf(std::cos(0.5f * phi), N * std::sin(0.5f * phi))};
        float const* const D[3] = {dx.data(), dy.data(), dz.data()};
        float const* const V[3] = {sx.data(), sy.data(), sz.data()};
        float* const steps[3] = {ox.data(), oy.data(), oz.data()};
        ZK::CombSteps::steps(D, lengths.data(), V, padded, combing, steps);
        for (std::size_t j = 0; j < segments; ++j)
        {
            if (!(lengths[j] > 0.0f))
                P[r0 + j + 1] = P[r0 + j];
            else
                P[r0 + j + 1] = P[r0 + j] + V3f(ox[j], oy[j], oz[j]);
        }
    }
}
