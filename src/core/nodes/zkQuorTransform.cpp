/*
 * Applies translate, rotate and scale either to an object's transform or to the points of its
 * strands. preObject makes the choice: the object case is finished there and answers false, while
 * the element case gathers the strands into m_strands for engine. Each engine call reads the three
 * values at the roots in its range and rewrites those strands in place. postObject empties
 * m_strands.
 */
#include "nodes/zkQuorTransform.h"

#include <Imath/ImathMatrix.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

namespace
{

// A name's position here is the value of detail, so the order must match the Detail enum; the null
// ends the list.
char const* const s_detailOptions[] = {"Object", "Element", nullptr};

// The rotation by Euler angles (x, then y, then z) for row vectors.
Imath::M33f rotation(Imath::V3f const& angles)
{
    Imath::M44f m;
    m.rotate(angles);
    return Imath::M33f(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}

// The node type, declared once.
struct TransformParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<int> detail = addInt("detail", "Detail", zkQuorTransform::kObject).options(s_detailOptions);
    ZK::DeclaredParameter<Imath::V3f> translate = addVector("translate", "Translate", Imath::V3f(0.0f));
    ZK::DeclaredParameter<Imath::V3f> rotate = addVector("rotate", "Rotate", Imath::V3f(0.0f));
    ZK::DeclaredParameter<Imath::V3f> scale = addVector("scale", "Scale", Imath::V3f(1.0f));
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorTransform::factory = ZK::QuorTypeFactory::create<zkQuorTransform>();

ZK::NodeDeclaration const& zkQuorTransform::declaration()
{
    static ZK::NodeDeclaration const declaration{"transform", "Transform", 1, 1, false, {"Input 0"},
                                                ZK::Accepts::Everything, ZK::declared<TransformParameters>()};
    return declaration;
}

zkQuorTransform::~zkQuorTransform() = default;

bool zkQuorTransform::preObject()
{
    // Emptied before the detail is looked at, so that an object that gathers nothing does not keep
    // the previous one's strands.
    m_strands.clear();
    ZK::GeoObject& object = *getDataBlock()->object();
    int const detail = readParameters()(ZK::declared<TransformParameters>().detail);
    if (detail == kObject)
        return transformObject(object);
    if (detail == kElement && object.getGeometryType() == ZK::GeometryType::Fibres)
        return gatherStrands(object);
    return false;
}

void zkQuorTransform::postObject()
{
    m_strands.clear();
}

// Composes scale, rotate and translate in the object's own frame with its
// transform; the engine does not run.
bool zkQuorTransform::transformObject(ZK::GeoObject& object)
{
    ZK::ParameterReader const q = readParameters();
    Imath::V3f const t = q(ZK::declared<TransformParameters>().translate);
    Imath::V3f const a = q(ZK::declared<TransformParameters>().rotate);
    Imath::V3f const s = q(ZK::declared<TransformParameters>().scale);
    Imath::M44f m = object.xform();
    // Each Imath call puts its step in front of what m holds, so points are scaled first, then
    // rotated, translated and put through the old transform. With scale 2 and translate (1, 0, 0),
    // point (1, 0, 0) goes to (3, 0, 0) before the old transform; calling scale before translate
    // would give (4, 0, 0).
    m.translate(t);
    m.rotate(a);
    m.scale(s);
    object.setXform(m);
    return false;
}

bool zkQuorTransform::gatherStrands(ZK::GeoObject const& object)
{
    // "length" is left as it was: downstream nodes that need the new length
    // measure it themselves, and stored results rely on the value passing through.
    return ZK::Modifiers::acceptStrands(*this, object, m_strands);
}

void zkQuorTransform::engine(Range const& range)
{
    transformStrands(m_strands, range);
}

void zkQuorTransform::transformStrands(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<TransformParameters>();
    std::vector<Imath::V3f>& P = *gathered.P;
    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());
    ZK::ParameterValues<Imath::V3f> rotates, scales, translates;
    // The values come back one per gathered strand, so they are indexed by i and not by strand
    // number or vertex.
    q(p.rotate, strands.atRoots(), rotates);
    q(p.scale, strands.atRoots(), scales);
    q(p.translate, strands.atRoots(), translates);

    for (std::size_t i = 0; i != strands.size(); ++i)
    {
        int const r = strands.roots[i];
        int const n = static_cast<int>(strands.slices[i].count);
        Imath::M33f const R = rotation(rotates[i]);
        Imath::V3f const s = scales[i];
        Imath::V3f const t = translates[i];
        if (n <= 0)
            continue;
        // Copied by value, because the first pass of the loop overwrites P[r] and later vertices
        // still need the old root. With root (1, 0, 0), scale 2, no rotation and translate (0, 1,
        // 0), vertex (3, 0, 0) has offset (2, 0, 0) and lands on (5, 1, 0).
        Imath::V3f const p0 = P[r];
        for (int k = r; k < r + n; ++k)
        {
            Imath::V3f const d = P[k] - p0;
            P[k] = p0 + Imath::V3f(d.x * s.x, d.y * s.y, d.z * s.z) * R + t;
        }
    }
}
