// Interactive-groom spline data of the host's spline nodes as a Fibres object.
#include <sstream>

#include <Imath/ImathVec.h>

#include <XGen/XgSplineAPI.h>

#include <maya/MAnimControl.h>
#include <maya/MFnDependencyNode.h>

#include "geometry/zkGeoObject.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"

namespace
{

using Imath::V3f;
using ZK::AttributeTypes::Dynamic;
using ZK::AttributeTypes::Static;

// Counts the strands and their vertices over all batches; false when a
// primitive's vertices lie outside its batch's vertex arrays. A primitive
// without vertices reads nothing, wherever its first index points (the host
// writes the batch's vertex count there for an empty last primitive).
bool countStrands(XGenSplineAPI::XgFnSpline const& splines, std::size_t& strands, std::size_t& vertices)
{
    // Both outputs start from zero here. After a false return they hold only the part counted so
    // far, so the caller must look at the result before it sizes anything by them.
    strands = 0;
    vertices = 0;
    for (XGenSplineAPI::XgItSpline it = splines.iterator(); !it.isDone(); it.next())
    {
        // The info array holds stride numbers per primitive, and the first two are the index of
        // its first vertex and its vertex count. With a stride of 2, {0, 4, 4, 3} describes one
        // strand on vertices 0 to 3 and one on 4 to 6.
        unsigned int const stride = it.primitiveInfoStride();
        unsigned int const* infos = it.primitiveInfos();
        unsigned long long const available = it.vertexCount();
        // A stride below 2 leaves no room for the count. A batch without primitives passes,
        // whatever its stride or array.
        if (it.primitiveCount() > 0 && (stride < 2 || !infos))
            return false;
        for (unsigned int k = 0; k < it.primitiveCount(); ++k)
        {
            // The range test below adds in the wide type: a first index of 4294967295 with 2
            // vertices gives 4294967297 and is refused, where 32 bits would wrap to 1 and pass.
            unsigned long long const first = infos[k * stride];
            unsigned long long const n = infos[k * stride + 1];
            if (n > 0 && first + n > available)
                return false;
            vertices += n;
        }
        strands += it.primitiveCount();
    }
    return true;
}

} // namespace

// Works in two passes: countStrands checks the ranges and gives the sizes, then the fill loop
// reads the same batches in the same order. A null node or unreadable data gives null before an
// attribute is touched. An object passed in is filled again under the name and sample time it
// already has.
std::shared_ptr<ZK::GeoObject> zkQuorMayaContext::retrieveXGenSplines(MObject node, std::string& data,
                                                                      std::shared_ptr<ZK::GeoObject> object)
{
    float const time = static_cast<float>(MAnimControl::currentTime().value());
    if (node.isNull())
        return nullptr;
    MFnDependencyNode const fn(node);
    std::string const name = handleObjectNames(fn.name()).str();

    XGenSplineAPI::XgFnSpline splines;
    std::istringstream stream(data);
    std::size_t strands = 0;
    std::size_t vertices = 0;
    if (!splines.load(stream, static_cast<unsigned long>(data.size()), time) ||
        !countStrands(splines, strands, vertices))
    {
        ZK::QuorMayaUtils::logError("zkQuorMaya: the spline data of " + fn.name().str() +
                                    " cannot be read; it is left out");
        return nullptr;
    }
    if (!object)
    {
        object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
        object->setSampleTime(time);
    }

    int const S = static_cast<int>(strands);
    int const V = static_cast<int>(vertices);
    // Arrays of S hold one value per strand, arrays of V one per vertex, counted over all batches
    // together. P and N are Dynamic, the others Static.
    auto NV = object->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, S, Static);
    auto P = object->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, V, Dynamic);
    auto Pundef = object->addAttribute<V3f>("Pundef", ZK::AttributeTypes::Uniform, S, Static);
    auto N = object->addAttribute<V3f>("N", ZK::AttributeTypes::Uniform, S, Dynamic);
    auto Nundef = object->addAttribute<V3f>("Nundef", ZK::AttributeTypes::Uniform, S, Static);
    auto length = object->addAttribute<float>("length", ZK::AttributeTypes::Uniform, S, Static);
    auto strandu = object->addAttribute<float>("strandu", ZK::AttributeTypes::Vertex, V, Static);
    auto motionOffset = object->addAttribute<V3f>("motion_offset", ZK::AttributeTypes::Uniform, S, Static);
    // Nine floats per strand, a 3x3 matrix, so strand 2 starts at entry 18.
    auto motionRotation = object->addAttribute<float>("motion_rotation", ZK::AttributeTypes::Uniform, 9 * S, Static);
    auto rootID = object->addAttribute<int>("rootID", ZK::AttributeTypes::Uniform, S, Static);
    auto id = object->addAttribute<float>("id", ZK::AttributeTypes::Uniform, S, Static);
    auto width = object->addAttribute<float>("width", ZK::AttributeTypes::Varying, V, Static);
    auto s = object->addAttribute<float>("s", ZK::AttributeTypes::Uniform, S, Static);
    auto t = object->addAttribute<float>("t", ZK::AttributeTypes::Uniform, S, Static);
    auto faceindex = object->addAttribute<float>("faceindex", ZK::AttributeTypes::Uniform, S, Static);
    faceindex->setFlags(faceindex->flags() | ZK::AttributeTypes::Hidden);

    // The fill loop indexes these arrays and never grows them, so S and V must come from the very
    // batches it walks.
    auto& numVertices = NV->writable(NV->time());
    auto& p = P->writable(P->time());
    auto& pundef = Pundef->writable(Pundef->time());
    auto& n = N->writable(N->time());
    auto& nundef = Nundef->writable(Nundef->time());
    auto& lengths = length->writable(length->time());
    auto& us = strandu->writable(strandu->time());
    auto& rotation = motionRotation->writable(motionRotation->time());
    auto& roots = rootID->writable(rootID->time());
    auto& ids = id->writable(id->time());
    auto& widths = width->writable(width->time());
    auto& ss = s->writable(s->time());
    auto& ts = t->writable(t->time());
    auto& faces = faceindex->writable(faceindex->time());
    (void)motionOffset;

    // g is the strand and o its first vertex in the output. Both run on across batches, while the
    // host's first index starts anew in each: strands of 4, 3 and 5 vertices start at o = 0, 4 and
    // 7.
    std::size_t g = 0;
    std::size_t o = 0;
    for (XGenSplineAPI::XgItSpline it = splines.iterator(); !it.isDone(); it.next())
    {
        unsigned int const stride = it.primitiveInfoStride();
        unsigned int const* infos = it.primitiveInfos();
        float const* positions = it.positions(0);
        float const* widthValues = it.width(0);
        float const* uvs = it.patchUVs(0);
        unsigned int const* faceIds = it.faceId();
        for (unsigned int k = 0; k < it.primitiveCount(); ++k, ++g)
        {
            std::size_t const first = infos[k * stride];
            std::size_t const count = infos[k * stride + 1];
            numVertices[g] = static_cast<int>(count);
            // The first index of an empty strand may lie one past the batch's arrays, so nothing
            // is read through it.
            if (count > 0)
            {
                // Two floats per vertex, u before v. The strand takes those of its root vertex:
                // first = 4 reads entries 8 and 9.
                ss[g] = uvs[2 * first];
                ts[g] = uvs[2 * first + 1];
                faces[g] = static_cast<float>(faceIds[first]);
            }
            // The index of the strand's first vertex in P, not an identifier of the host.
            roots[g] = static_cast<int>(o);
            ids[g] = static_cast<float>(g);
            // Entries 0, 4 and 8 are the diagonal, which makes each matrix the identity.
            for (int e = 0; e < 9; ++e)
                rotation[9 * g + static_cast<std::size_t>(e)] = e % 4 == 0 ? 1.0f : 0.0f;
            // Length is the sum of the straight segments: three vertices at distances 1 and 2 give
            // 3. One vertex or none gives 0.
            float sum = 0.0f;
            for (std::size_t i = 0; i < count; ++i)
            {
                float const* q = positions + 3 * (first + i);
                p[o + i] = V3f(q[0], q[1], q[2]);
                widths[o + i] = widthValues[first + i];
                // A strand of one vertex has no parameter along it: 0.
                us[o + i] = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
                if (i > 0)
                    sum += (p[o + i] - p[o + i - 1]).length();
            }
            if (count > 0)
                pundef[g] = p[o];
            // The normal is the direction of the first segment. It is zero for a strand with fewer
            // than two vertices, and also when the first two coincide, since Imath normalizes a
            // zero vector to zero.
            n[g] = count > 1 ? (p[o + 1] - p[o]).normalized() : V3f(0.0f);
            nundef[g] = n[g];
            lengths[g] = sum;
            o += count;
        }
    }
    return object;
}
