/*
 * Replaces the "width" attribute of a fibres object and fills it with one float per point.
 * preObject creates the attribute and collects in m_tables what the strands share: the layout, the
 * width factor and the seed. engine then writes the vertices of the strands in its range through
 * the pointer in those tables, and postObject drops them. Values that hold for a whole strand are
 * read at its root, the profile's values at every vertex.
 */
#include "nodes/zkQuorWidth.h"

#include <algorithm>
#include <limits>

#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkAttributeValues.h"
#include "nodes/zkQuorModifierSupport.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorData.h"

namespace
{

struct WidthParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> width = addFloat("width", "Width", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> widthMultiplier = addFloat("widthMultiplier", "Width Multiplier", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> widthRandom = addFloat("widthRandom", "Width Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> baseWidth = addFloat("baseWidth", "Base Width", 0.2f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> baseParameter = addFloat("baseParameter", "Base Parameter", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> tipWidth = addFloat("tipWidth", "Tip Width", 0.1f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> tipParameter = addFloat("tipParameter", "Tip Parameter", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> minimumWidth = addFloat("minimumWidth", "Minimum Width", 0.00001f).expressionHint();
};

// Where vertex parameter u lies between the base parameter b and the tip
// parameter, clamped to [0, 1]. A tip parameter not above b puts the tip
// just past b; one above 1 counts as 1. A base parameter at or past 1 leaves
// no room for a profile: every vertex is at the base end, rather than the
// 0 x infinity the division would give.
float profilePosition(float u, float b, float tip)
{
    // For b = 0.2, tip = 0.7 and u = 0.6 the end is 0.7, the span 0.5 and the result 0.4 x 2 =
    // 0.8. For tip = 0.1 the end stays just past 0.2, so the profile becomes a step: 0 up to b and
    // 1 soon after it.
    float te = b + std::numeric_limits<float>::epsilon();
    if (!(te > tip))
        te = std::min(1.0f, tip);
    float const span = te - b;
    // The negated test also catches a span that is not a number, which "span <= 0" would let
    // through.
    if (!(span > 0.0f))
        return 0.0f;
    return std::min(1.0f, std::max(0.0f, u - b) * (1.0f / span));
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorWidth::factory = ZK::QuorTypeFactory::create<zkQuorWidth>();

ZK::NodeDeclaration const& zkQuorWidth::declaration()
{
    static ZK::NodeDeclaration const declaration{"width", "Width", 1, 1, false, {}, ZK::Accepts::Fibres,
                                                ZK::declared<WidthParameters>()};
    return declaration;
}

bool zkQuorWidth::pre()
{
    if (output())
        output()->mapAttribute(ZK::GeometryType::Fibres, "width", "width");
    return true;
}

bool zkQuorWidth::preObject()
{
    // Cleared first, so that an object turned away below leaves a null width, on which writeWidths
    // returns at once.
    m_tables = Tables();
    std::shared_ptr<ZK::GeoObject> const object = getDataBlock()->object();
    ZK::StrandLayout layout(*object, ZK::StrandLayout::Access::Read);
    if (!layout.valid())
        return ZK::Modifiers::acceptObject(*this, *object, "it has no strands (an int \"numVertices\" and a vector \"P\")");
    // Read before the layout is moved into the tables; it sizes the new attribute so that any
    // vertex number of the layout can index it.
    std::size_t const points = layout.positions().size();
    object->removeAttribute("width");
    auto const width =
        object->addAttribute<float>("width", ZK::AttributeTypes::Varying, points, ZK::AttributeTypes::Static);
    // Filled in a local and moved over as the last step, so m_tables is either empty or complete.
    // The width pointer refers to values held by the object's attribute, which must stay in place
    // until engine is done.
    Tables tables;
    tables.width = &ZK::writableValues(*width);
    tables.layout = std::move(layout);
    tables.widthFactor = evaluationContext().width;
    tables.seed = ZK::nodeSeedValue(*this);
    m_tables = std::move(tables);
    return true;
}

void zkQuorWidth::postObject()
{
    m_tables = Tables();
}

void zkQuorWidth::engine(Range const& range)
{
    writeWidths(m_tables, range);
}

void zkQuorWidth::writeWidths(Tables const& tables, Range const& range)
{
    if (!tables.width)
        return;
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<WidthParameters>();
    std::vector<float>& width = *tables.width;
    std::vector<int> elements, roots;
    for (std::size_t s = range.begin(); s != range.end(); ++s)
    {
        ZK::StrandSlice strand;
        // A strand the layout refuses gets no entry, so a position in these lists is not s -
        // range.begin(): if strand 11 of 10, 11, 12 is refused, strand 12 has position 1.
        if (!tables.layout.strand(s, strand))
            continue;
        elements.push_back(static_cast<int>(s));
        roots.push_back(static_cast<int>(strand.root));
    }
    ZK::ElementIndices const atRoots =
        ZK::ElementIndices::strands(elements.data(), roots.data(), static_cast<int>(elements.size()));
    ZK::ParameterValues<float> widthRandoms, widths, bases, tips, baseWidths, tipWidths, multipliers, minimums;
    q(p.widthRandom, atRoots, widthRandoms);
    q(p.width, atRoots, widths);
    // The profile's values for all of a run of strands whose vertices follow
    // each other at once.
    ZK::VertexRuns runs;
    runs.forEach(
        tables.layout, range.begin(), range.end(), [](ZK::StrandSlice const&) { return true; },
        [&](ZK::ElementIndices const& at, std::vector<ZK::VertexRuns::Strand> const& strands, std::size_t first) {
            q(p.baseParameter, at, bases);
            q(p.tipParameter, at, tips);
            q(p.baseWidth, at, baseWidths);
            q(p.tipWidth, at, tipWidths);
            q(p.widthMultiplier, at, multipliers);
            q(p.minimumWidth, at, minimums);
            for (ZK::VertexRuns::Strand const& run : strands)
            {
                // Indexes widthRandoms and widths, so the runs must count the same strands in the
                // same order as the loop above.
                std::size_t const k = run.position;
                ZK::StrandSlice const& strand = run.slice;
                // A new generator for each strand, seeded from the node and the strand's id and
                // drawn from once, so the number does not depend on how the strands are split into
                // ranges.
                Imath::Rand48 random = ZK::elementRandom(tables.seed, tables.layout.elementId(run.index));
                double const e = random.nextf();
                double const r = widthRandoms[k];
                // The random part can only narrow a strand for r in [0, 1]: r = 0 gives 1, and r =
                // 0.25 with e = 0.4 gives 0.1 + 0.75 = 0.85, before the width factor.
                double const scale = (r * e + (1.0 - r)) * tables.widthFactor;
                float const strandWidth = static_cast<float>(static_cast<double>(widths[k]) * scale);
                for (std::size_t j = 0; j < strand.count; ++j)
                {
                    std::size_t const v = strand.root + j;
                    // The profile's values start at the run's first vertex, while width covers the
                    // whole object: with first = 200, vertex 305 reads entry 105 and writes
                    // width[305].
                    std::size_t const i = v - first;
                    float const b = bases[i];
                    float const tip = tips[i];
                    float const u = tables.layout.strandu(strand, j);
                    float const t = profilePosition(u, b, tip);
                    float w = (1.0f - t) * baseWidths[i];
                    w = (tipWidths[i] * u + w) * strandWidth;
                    w = multipliers[i] * w;
                    // The floor comes after the multiplier, so a multiplier of 0 gives the minimum
                    // width where that is positive, not 0.
                    width[v] = std::max(w, minimums[i]);
                }
            }
        });
}
