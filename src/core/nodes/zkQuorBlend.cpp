/*
 * Moves the fibres of input 0 toward those of input 1 by linear interpolation between vertices of
 * equal index. The run needs both inputs, and preObject then turns down an object for which
 * pairedTarget finds no partner. lookUpTables finds that partner again and holds its positions in
 * the tables, which modify reads while it writes the blended positions over a range of strands in
 * place.
 */
#include "nodes/zkQuorBlend.h"

#include <algorithm>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

using Imath::V3f;

namespace
{

// The node type, declared once.
struct BlendParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> blend = addFloat("blend", "Blend", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> blendRandom = addFloat("blendRandom", "Blend Random", 0.0f).soft(0.0f, 1.0f);
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorBlend::factory = ZK::QuorTypeFactory::create<zkQuorBlend>();

ZK::NodeDeclaration const& zkQuorBlend::declaration()
{
    static ZK::NodeDeclaration const declaration{"blend", "Blend", 2, 2, false, {},
                                                ZK::Accepts::Fibres, ZK::declared<BlendParameters>()};
    return declaration;
}

zkQuorBlend::~zkQuorBlend() = default;

bool zkQuorBlend::pre()
{
    return input(0u) && input(1u);
}

// Counts just the objects that pass the filter, so skipped ones take no position: if input 1 holds
// a mesh, then fibres A and B, index 1 gives B. An index past the last match gives null.
std::shared_ptr<ZK::GeoObject> zkQuorBlend::pairedTarget(int objectIndex) const
{
    auto const targets = input(1u);
    if (!targets)
        return nullptr;
    int position = 0;
    for (auto const& object : targets->objects())
    {
        if (!object || object->getMetaDataBoolean(zkQuorData::kInstanceObjectReference, false) ||
            !accepts(object->getGeometryType()))
            continue;
        if (position++ == objectIndex)
            return object;
    }
    return nullptr;
}

bool zkQuorBlend::preObject()
{
    // An object without a partner is left as it is.
    return pairedTarget(getDataBlock()->objectIndex()) && zkQuorStrandModifier::preObject();
}

zkQuorBlendTables zkQuorBlend::lookUpTables(ZK::GeoObject const&, ZK::Modifiers::Strands const& strands,
                                            std::string& problem)
{
    zkQuorBlendTables tables;
    // The pointer is dereferenced below without a check, so this relies on preObject having found
    // a partner.
    tables.target = pairedTarget(getDataBlock()->objectIndex());
    // Vertices pair by index: the target must hold every index used here.
    tables.targetPositions = ZK::readableValues<V3f>(*tables.target, "P", strands.P->size());
    if (!tables.targetPositions)
        problem = "its blend target \"" + tables.target->getName() + "\" holds fewer points";
    return tables;
}

void zkQuorBlend::modify(ZK::Modifiers::Strands const& gathered, zkQuorBlendTables const& tables, Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<BlendParameters>();

    // Read once per call, at element 0 so that no thread sees another range's
    // element.
    ZK::selectFirstElement(block);
    // Capped at 1 so that the factor 1 - randomAmount * draw cannot turn negative and push
    // vertices away from the target.
    float const randomAmount = std::min(1.0f, q(p.blendRandom));
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);

    std::vector<V3f>& P = *gathered.P;
    std::vector<V3f> const& target = *tables.targetPositions;
    std::vector<float>* const lengths = gathered.length;

    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());
    ZK::ParameterValues<float> blends;
    ZK::Modifiers::clearLengthsWithoutVertices(*this, gathered, range.begin(), range.end());
    for (std::size_t k = 0; k != strands.size(); ++k)
    {
        std::size_t const s = static_cast<std::size_t>(strands.elements[k]);
        ZK::StrandSlice const& strand = strands.slices[k];
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        // Seeded by the strand's id, so the draw does not depend on how the strands are split into
        // ranges.
        Imath::Rand48 random = ZK::elementRandom(seedValue, strands.ids[k]);
        float const draw = static_cast<float>(random.nextf());
        q(p.blend, strands.vertices(k), blends);
        for (int v = r; v < r + n; ++v)
        {
            // One draw scales the whole strand, while blend may vary by vertex: blend 0.8, random
            // 0.5 and draw 0.4 give 0.8 * (1 - 0.2) = 0.64. The result is not clamped, so a blend
            // above 1 overshoots the target.
            float const t = blends[static_cast<std::size_t>(v - r)] * (1.0f - randomAmount * draw);
            std::size_t const i = static_cast<std::size_t>(v);
            P[i] = (1.0f - t) * P[i] + t * target[i];
        }
        // Measured after the loop, since blending changes the distances between vertices.
        if (lengths)
            (*lengths)[s] = ZK::polylineLength(P.data() + r, strand.count);
    }
}
