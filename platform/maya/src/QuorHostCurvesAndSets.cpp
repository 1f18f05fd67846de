// The NURBS curve function set and node UUIDs.
#include <algorithm>
#include <cmath>

#include <maya/MFnNurbsCurve.h>
#include <maya/MUuid.h>

#include "QuorHostScene.h"

using QuorHost::NodePtr;
using QuorHost::report;
using QuorHost::Scene;

namespace
{

// Gives curve shapes and bare curve data one view of their points through curvePointsOf, and
// evaluates a curve as straight segments with parameter i at point i. nodeOf hides nodes that are
// no longer alive, so methods on a deleted curve report kInvalidParameter. The constructors and
// createWithEditPoints fill m_path for nodes. The length methods sample points in world space
// through getPointAtParam, so that path's transform affects what they measure.
QuorHost::Node* nodeOf(MObject const& object)
{
    return QuorHost::Handles::node(object) && QuorHost::Handles::node(object)->alive ? QuorHost::Handles::node(object).get() : nullptr;
}

// The control points of a curve shape or of curve data; none for other objects.
std::vector<MPoint> const* curvePointsOf(MObject const& object)
{
    if (QuorHost::Handles::data(object) && QuorHost::Handles::data(object)->type == MFn::kNurbsCurveData)
        return &QuorHost::Handles::data(object)->curvePoints;
    QuorHost::Node* node = nodeOf(object);
    return node && node->type->isA("nurbsCurve") ? &node->curvePoints : nullptr;
}

} // namespace

MUuid MFnDependencyNode::uuid(MStatus* status) const
{
    QuorHost::Node* node = nodeOf(m_object);
    report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return node ? MUuid(MString(node->uuid.c_str())) : MUuid();
}

// ---------------------------------------------------------------------------
// MFnNurbsCurve

MFnNurbsCurve::MFnNurbsCurve(MObject const& object, MStatus* status)
{
    // Curve data has no node: the function set works on its points alone.
    bool const data = QuorHost::Handles::data(object) && QuorHost::Handles::data(object)->type == MFn::kNurbsCurveData;
    if (data)
        m_object = object;
    MStatus result = data ? MStatus(MStatus::kSuccess) : setObject(object);
    // Catches objects that setObject accepts but that carry no curve points, such as a node of
    // another type.
    if (result && !curvePointsOf(object))
        result = MStatus::kInvalidParameter;
    if (result && QuorHost::Handles::node(object))
        MDagPath::getAPathTo(object, m_path);
    report(status, result);
}

MFnNurbsCurve::MFnNurbsCurve(MDagPath const& path, MStatus* status)
{
    MStatus result = setObject(path.node());
    if (result && !curvePointsOf(path.node()))
        result = MStatus::kInvalidParameter;
    if (result)
        m_path = path;
    report(status, result);
}

MObject MFnNurbsCurve::createWithEditPoints(MPointArray const& points, unsigned int degree, Form, bool, bool, bool,
                                            MObject parentOrOwner, MStatus* status)
{
    // Degree 3 is drawn through its edit points like degree 1.
    if ((degree != 1 && degree != 3) || points.length() < 2)
    {
        report(status, MStatus::kInvalidParameter);
        return MObject();
    }
    Scene& scene = Scene::get();
    MStatus result;
    NodePtr parent = QuorHost::Handles::node(parentOrOwner);
    if (!parent)
    {
        // Without a parent node the shape gets a new transform, since the shape is created beneath
        // a parent and takes its name from it.
        parent = scene.createNode("transform", "curve1", nullptr, result);
        if (!parent)
        {
            report(status, result);
            return MObject();
        }
    }
    NodePtr const shape = scene.createNode("nurbsCurve", parent->name + "Shape", parent, result);
    if (!shape)
    {
        report(status, result);
        return MObject();
    }
    shape->curvePoints.assign(QuorHost::Handles::items(points).begin(), QuorHost::Handles::items(points).end());
    setObject(QuorHost::nodeObject(shape));
    MDagPath::getAPathTo(m_object, m_path);
    report(status, MStatus::kSuccess);
    // The caller gets the shape if it supplied the parent, else the new transform. m_object is the
    // shape in both cases.
    return QuorHost::nodeObject(QuorHost::Handles::node(parentOrOwner) ? shape : parent);
}

int MFnNurbsCurve::numCVs(MStatus* status) const
{
    std::vector<MPoint> const* points = curvePointsOf(m_object);
    report(status, points ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return points ? static_cast<int>(points->size()) : 0;
}

MStatus MFnNurbsCurve::getKnotDomain(double& start, double& end) const
{
    std::vector<MPoint> const* points = curvePointsOf(m_object);
    if (!points || points->size() < 2)
        return MStatus::kInvalidParameter;
    start = 0.0;
    // One unit per segment: five points give the domain 0 to 4.
    end = static_cast<double>(points->size() - 1);
    return MStatus::kSuccess;
}

MStatus MFnNurbsCurve::getPointAtParam(double param, MPoint& point, MSpace::Space space) const
{
    std::vector<MPoint> const* points = curvePointsOf(m_object);
    if (!points || points->size() < 2)
        return MStatus::kInvalidParameter;
    double const last = static_cast<double>(points->size() - 1);
    if (param < 0.0 || param > last)
        return MStatus::kInvalidParameter;
    // The cap keeps the end parameter on the last segment. With four points, 3.0 gives span 2 and
    // f 1, which is the last point; without the cap, span + 1 would read past the end. Parameter
    // 1.25 gives span 1 and f 0.25.
    std::size_t const span = std::min(static_cast<std::size_t>(param), points->size() - 2);
    double const f = param - static_cast<double>(span);
    MPoint const& a = (*points)[span];
    MPoint const& b = (*points)[span + 1];
    point = MPoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
    // Points are stored untransformed. Only kWorld applies the matrix, and only when there is a
    // path, which curve data lacks.
    if (space == MSpace::kWorld && m_path.length() > 0)
        point = point * m_path.inclusiveMatrix();
    return MStatus::kSuccess;
}

// Sums the world-space distances between neighbouring points; the tolerance argument is ignored
// because straight segments need no approximation. A single point gives 0.
double MFnNurbsCurve::length(double, MStatus* status) const
{
    std::vector<MPoint> const* points = curvePointsOf(m_object);
    report(status, points ? MStatus::kSuccess : MStatus::kInvalidParameter);
    if (!points)
        return 0.0;
    double total = 0.0;
    MPoint previous;
    for (std::size_t i = 0; i < points->size(); ++i)
    {
        MPoint p;
        getPointAtParam(static_cast<double>(i), p, MSpace::kWorld);
        if (i > 0)
            total += std::sqrt((p.x - previous.x) * (p.x - previous.x) + (p.y - previous.y) * (p.y - previous.y) +
                               (p.z - previous.z) * (p.z - previous.z));
        previous = p;
    }
    return total;
}

double MFnNurbsCurve::findParamFromLength(double length, MStatus* status) const
{
    std::vector<MPoint> const* points = curvePointsOf(m_object);
    if (!points || points->size() < 2)
    {
        report(status, MStatus::kInvalidParameter);
        return 0.0;
    }
    report(status, MStatus::kSuccess);
    double walked = 0.0;
    MPoint previous;
    getPointAtParam(0.0, previous, MSpace::kWorld);
    for (std::size_t i = 1; i < points->size(); ++i)
    {
        MPoint p;
        getPointAtParam(static_cast<double>(i), p, MSpace::kWorld);
        double const span = (p - previous).length();
        // Skips zero-length spans, which would divide by zero. With world points at x = 0, 3, 3, 7
        // and length 5, the first span walks 3, the second is skipped, and the third gives 2 + 2/4
        // = 2.5. The max turns a negative length into the start of the first span that has any
        // length.
        if (span > 0.0 && walked + span >= length)
            return static_cast<double>(i - 1) + std::max(0.0, length - walked) / span;
        walked += span;
        previous = p;
    }
    // Reached when length exceeds the whole curve, or when all points coincide: the end parameter
    // is returned.
    return static_cast<double>(points->size() - 1);
}

MObject QuorHost::curveData(std::vector<MPoint> points)
{
    // This type is what curvePointsOf and the constructor test for to accept an object without a
    // node.
    auto data = std::make_shared<QuorHost::Data>(MFn::kNurbsCurveData);
    data->curvePoints = std::move(points);
    return QuorHost::dataObject(data);
}
