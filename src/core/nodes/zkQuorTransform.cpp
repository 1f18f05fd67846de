#include "nodes/zkQuorTransform.h"

#include <Imath/ImathMatrix.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"

namespace
{

char const* const s_detailOptions[] = {"Object", "Element", nullptr};

// The rotation by Euler angles (x, then y, then z) for row vectors.
Imath::M33f rotation(Imath::V3f const& angles)
{
    Imath::M44f m;
    m.rotate(angles);
    return Imath::M33f(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorTransform::factory = ZK::QuorTypeFactory::create<zkQuorTransform>();

zkQuorTransform::~zkQuorTransform()
{
    m_detailParameter.reset();
}

void zkQuorTransform::initialize()
{
    m_detailParameter = createParameterInt("detail", 0, "Detail");
    m_detailParameter->setEnumOptions(s_detailOptions);
    createParameterVector("translate", Imath::V3f(0.0f), "Translate");
    createParameterVector("rotate", Imath::V3f(0.0f), "Rotate");
    createParameterVector("scale", Imath::V3f(1.0f), "Scale");
}

void zkQuorTransform::requires(int& minInputs, int& maxInputs, bool& newStream) const
{
    ZK::inputsInPlace(1, minInputs, maxInputs, newStream);
}

std::string zkQuorTransform::inputName(int index) const
{
    return index == 0 ? "Input 0" : std::string();
}

bool zkQuorTransform::preObject()
{
    m_strands.clear();
    ZK::GeoObject& object = *getDataBlock()->object();
    int const detail = m_detailParameter ? m_detailParameter->asInt() : kObject;
    if (detail == kObject)
        return m_transformObject(object);
    if (detail == kElement && object.getGeometryType() == ZK::GeometryType::Fibres)
        return m_gatherStrands(object);
    return false;
}

void zkQuorTransform::postObject()
{
    m_strands.clear();
}

// Composes scale, rotate and translate in the object's own frame with its
// transform; the engine does not run.
bool zkQuorTransform::m_transformObject(ZK::GeoObject& object)
{
    DataBlock* block = getDataBlock();
    Imath::V3f const t = block->getParameter("translate")->asVector();
    Imath::V3f const a = block->getParameter("rotate")->asVector();
    Imath::V3f const s = block->getParameter("scale")->asVector();
    Imath::M44f m = object.xform();
    m.translate(t);
    m.rotate(a);
    m.scale(s);
    object.setXform(m);
    return false;
}

bool zkQuorTransform::m_gatherStrands(ZK::GeoObject const& object)
{
    // "length" is left as it was: downstream nodes that need the new length
    // measure it themselves, and stored results rely on the value passing through.
    return ZK::Modifiers::acceptStrands(*this, object, m_strands);
}

void zkQuorTransform::engine(Range const& range)
{
    DataBlock* block = getDataBlock();
    zkQuorParameterQuery const* translate = block->getParameter("translate");
    zkQuorParameterQuery const* rotate = block->getParameter("rotate");
    zkQuorParameterQuery const* scale = block->getParameter("scale");
    std::vector<Imath::V3f>& P = *m_strands.P;

    for (std::size_t e = range.begin(); e != range.end(); ++e)
    {
        ZK::StrandSlice strand;
        int id = 0;
        if (!m_strands.selected(*this, e, strand, id))
            continue;
        int const r = static_cast<int>(strand.root);
        int const n = static_cast<int>(strand.count);
        ZK::selectElement(*block, e, r);
        Imath::M33f const R = rotation(rotate->asVector());
        Imath::V3f const s = scale->asVector();
        Imath::V3f const t = translate->asVector();
        if (n <= 0)
            continue;
        Imath::V3f const p0 = P[r];
        for (int k = r; k < r + n; ++k)
        {
            Imath::V3f const d = P[k] - p0;
            P[k] = p0 + Imath::V3f(d.x * s.x, d.y * s.y, d.z * s.z) * R + t;
        }
    }
}
