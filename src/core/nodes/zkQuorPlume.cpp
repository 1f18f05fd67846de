/*
 * Collects feathers object by object and resolves their intersections together once all are known.
 * The stages share m_system: pre creates it with the collision mesh of input 1, preObject adds
 * each object with a rank, and post runs the solver and releases the system. The work can't be
 * done per object, since the solver needs the whole set of feathers.
 */
#include "nodes/zkQuorPlume.h"

#include <algorithm>

#include "feathers/zkQuorFeatherSystem.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkAttribute.h"
#include "nodes/zkQuorNodeSupport.h"

using Imath::V3f;

namespace
{

// The order must match the kRank constants, since the chosen index is compared with them; the null
// ends the list.
char const* const s_rankByOptions[] = {"X", "Y", "Z", "Value", nullptr};

// The node type, declared once.
struct PlumeParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<int> iterations = addInt("iterations", "Iterations", 4).atMost(ZK::kMaxSolverIterations);
    ZK::DeclaredParameter<float> searchRadius = addFloat("searchRadius", "Search radius", 0.1f);
    ZK::DeclaredParameter<float> distanceOffset = addFloat("distanceOffset", "Distance Offset", 0.1f);
    ZK::DeclaredParameter<float> falloff = addFloat("falloff", "Falloff", 0.5f);
    ZK::DeclaredParameter<float> falloffPower = addFloat("falloffPower", "Falloff Power", 1.0f).atLeast(0.0f);
    ZK::DeclaredParameter<int> relaxIterations = addInt("relaxIterations", "Relax Iterations", 2).atMost(ZK::kMaxSolverIterations);
    ZK::DeclaredParameter<int> rankBy = addInt("rankBy", "Rank By", zkQuorPlume::kRankX).options(s_rankByOptions);
    // Evaluated at the vertex that preObject selects, and used when Rank By is Value.
    ZK::DeclaredParameter<float> rankValue = addFloat("rankValue", "Rank Value", "$P[1]");
    ZK::DeclaredParameter<float> collisionOffset = addFloat("collisionOffset", "Collision Offset", 0.1f);
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorPlume::factory = ZK::QuorTypeFactory::create<zkQuorPlume>();

ZK::NodeDeclaration const& zkQuorPlume::declaration()
{
    static ZK::NodeDeclaration const declaration{"plume", "Vodiz", 1, 2, false, {},
                                                ZK::Accepts::Everything, ZK::declared<PlumeParameters>()};
    return declaration;
}

zkQuorPlume::~zkQuorPlume() = default;

bool zkQuorPlume::pre()
{
    // Dropped before the input test, so that without an input no system from an earlier run
    // remains; preObject and post both test for null.
    m_system.reset();
    if (!input(0u))
        return false;
    m_system = std::make_shared<zkQuorFeatherSystem>();
    m_system->setCollisionObject(ZK::firstCollisionMesh(*this, 1u));
    return true;
}

bool zkQuorPlume::preObject()
{
    if (!m_system)
        return false;
    DataBlock& block = *getDataBlock();
    auto const object = block.object();
    auto const P = object->getAttributeAs<V3f>("P");
    std::vector<V3f> const empty;
    std::vector<V3f> const& points = P ? P->readable(P->time()) : empty;
    // The rank is read a third of the way through the points: 10 points give vertex 3, and 2
    // points give vertex 0. With no points k is 0 too, which the bounds test below catches.
    std::size_t const k = points.size() / 3;
    // Must come before the parameter reads, so that an expression such as the default of rankValue
    // is evaluated at vertex k.
    ZK::selectElement(block, 0, k);
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<PlumeParameters>();
    int const rankBy = q(p.rankBy);
    // A feather without points to read its rank from takes rank 0.
    float rank = 0.0f;
    // The option doubles as the component index, so the X, Y and Z constants have to be 0, 1 and
    // 2. For a vertex at (1, 5, 2), ranking by Y gives 5.
    if (rankBy >= kRankX && rankBy <= kRankZ)
        rank = k < points.size() ? points[k][rankBy] : 0.0f;
    else if (rankBy == kRankValue)
        rank = q(p.rankValue);
    // Added whatever the rank, so feathers that fell back to 0 take part in the solve as well.
    m_system->addFeather(object, rank);
    // Nothing per element: the system works in post.
    return false;
}

void zkQuorPlume::post()
{
    if (m_system && !m_system->feathers.empty())
    {
        auto const& p = ZK::declared<PlumeParameters>();
        // Negative counts become 0, and 0 iterations skip the solver altogether, leaving the
        // feathers as they came in.
        int const iterations = std::max(parameter(p.iterations)->asInt(), 0);
        // Kept at 0.01 or more, so a zero or negative radius never reaches the solver.
        float const searchRadius = std::max(0.01f, parameter(p.searchRadius)->asFloat());
        float const distanceOffset = parameter(p.distanceOffset)->asFloat();
        float const falloff = parameter(p.falloff)->asFloat();
        float const falloffPower = parameter(p.falloffPower)->asFloat();
        int const relaxIterations = std::max(parameter(p.relaxIterations)->asInt(), 0);
        float const collisionOffset = std::max(0.0f, parameter(p.collisionOffset)->asFloat());
        if (iterations > 0)
            m_system->resolveIntersections(iterations, distanceOffset, falloff, falloffPower, relaxIterations,
                                           collisionOffset, searchRadius);
    }
    // Released whether or not the solver ran, so the collected feathers and the collision mesh are
    // not held by this node until the next run.
    m_system.reset();
}
