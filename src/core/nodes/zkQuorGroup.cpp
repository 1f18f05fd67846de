/*
 * Collects the elements of each object that pass a sphere, mesh or expression test into a named
 * group. pre() creates the group and finds the bounding mesh, preObject() resolves the current
 * object's arrays, engine() tests ranges of elements, postObject() files the ids found, and post()
 * hands the group to the output. The group and mesh last from pre() to post(), the tables and the
 * id list for one object only. Engine ranges share the tables for reading and append to a
 * concurrent vector. getDrawables() goes the other way, from a stored group back to world-space
 * points.
 */
#include "nodes/zkQuorGroup.h"

#include <map>

#include "foundation/zkConvert.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkAttributeValues.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorNodeSupport.h"

using Imath::V3f;

namespace
{

char const* const s_modes[] = {"Bounding Volume", "Bounding Object", "Expression", nullptr};
// testElements() compares the choice with 0 and 2, so the order of these entries matters.
char const* const s_sides[] = {"Inside/Below", "Outside/Above", "Close To Surface", nullptr};

// The node type, declared once.
struct GroupParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<std::string> groupName = addString("groupName", "Group Name", "");
    ZK::DeclaredParameter<int> mode = addInt("mode", "Mode", zkQuorGroup::kBoundingVolume).options(s_modes);
    ZK::DeclaredParameter<V3f> origin = addPoint("origin", "Origin", V3f(0.0f));
    ZK::DeclaredParameter<float> radius = addFloat("radius", "Radius", 1.0f);
    // Counts as a yes from 1 upwards, see the expression case in testElements().
    ZK::DeclaredParameter<float> expression = addFloat("expression", "Expression", 0.0f).expressionHint();
    ZK::DeclaredParameter<int> sidedness = addInt("sidedness", "Sidedness", 0).options(s_sides);
    // Matters only for a bounding object with "Close To Surface"; the other two choices look at
    // the side alone.
    ZK::DeclaredParameter<float> distanceFromSurface = addFloat("distanceFromSurface", "Distance From Surface", 1.0f);
    ZK::DeclaredParameter<std::string> attribute = addString("attribute", "Attribute", "P");
};

GroupParameters const& parameters()
{
    return ZK::declared<GroupParameters>();
}

// The 3 by 3 rotation stored by rows at values[9 i].
Imath::M33f rotationAt(std::vector<float> const& values, std::size_t i)
{
    float const* m = values.data() + 9 * i;
    return Imath::M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorGroup::factory = ZK::QuorTypeFactory::create<zkQuorGroup>();

ZK::NodeDeclaration const& zkQuorGroup::declaration()
{
    static ZK::NodeDeclaration const declaration{"group", "Group", 1, 2, false, {"Input", ""},
                                                ZK::Accepts::Everything, ZK::declared<GroupParameters>()};
    return declaration;
}

zkQuorGroup::~zkQuorGroup() = default;

// Without a group name there is nothing to build, and this returns before a group exists. The
// sphere and expression modes need no second input.
bool zkQuorGroup::pre()
{
    std::string const name = parameter(parameters().groupName)->asString();
    if (name.empty())
        return false;
    m_group = std::make_shared<zkQuorData::Group>(name, zkQuorData::kElementGroup);
    m_boundingMesh.reset();
    if (parameter(parameters().mode)->asInt() != kBoundingObject)
        return true;
    std::shared_ptr<zkQuorData> const meshes = input(1u);
    // Only the first mesh function set of the second input bounds the group; further ones are
    // ignored.
    if (meshes && !meshes->meshFunctionSets.empty())
        m_boundingMesh = meshes->meshFunctionSets.front();
    if (!m_boundingMesh)
    {
        error("No mesh input");
        return false;
    }
    // The tree exists before the engine's threads query it.
    m_boundingMesh->getKdTree();
    return true;
}

// Runs before and after each object, so that no pointer into an earlier object's attributes
// survives, even when preObject() stops early.
void zkQuorGroup::clearObject()
{
    m_members.clear();
    m_tables = Tables();
}

bool zkQuorGroup::preObject()
{
    clearObject();
    ZK::GeoObject const& object = *currentObject();
    std::string const name = parameter(parameters().attribute)->asString();
    auto const tested = object.getAttributeAs<V3f>(name);
    if (!tested)
    {
        error("Please pick a vector attribute.");
        return false;
    }
    // Filled locally and stored at the end, so m_tables is either complete or empty. Its pointers
    // refer to the current object's attributes.
    Tables tables;
    tables.tested = &tested->readable(tested->time());
    std::size_t const elements = elementCount(currentObject());
    std::size_t const points = ZK::valueCount<V3f>(object, ZK::GeoObject::kPositions);
    bool const fibres = object.getGeometryType() == ZK::GeometryType::Fibres;
    // A strand is tested at its root vertex when the attribute runs along
    // the vertices; a strand that does not lie inside "P" is never a member.
    tables.perVertex = fibres && tables.tested->size() == points;
    if (tables.perVertex)
        tables.strands = ZK::StrandLayout(object, ZK::StrandLayout::Access::Read);
    // Missing placement reads as the identity, a missing id as the index.
    tables.addOffset = name == "P";
    // The offset applies only to "P" and the rotation only to "N". Other attributes go into the
    // world transform as stored.
    tables.rotate = name == "N";
    tables.offsets = ZK::readableValues<V3f>(object, "motion_offset", elements);
    // Nine floats per element, matching the layout rotationAt() reads.
    tables.rotations = ZK::readableValues<float>(object, "motion_rotation", 9 * elements);
    tables.floatIds = ZK::readableValues<float>(object, "id", elements);
    tables.world = object.xform();
    m_tables = std::move(tables);
    return true;
}

void zkQuorGroup::engine(Range const& range)
{
    testElements(m_tables, range, m_members);
}

// Works in two passes: the first lists the elements worth testing, so that the expression can be
// evaluated for all of them in one call, and the second tests them. Ids of the members are
// appended in whatever order the ranges run.
void zkQuorGroup::testElements(Tables const& tables, Range const& range, tbb::concurrent_vector<int>& members)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = parameters();
    ZK::selectFirstElement(block);
    int const mode = q(p.mode);
    int const sidedness = q(p.sidedness);
    float const distance = q(p.distanceFromSurface);
    V3f const origin = q(p.origin);
    float const radius = q(p.radius);
    // Allows the sphere test to compare squared lengths. With radius 2 this is 0.25, so a point at
    // distance 1.5 gives 2.25 * 0.25 = 0.5625 and is inside. A radius of 0 makes it infinite and
    // no point passes.
    float const inverseRadius2 = 1.0f / (radius * radius);

    // The elements tested, each at the vertex whose position is tested.
    std::vector<V3f> const& tested = *tables.tested;
    // Three lists in step: entry k of each describes the same element. Skipped elements leave no
    // gap, so expression result k belongs to entry k too.
    std::vector<int> elements, vertices, ids;
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        std::size_t v = i;
        if (tables.perVertex)
        {
            ZK::StrandSlice slice;
            if (!tables.strands.strand(i, slice) || slice.empty())
                continue;
            v = slice.root;
        }
        // The picked attribute may have fewer values than the object has elements; those without a
        // value are never members.
        if (v >= tested.size())
            continue;
        // Float ids lose their fraction, so 7.9 becomes 7. Without ids the element index stands
        // in.
        int const id = tables.floatIds ? ZK::truncateToInt((*tables.floatIds)[i]) : static_cast<int>(i);
        // The node's own group limits which elements can join the new one.
        if (!inGroup(id))
            continue;
        elements.push_back(static_cast<int>(i));
        vertices.push_back(static_cast<int>(v));
        ids.push_back(id);
    }
    ZK::ParameterValues<float> expressions;
    // Each element is paired with the vertex it is tested at, so for strands the expression is
    // evaluated at the root when the attribute runs along the vertices.
    if (mode == kExpression)
        q(p.expression, ZK::ElementIndices::strands(elements.data(), vertices.data(), static_cast<int>(elements.size())),
          expressions);

    for (std::size_t k = 0; k != elements.size(); ++k)
    {
        std::size_t const i = static_cast<std::size_t>(elements[k]);
        std::size_t const v = static_cast<std::size_t>(vertices[k]);
        int const id = ids[k];
        V3f position = tested[v];
        // Imath multiplies row vectors from the left, so the vector comes before the matrix.
        if (tables.rotate && tables.rotations)
            position = position * rotationAt(*tables.rotations, i);
        else if (tables.addOffset && tables.offsets)
            position += (*tables.offsets)[i];
        // The source is a copy because the result is written back into the same variable.
        tables.world.multVecMatrix(V3f(position), position);

        bool member = false;
        switch (mode)
        {
        case kBoundingVolume:
            member = (position - origin).length2() * inverseRadius2 <= 1.0f;
            break;
        case kBoundingObject:
        {
            V3f closest, normal, bary;
            int triangle = -1;
            // Without a closest point the element stays out, whichever side was asked for.
            if (!m_boundingMesh || !m_boundingMesh->closestPoint(position, closest, normal, bary, triangle, nullptr))
                break;
            V3f const d = position - closest;
            // Measures plain distance, so points on both sides of the surface qualify.
            if (sidedness == 2)
            {
                member = d.length() <= distance;
                break;
            }
            float const length = d.length();
            // The sign of the dot product tells the side: an offset of (0, -2, 0) against normal
            // (0, 1, 0) gives -1, which is inside or below. A point exactly on the surface has no
            // direction; the zero vector gives 0, which both sides accept.
            V3f const u = length > 0.0f ? d / length : V3f(0.0f);
            float const side = u.dot(normal);
            member = sidedness == 0 ? side <= 0.0f : side >= 0.0f;
            break;
        }
        case kExpression:
            // Truncation makes 1 the threshold: 0.99 becomes 0 and fails, 1.5 becomes 1 and
            // passes.
            member = ZK::truncateToInt(expressions[k]) >= 1;
            break;
        default:
            break;
        }
        if (member)
            members.push_back(id);
    }
}

void zkQuorGroup::postObject()
{
    if (m_group)
    {
        std::string const& name = currentObject()->getName();
        // Done for each object, also when none of its elements passed.
        m_group->addEmptyGroupMember(name);
        // The ids arrive in no fixed order, since the engine ranges append to the list as they
        // finish.
        for (int id : m_members)
            m_group->addGroupMember(name, id);
    }
    clearObject();
}

// Dropping the group and the mesh here keeps them from being carried into the next evaluation.
void zkQuorGroup::post()
{
    if (m_group && output())
        output()->addGroup(m_group);
    m_group.reset();
    m_boundingMesh.reset();
}

// Appends to the points without clearing them. Names, ids and indices that the given data cannot
// resolve are skipped, because the group may not match the data's present objects.
void zkQuorGroup::getDrawables(std::shared_ptr<zkQuorData> const& data, std::vector<Imath::V3f>& points)
{
    if (!data)
        return;
    std::shared_ptr<zkQuorData::Group> const group = data->getGroup(parameter(parameters().groupName)->asString());
    if (!group)
        return;
    std::vector<std::string> names;
    group->getObjects(names);
    for (std::string const& name : names)
    {
        std::shared_ptr<ZK::GeoObject> const object = data->getObject(name);
        if (!object)
            continue;
        std::vector<V3f> const* P = ZK::readableValues<V3f>(*object, ZK::GeoObject::kPositions, 0);
        if (!P)
            continue;
        std::vector<float> const* ids = ZK::readableValues<float>(*object, "id", 0);
        std::vector<int> const* roots = ZK::readableValues<int>(*object, "rootID", 0);
        bool const fibres = object->getGeometryType() == ZK::GeometryType::Fibres;
        // Leads from an element's id back to its index. If an id occurs twice, the later element
        // wins.
        std::map<int, std::size_t> indexOf;
        if (ids)
            for (std::size_t i = 0; i < ids->size(); ++i)
                indexOf[ZK::truncateToInt((*ids)[i])] = i;
        Imath::M44f const world = object->xform();
        std::set<int> members;
        group->getObjectsSet(name, members);
        for (int id : members)
        {
            // Without an "id" attribute the stored id is itself the index. A negative one wraps to
            // a huge value here, but is skipped below before it is used.
            std::size_t index = static_cast<std::size_t>(id);
            if (ids)
            {
                auto const found = indexOf.find(id);
                if (found == indexOf.end())
                    continue;
                index = found->second;
            }
            else if (id < 0)
                continue;
            if (fibres)
            {
                if (!roots || index >= roots->size() || (*roots)[index] < 0)
                    continue;
                // A strand is shown by its root vertex alone: with roots 0, 4, 7, strand 2 becomes
                // point 7.
                index = static_cast<std::size_t>((*roots)[index]);
            }
            // Guards both cases, a root past the end of "P" as well as an id used directly as an
            // index.
            if (index >= P->size())
                continue;
            V3f world_point;
            world.multVecMatrix((*P)[index], world_point);
            points.push_back(world_point);
        }
    }
}
