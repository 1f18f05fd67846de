/*
 * Manages the per-strand attributes, vertex numbering and placement baking of a strand system.
 * Per-strand values are addressed by strand position, so an attribute made here is filled with one
 * entry per strand. Parting masks are held twice, by name in the attribute container and by
 * pointer in the part lists, so removing or renaming has to update both. Edits that move or drop
 * strands also release the root trees, and the parametric curve of a moved strand is marked stale.
 * Nothing here takes a lock, so callers need the system to themselves while editing.
 */
#include "strands/zkQuorStrandSystem.h"

#include "geometry/zkGeoObject.h"

#include <algorithm>

using Vec3f = zkQuorStrandSystem::Vec3f;

namespace
{
// True for "part_left", false for "part_randomness", which has its own pointer outside the mask
// list. A name shorter than five characters just compares unequal.
bool isPartMaskName(std::string const& name)
{
    return name.compare(0, 5, "part_") == 0 && name != "part_randomness";
}
} // namespace

zkQuorStrandSystem::zkQuorStrandSystem(std::shared_ptr<ZK::GeoObject> object)
    : uuid("void")
    , systemType(0)
    , radiusOfInfluence(0.0f)
    , radiusOfInfluenceSquared(0.0f)
    , maxNumberOfGuideInfluences(0)
    , partRandomness(0.0f)
    , hasExplicitGuideReference(false)
    , automaticParting(false)
    , automaticPartingAngleThreshold(0.0f)
    , automaticPartingReferencePosition(0.5f)
{
    // The defaults above are set first, so initialize starts from defined values.
    initialize(object);
}

zkQuorStrandSystem::~zkQuorStrandSystem()
{
    clear();
}

// Drops only this system's references; a caller still holding one of the shared pointers keeps its
// tree alive.
void zkQuorStrandSystem::releaseRootTrees()
{
    rootKdTree.reset();
    deformedRootKdTree.reset();
}

// The surface pointers and the numeric settings are left as they are.
void zkQuorStrandSystem::clear()
{
    releaseRootTrees();
    deformedSurfaceKdTree.reset();
    rootPoints.clear();
    deformedRootPoints.clear();
    strands.clear();
    strandAttributes.empty();
}

bool zkQuorStrandSystem::hasAttribute(std::string const& attributeName) const
{
    return strandAttributes.hasAttribute(attributeName);
}

std::shared_ptr<ZK::Attribute<float>> zkQuorStrandSystem::addAttribute(std::string const& attributeName)
{
    if (!isFreeAttributeName(attributeName) || strandAttributes.hasAttribute(attributeName))
        return nullptr;
    auto attribute = strandAttributes.addAttribute<float>(attributeName, ZK::AttributeTypes::Uniform, 0,
                                                          ZK::AttributeTypes::Static);
    attribute->writable(attribute->time()).assign(strands.size(), 1.0f);
    return attribute;
}

// A mask that is no longer stored under a mask name stops steering parting.
void zkQuorStrandSystem::forgetPartAttribute(std::shared_ptr<ZK::AttributeBase> const& attribute)
{
    if (!attribute)
        return;
    // Masks are matched by object identity, not by name, so this works whatever name the attribute
    // is stored under.
    partAttributes.erase(std::remove_if(partAttributes.begin(), partAttributes.end(),
                                        [&](std::shared_ptr<ZK::Attribute<float>> const& mask) {
                                            return mask == attribute;
                                        }),
                         partAttributes.end());
    if (partRandomnessAttribute == attribute)
        partRandomnessAttribute.reset();
}

void zkQuorStrandSystem::removeAttribute(std::string const& attributeName)
{
    // The look-up needs the name, so it has to come before the removal. An unknown name gives a
    // null pointer, which forgetPartAttribute ignores.
    forgetPartAttribute(strandAttributes.getAttribute(attributeName));
    strandAttributes.removeAttribute(attributeName);
}

void zkQuorStrandSystem::renameAttribute(std::string const& oldName, std::string const& newName)
{
    std::shared_ptr<ZK::AttributeBase> attribute = strandAttributes.getAttribute(oldName);
    if (!attribute || !isFreeAttributeName(newName))
        return;
    std::string candidate = newName;
    // If "w" is taken the attribute becomes "w_duplicate", and if that is taken too,
    // "w_duplicate_duplicate".
    while (strandAttributes.hasAttribute(candidate))
        candidate += "_duplicate";
    strandAttributes.addAttribute(candidate, attribute);
    strandAttributes.removeAttribute(oldName);

    bool const stillMask = isPartMaskName(candidate);
    bool const stillRandomness = candidate == "part_randomness";
    if (partRandomnessAttribute == attribute && !stillRandomness)
        partRandomnessAttribute.reset();
    if (!stillMask)
    {
        // An attribute that is not float casts to null here and so matches no real mask.
        partAttributes.erase(std::remove(partAttributes.begin(), partAttributes.end(),
                                         std::dynamic_pointer_cast<ZK::Attribute<float>>(attribute)),
                             partAttributes.end());
    }
}

std::shared_ptr<ZK::Attribute<float>> zkQuorStrandSystem::duplicateAttribute(std::string const& source,
                                                                             std::string const& newName)
{
    if (!isFreeAttributeName(newName))
        return nullptr;
    // "length" is not looked up as an attribute: it stands for the length field of each strand.
    bool const fromLength = source == "length";
    std::shared_ptr<ZK::Attribute<float>> sourceAttribute;
    if (!fromLength)
    {
        if (!strandAttributes.hasAttribute(source))
            return nullptr;
        sourceAttribute = strandAttributes.getAttributeAs<float>(source);
        if (!sourceAttribute)
            return nullptr; // only float attributes are duplicated
    }
    std::string candidate = newName;
    while (strandAttributes.getAttributeAs<float>(candidate))
        candidate += "_duplicate";
    auto attribute = strandAttributes.addAttribute<float>(candidate, ZK::AttributeTypes::Uniform, 0,
                                                          ZK::AttributeTypes::Static);
    std::vector<float>& values = attribute->writable(attribute->time());
    if (fromLength)
    {
        values.resize(strands.size());
        for (std::size_t i = 0; i < strands.size(); ++i)
            values[i] = strands[i].length;
    }
    else
    {
        // Copies the values, so later edits to one attribute do not reach the other.
        values = sourceAttribute->readable(sourceAttribute->time());
    }
    return attribute;
}

void zkQuorStrandSystem::getAttributeNames(std::vector<std::string>& names) const
{
    names.clear();
    for (auto const& entry : strandAttributes.attributes())
    {
        if (entry.first != "s" && entry.first != "t")
            names.push_back(entry.first);
    }
}

// The flat index counts the vertices of all earlier strands. With strands of 3 and 4 vertices,
// strand 1, vertex 2 gives 3 + 2 = 5. The strand number is clamped to 0 and the strand count; the
// vertex is added unchecked.
void zkQuorStrandSystem::strandToPointIndex(int strand, int vertex, int& index) const
{
    std::size_t const last = std::min<std::size_t>(static_cast<std::size_t>(std::max(strand, 0)), strands.size());
    long long sum = 0;
    for (std::size_t i = 0; i < last; ++i)
        sum += static_cast<long long>(strands[i].positions.size());
    index = static_cast<int>(sum + vertex);
}

// Inverse of strandToPointIndex: with strands of 3 and 4 vertices, point 5 gives strand 1, vertex
// 2. Strands without vertices span an empty range and are passed over. A point outside every
// strand gives the strand count as strand, so point 7 yields strand 2, vertex 0; callers should
// compare strand with the count before indexing.
void zkQuorStrandSystem::pointToStrandIndex(int point, int& strand, int& vertex) const
{
    long long sum = 0;
    for (std::size_t j = 0; j < strands.size(); ++j)
    {
        long long const count = static_cast<long long>(strands[j].positions.size());
        if (sum <= point && point < sum + count)
        {
            strand = static_cast<int>(j);
            vertex = static_cast<int>(point - sum);
            return;
        }
        sum += count;
    }
    strand = static_cast<int>(strands.size());
    vertex = static_cast<int>(point - sum);
}

unsigned long zkQuorStrandSystem::totalPointCount() const
{
    unsigned long total = 0;
    for (zkQuorStrand const& strand : strands)
        total += strand.positions.size();
    return total;
}

// Writes each strand's placement into its vertices and then resets the placement, so the world
// positions stay the same. With no rotation and a translation of (0, 0, 3), a vertex at (1, 2, 0)
// is stored as (1, 2, 3). Without updateRest, root and surfaceNormal keep their earlier values.
void zkQuorStrandSystem::bakeRootPositions(bool updateRest)
{
    for (zkQuorStrand& strand : strands)
    {
        Imath::M33f const& M = strand.placementRotation;
        Vec3f const& t = strand.placementTranslation;
        std::vector<Vec3f>& p = strand.positions;
        if (!p.empty())
        {
            // From the tip down, so that every vertex sees the unchanged p0.
            for (std::size_t j = p.size(); j-- > 0;)
                p[j] = p[0] + (p[j] - p[0]) * M + t;
        }
        // A placement matrix that scales changes the distances between vertices, so the lengths
        // are measured again from the moved ones.
        strand.recomputeLength();
        // The vertices moved: the curve is built again on the next query.
        strand.curvePrepared = false;
        releaseRootTrees();
        if (updateRest)
        {
            if (!p.empty())
                strand.root = p[0];
            // Normalised again because the matrix may scale.
            strand.surfaceNormal = (strand.surfaceNormal * M).normalized();
        }
        // M and t are references into the strand, so these resets must follow the last use of
        // either.
        strand.placementRotation.makeIdentity();
        strand.inversePlacement.makeIdentity();
        strand.placementTranslation = Vec3f(0.0f);
        strand.staticOffset = Vec3f(0.0f);
    }
}
