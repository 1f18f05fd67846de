// The groom's vertices through the host's surface-shape interface: the
// control-point plugs, component names "cv[strands][vertices]", transforms
// by the host's move tools (with their undo through the groom's snapshots)
// and the point iterator.
#include <QGuiApplication>

#include <maya/MDagPath.h>
#include <maya/MDataHandle.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <maya/MTransformationMatrix.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaComponentElements.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaStrandIterator.h"

namespace
{

// Copies element by element without transposing, since Maya and Imath both keep the translation in
// the fourth row: a move of 5 along x sits in matrix(3, 0) and in m[3][0]. The values narrow from
// double to float.
Imath::M44f toM44f(MMatrix const& matrix)
{
    Imath::M44f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = static_cast<float>(matrix(static_cast<unsigned>(r), static_cast<unsigned>(c)));
    return m;
}

// Turns the host's enum into the groom's own constants, which the vertex transforms take as a
// plain int. A mode without a case of its own becomes kNoPointCaching.
int cachingModeOf(MPxSurfaceShape::MVertexCachingMode mode)
{
    switch (mode)
    {
    case MPxSurfaceShape::kSavePoints: return zkQuorMayaGroom::kSavePoints;
    case MPxSurfaceShape::kRestorePoints: return zkQuorMayaGroom::kRestorePoints;
    case MPxSurfaceShape::kUpdatePoints: return zkQuorMayaGroom::kUpdatePoints;
    default: return zkQuorMayaGroom::kNoPointCaching;
    }
}

// The coordinate a control-point child plug stands for; -1 for other plugs.
int axisOf(MObject const& attribute)
{
    if (attribute == MPxSurfaceShape::mControlValueX)
        return 0;
    if (attribute == MPxSurfaceShape::mControlValueY)
        return 1;
    if (attribute == MPxSurfaceShape::mControlValueZ)
        return 2;
    return -1;
}

// Length mode of a component move: Shift held while the host's move tool
// drags. Without an interface (batch mode) no key is held.
bool shiftHeld()
{
    if (!QGuiApplication::instance())
        return false;
    return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
}

} // namespace

// Answers reads of the control-point plugs from the output strands, and asking for those can
// trigger an evaluation. Other plugs, a groom without output and a vertex that getControlPoint
// rejects go on to the base class.
bool zkQuorMayaGroom::getInternalValue(MPlug const& plug, MDataHandle& handle)
{
    MObject const attribute = plug.attribute();
    int const axis = axisOf(attribute);
    if ((attribute == mControlPoints || axis >= 0) && getOutputStrandSystem())
    {
        // The array plug as a whole names no single vertex, so it counts as handled and the handle
        // stays as it came.
        if (attribute == mControlPoints && !plug.isElement())
            return true;
        // A child plug has no vertex index of its own; its parent element holds it. The Y child of
        // element 7 gives g = 7 and axis = 1, so the handle gets p[1] alone, while element 7
        // itself gets all three coordinates.
        unsigned int const g = axis >= 0 ? plug.parent().logicalIndex() : plug.logicalIndex();
        Imath::V3f p;
        if (getControlPoint(g, p))
        {
            if (axis >= 0)
                handle.set(static_cast<double>(p[axis]));
            else
                handle.set3Double(p.x, p.y, p.z);
            return true;
        }
    }
    return MPxNode::getInternalValue(plug, handle);
}

// Counterpart of getInternalValue with the same plug test. Returning true tells Maya that the
// value is kept by the node, so it isn't stored in the data block as well.
bool zkQuorMayaGroom::setInternalValue(MPlug const& plug, MDataHandle const& handle)
{
    MObject const attribute = plug.attribute();
    int const axis = axisOf(attribute);
    if ((attribute == mControlPoints || axis >= 0) && getOutputStrandSystem())
    {
        if (attribute == mControlPoints && !plug.isElement())
            return true;
        if (axis >= 0)
        {
            // One coordinate is written without touching the other two: 2.5 on the Y child of
            // element 7 arrives as vertex 7, axis 1, value 2.5.
            if (setControlPointCoordinate(plug.parent().logicalIndex(), axis,
                                          static_cast<float>(const_cast<MDataHandle&>(handle).asDouble())))
                return true;
        }
        else
        {
            // asDouble3 hands out a writable reference, hence the cast; the code only reads
            // through it.
            double3& xyz = const_cast<MDataHandle&>(handle).asDouble3();
            Imath::V3f const p(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
            if (setControlPoint(plug.logicalIndex(), p))
                return true;
        }
    }
    return MPxNode::setInternalValue(plug, handle);
}

void zkQuorMayaGroom::transformUsing(MMatrix const& matrix, MObjectArray const& componentList)
{
    // With a null cache the overload below skips its append and goes straight to the transform.
    transformUsing(matrix, componentList, kNormal, nullptr);
}

void zkQuorMayaGroom::transformUsing(MMatrix const& matrix, MObjectArray const& componentList,
                                     MVertexCachingMode cachingMode, MPointArray* pointCache)
{
    int const mode = cachingModeOf(cachingMode);
    // The appended point is a fixed origin, not a vertex position, so the cache can't be used to
    // put vertices back. The append needs the save mode, a cache and an output system together.
    if (mode == kSavePoints && pointCache && getOutputStrandSystem())
        pointCache->append(MPoint(0.0, 0.0, 0.0, 1.0));
    transformVertices(toM44f(matrix), componentElements(componentList), mode, shiftHeld());
}

// Flattens the components into pairs of vertex and weight, then passes weightedTransformVertices a
// function that builds the matrix for a given weight. The plane argument is ignored.
void zkQuorMayaGroom::weightedTransformUsing(MTransformationMatrix const& xform, MMatrix const* space,
                                             MObjectArray const& componentList, MVertexCachingMode cachingMode,
                                             MPointArray* pointCache, MPlane const*)
{
    int const mode = cachingModeOf(cachingMode);
    if (mode == kSavePoints && pointCache && getOutputStrandSystem())
        pointCache->append(MPoint(0.0, 0.0, 0.0, 1.0));
    std::vector<WeightedVertex> vertices;
    for (unsigned int c = 0; c < componentList.length(); ++c)
    {
        MStatus status;
        MFnSingleIndexedComponent const fn(componentList[c], &status);
        // A component of another kind is skipped, so the remaining ones still move.
        if (!status)
            continue;
        bool const weighted = fn.hasWeights();
        MIntArray elements;
        fn.getElements(elements);
        // Negative elements are dropped before the cast, because -1 would turn into a huge
        // unsigned index. Weights run parallel to the elements by position i, and a component
        // without weights moves its vertices with full influence.
        for (unsigned int i = 0; i < elements.length(); ++i)
            if (elements[i] >= 0)
                vertices.push_back({static_cast<unsigned int>(elements[i]),
                                    weighted ? fn.weight(static_cast<int>(i)).influence() : 1.0f});
    }
    // Inverted once here rather than on each call of the function below. Without a space the
    // matrix is an identity that isn't used.
    MMatrix const inverseSpace = space ? space->inverse() : MMatrix();
    weightedTransformVertices(
        vertices,
        [&](float weight) {
            if (weight == 1.0f)
                return toM44f(xform.asMatrix());
            // The transformation is interpolated by the weight: at 0.25 a translation of 8 units
            // becomes 2.
            MMatrix const part = xform.asMatrix(weight);
            return toM44f(space ? *space * part * inverseSpace : part);
        },
        mode);
}

// Gives one control-point plug per element. The logical index of the plug is the flat vertex
// index, the same one getInternalValue reads back. The list stays unchanged for other component
// kinds or without output strands.
void zkQuorMayaGroom::componentToPlugs(MObject& component, MSelectionList& list) const
{
    if (!component.hasFn(MFn::kSingleIndexedComponent))
        return;
    // The output strands are fetched by a non-const operation.
    if (!const_cast<zkQuorMayaGroom*>(this)->getOutputStrandSystem())
        return;
    MFnSingleIndexedComponent const fn(component);
    MPlug const points(thisMObject(), mControlPoints);
    MIntArray elements;
    fn.getElements(elements);
    for (unsigned int i = 0; i < elements.length(); ++i)
        list.add(points.elementByLogicalIndex(static_cast<unsigned int>(elements[i])));
}

MPxSurfaceShape::MatchResult zkQuorMayaGroom::matchComponent(MSelectionList const& item,
                                                              MAttributeSpecArray const& spec,
                                                              MSelectionList& list)
{
    // Only a lone "cv" with at least two dimensions is resolved here; a name such as cv[3] is left
    // to the base class.
    if (spec.length() != 1 || spec[0].name() != "cv" || spec[0].dimensions() < 2)
        return MPxSurfaceShape::matchComponent(item, spec, list);
    int bounds[2][2] = {{0, 0}, {0, 0}};
    for (int d = 0; d < 2; ++d)
    {
        MAttributeIndex const index = spec[0][d];
        if (index.hasLowerBound())
            index.getLower(bounds[d][0]);
        if (index.hasUpperBound())
            index.getUpper(bounds[d][1]);
        // This check has to come before the casts to unsigned long below, which would turn a
        // negative bound into a very large one.
        if (bounds[d][0] < 0 || bounds[d][1] < 0)
            return kMatchInvalidAttributeRange;
    }
    std::vector<unsigned int> vertices;
    // The first dimension is the strand range and the second the vertex range within a strand:
    // cv[2:4][0:1] asks for strands 2 to 4 and vertices 0 to 1.
    if (!matchVertices(static_cast<unsigned long>(bounds[0][0]), static_cast<unsigned long>(bounds[0][1]),
                       static_cast<unsigned long>(bounds[1][0]), static_cast<unsigned long>(bounds[1][1]), vertices))
        return kMatchInvalidAttributeRange;
    MFnSingleIndexedComponent fn;
    MObject const component = fn.create(MFn::kCurveCVComponent);
    // The component stores flat vertex indices, not pairs of strand and vertex, which is what
    // componentToPlugs and the transforms expect.
    for (unsigned int g : vertices)
        fn.addElement(static_cast<int>(g));
    MDagPath path;
    item.getDagPath(0, path);
    list.add(path, component, false);
    return kMatchOk;
}

bool zkQuorMayaGroom::match(MSelectionMask const& mask, MObjectArray const& componentList) const
{
    // An empty list stands for the shape as a whole, so the surface mask decides.
    if (componentList.length() == 0)
        return mask.intersects(MSelectionMask::kSelectSurfaces);
    for (unsigned int i = 0; i < componentList.length(); ++i)
        if (componentList[i].apiType() == MFn::kCurveCVComponent && mask.intersects(MSelectionMask::kSelectCVs))
            return true;
    return false;
}

MSelectionMask zkQuorMayaGroom::getComponentSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectCVs);
}

MPxGeometryIterator* zkQuorMayaGroom::geometryIteratorSetup(MObjectArray& componentList, MObject& components, bool)
{
    // Without a single component the iterator is built from the list. It gets a local copy, so the
    // caller's list isn't the one handed to the constructor.
    if (components.isNull())
    {
        MObjectArray copy = componentList;
        return new zkQuorMayaStrandIterator(this, copy);
    }
    return new zkQuorMayaStrandIterator(this, components);
}

bool zkQuorMayaGroom::acceptsGeometryIterator(bool)
{
    return true;
}

bool zkQuorMayaGroom::acceptsGeometryIterator(MObject&, bool, bool)
{
    return true;
}

// ---------------------------------------------------------------------------
// zkQuorMayaStrandIterator

zkQuorMayaStrandIterator::zkQuorMayaStrandIterator(void* userGeometry, MObjectArray& components)
    : MPxGeometryIterator(userGeometry, components), m_groom(static_cast<zkQuorMayaGroom*>(userGeometry))
{
    reset();
}

zkQuorMayaStrandIterator::zkQuorMayaStrandIterator(void* userGeometry, MObject& components)
    : MPxGeometryIterator(userGeometry, components), m_groom(static_cast<zkQuorMayaGroom*>(userGeometry))
{
    // The cast above relies on geometryIteratorSetup passing the groom itself as the user
    // geometry.
    reset();
}

// The point count is read again on each reset, so a change in the number of vertices reaches the
// iterator only after the next one.
void zkQuorMayaStrandIterator::reset()
{
    MPxGeometryIterator::reset();
    setCurrentPoint(0);
    setMaxPoints(iteratorCount());
}

bool zkQuorMayaStrandIterator::hasPoints() const
{
    return true;
}

// Goes through getOutputStrandSystem, so it can wait for the output lock and evaluate the groom.
// No groom or no output counts as zero points.
int zkQuorMayaStrandIterator::iteratorCount() const
{
    std::shared_ptr<zkQuorStrandSystem> const output = m_groom ? m_groom->getOutputStrandSystem() : nullptr;
    return output ? static_cast<int>(output->totalPointCount()) : 0;
}

MPoint zkQuorMayaStrandIterator::point() const
{
    Imath::V3f p;
    // The index is tested for a negative value before the cast; any failure yields the origin
    // instead of an error.
    if (!m_groom || index() < 0 || !m_groom->getControlPoint(static_cast<unsigned int>(index()), p))
        return MPoint(0.0, 0.0, 0.0, 1.0);
    return MPoint(p.x, p.y, p.z, 1.0);
}

void zkQuorMayaStrandIterator::setPoint(MPoint const& point) const
{
    if (m_groom && index() >= 0)
        m_groom->setControlPoint(static_cast<unsigned int>(index()),
                                 Imath::V3f(static_cast<float>(point.x), static_cast<float>(point.y),
                                            static_cast<float>(point.z)));
}
