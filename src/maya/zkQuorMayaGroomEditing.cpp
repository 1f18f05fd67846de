// Editing the groom's strands outside brush strokes: strand selection, the
// vertices as host components (control points, transforms, component names)
// and the one-shot utilities (bake, save shape, mirror, resample).
#include <algorithm>
#include <cmath>

#include <maya/MFnDependencyNode.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"

using Imath::V3f;

namespace
{

// Global vertex numbering of a strand system, built once per operation.
class VertexIndex
{
public:
    // Stores the global index of each strand's first vertex, followed by the total. Strands with
    // 3, 0 and 2 vertices give 0, 3, 3, 5. The table is a snapshot: it must be rebuilt once a
    // vertex count or the number of strands changes.
    explicit VertexIndex(zkQuorStrandSystem const& system)
    {
        m_starts.reserve(system.strands.size() + 1);
        std::size_t sum = 0;
        for (zkQuorStrand const& strand : system.strands)
        {
            m_starts.push_back(sum);
            sum += strand.positions.size();
        }
        m_starts.push_back(sum);
    }

    // (strand, vertex) of global index g; false when g names no vertex.
    bool split(std::size_t g, std::size_t& strand, std::size_t& vertex) const
    {
        // The last entry is the total vertex count. It is present even for a system without
        // strands, so back() is valid and every g is then rejected.
        if (g >= m_starts.back())
            return false;
        // Finds the first start beyond g and steps back one. With starts 0, 3, 3, 5 and g = 3 this
        // lands on strand 2, vertex 0: the empty strand 1 shares the same start and is passed
        // over.
        auto const next = std::upper_bound(m_starts.begin(), m_starts.end(), g);
        strand = static_cast<std::size_t>(next - m_starts.begin()) - 1;
        vertex = g - m_starts[strand];
        return true;
    }

    // No range check here. The caller must already know that the strand and vertex exist, as
    // matchVertices does.
    std::size_t global(std::size_t strand, std::size_t vertex) const { return m_starts[strand] + vertex; }

private:
    // Non-decreasing, with one entry more than there are strands.
    std::vector<std::size_t> m_starts;
};

V3f transformed(Imath::M44f const& matrix, V3f const& p)
{
    V3f out;
    matrix.multVecMatrix(p, out);  // row vector times matrix, homogeneous divide
    return out;
}

// Writes a placed position back through the inverse placement; a new root
// carries the strand's root copy along.
void place(zkQuorStrand& strand, std::size_t vertex, V3f const& point)
{
    strand.setDeformedPosition(vertex, point);
    // The curve was prepared for the old vertex positions, so it is marked as no longer prepared.
    strand.curvePrepared = false;
}

// Lengthens or shortens a strand by the displacement of its tip under matrix.
float lengthAfterTipMove(zkQuorStrand& strand, Imath::M44f const& matrix)
{
    // The strand must have at least one vertex, otherwise the tip index wraps around. The callers
    // ensure this.
    float const L = strand.length;
    std::size_t const tip = strand.positions.size() - 1;
    V3f const before = strand.getDeformedPosition(tip);
    V3f const moved = transformed(matrix, before) - before;
    float const d = moved.length();
    float const along = moved.dot(strand.vinterpolate(L));
    // The whole displacement counts, not just its part along the strand; the dot product only
    // picks the sign. With length 10 and a tip moved by (0, 3, 4), the result is 15 if the move
    // goes along the strand's end direction, 5 if against it, and 10 if exactly across.
    return along > 0.0f ? L + d : (along < 0.0f ? L - d : L);
}

} // namespace

// ---------------------------------------------------------------------------
// Strand selection

void zkQuorMayaGroom::setSelected(std::set<unsigned long>& strands)
{
    // Adds to the existing selection and does not replace it. The flags live on strandSystem, not
    // on the evaluated output, and indices past the last strand are ignored.
    if (strandSystem)
        for (unsigned long i : strands)
            if (i < strandSystem->strands.size())
                strandSystem->strands[i].selected = true;
    signalDirtyToViewport();
}

void zkQuorMayaGroom::setDeselected(std::set<unsigned long>& strands)
{
    if (strandSystem)
        for (unsigned long i : strands)
            if (i < strandSystem->strands.size())
                strandSystem->strands[i].selected = false;
    signalDirtyToViewport();
}

void zkQuorMayaGroom::clearSelected()
{
    if (strandSystem)
        for (zkQuorStrand& strand : strandSystem->strands)
            strand.selected = false;
    signalDirtyToViewport();
}

void zkQuorMayaGroom::invertSelected()
{
    if (strandSystem)
        for (zkQuorStrand& strand : strandSystem->strands)
            strand.selected = !strand.selected;
    signalDirtyToViewport();
}

bool zkQuorMayaGroom::anySelected()
{
    if (!strandSystem)
        return false;
    return std::any_of(strandSystem->strands.begin(), strandSystem->strands.end(),
                       [](zkQuorStrand const& strand) { return strand.selected; });
}

void zkQuorMayaGroom::getSelected(std::set<unsigned long>& strands)
{
    // Cleared before the check for a strand system, so the caller never keeps old indices.
    strands.clear();
    if (!strandSystem)
        return;
    for (std::size_t i = 0; i < strandSystem->strands.size(); ++i)
        if (strandSystem->strands[i].selected)
            strands.insert(i);
}

// ---------------------------------------------------------------------------
// Components

std::shared_ptr<zkQuorStrandSystem> zkQuorMayaGroom::beginTransform(int cachingMode)
{
    if (!getOutputStrandSystem())
        return nullptr;
    // Restoring takes the place of the transform: the saved state is brought back, and the null
    // result makes the caller return without applying its matrix.
    if (cachingMode == kRestorePoints)
    {
        undoEvent();
        return nullptr;
    }
    // The undo state must be saved before the caller moves anything. In other caching modes the
    // edit goes ahead without a new undo entry.
    if (cachingMode == kSavePoints)
        saveUndo();
    return getOutputStrandSystem();
}

// Reads the deformed position of a global vertex index. Each call builds a new VertexIndex over
// all strands, so loops over many vertices should build one index and reuse it, as
// transformVertices does.
bool zkQuorMayaGroom::getControlPoint(unsigned int g, V3f& point)
{
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    std::size_t s = 0;
    std::size_t v = 0;
    if (!output || !VertexIndex(*output).split(g, s, v))
        return false;
    point = output->strands[s].getDeformedPosition(v);
    return true;
}

// Moves just this vertex. Neither the strand's length nor the other vertices are adjusted here,
// and no update is triggered.
bool zkQuorMayaGroom::setControlPoint(unsigned int g, V3f const& point)
{
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    std::size_t s = 0;
    std::size_t v = 0;
    if (!output || !VertexIndex(*output).split(g, s, v))
        return false;
    place(output->strands[s], v, point);
    return true;
}

bool zkQuorMayaGroom::setControlPointCoordinate(unsigned int g, int axis, float value)
{
    V3f point;
    // The axis is checked first because it indexes the point directly. The other two coordinates
    // are read and written back unchanged.
    if (axis < 0 || axis > 2 || !getControlPoint(g, point))
        return false;
    point[axis] = value;
    return setControlPoint(g, point);
}

// An empty vertex list means the whole groom, roots included. With a list, roots stay where they
// are. In length mode the matrix is not applied to vertices at all; it only determines how much
// each strand grows or shrinks.
void zkQuorMayaGroom::transformVertices(Imath::M44f const& matrix, std::vector<unsigned int> const& vertices,
                                        int cachingMode, bool lengthMode)
{
    std::shared_ptr<zkQuorStrandSystem> const output = beginTransform(cachingMode);
    if (!output)
        return;
    bool const endPoints = getMayaEnumAttribute("ceDisplayStyle") == 1;
    if (!vertices.empty())
    {
        VertexIndex const index(*output);
        std::set<std::size_t> touched;
        for (unsigned int g : vertices)
        {
            std::size_t s = 0;
            std::size_t v = 0;
            // Vertex 0 is the root, so a listed root is ignored and the strand stays attached
            // where it was.
            if (!index.split(g, s, v) || v == 0)
                continue;
            zkQuorStrand& strand = output->strands[s];
            if (lengthMode)
            {
                // The length changes once per strand, however many of its vertices are listed.
                // Without the set, picking three vertices of one strand would apply the change
                // three times.
                if (touched.insert(s).second)
                    strand.conformLength(lengthAfterTipMove(strand, matrix));
                continue;
            }
            V3f const moved = transformed(matrix, strand.getDeformedPosition(v));
            // The tip is given to reach() as a target for the whole strand, while an inner vertex
            // is simply placed.
            if (v + 1 == strand.positions.size())
                strand.reach(moved);
            else
                place(strand, v, moved);
            touched.insert(s);
        }
        // Relaxing waits until all listed vertices have moved, so each touched strand is relaxed
        // once from its final shape. It is skipped in length mode and when ceDisplayStyle is 1.
        if (!lengthMode && !endPoints)
            for (std::size_t s : touched)
                output->strands[s].relax(3, true, 1, false);
    }
    else
    {
        for (zkQuorStrand& strand : output->strands)
        {
            if (strand.positions.empty())
                continue;
            if (lengthMode)
            {
                strand.setLength(lengthAfterTipMove(strand, matrix), 0.1f);
                continue;
            }
            // The root first: the other vertices are placed relative to it.
            std::vector<V3f> placed(strand.positions.size());
            // All targets are computed before anything is written. Placing the root also changes
            // the strand's root copy, so positions read after that could already be shifted and
            // would then be transformed from the wrong place.
            for (std::size_t v = 0; v < placed.size(); ++v)
                placed[v] = transformed(matrix, strand.getDeformedPosition(v));
            for (std::size_t v = 0; v < placed.size(); ++v)
                place(strand, v, placed[v]);
            strand.recomputeLength();
        }
    }
    // Tells Maya that both the bounds and the shape have changed, once all strands are final.
    childChanged(kBoundingBoxChanged);
    childChanged(kObjectChanged);
    force_update();
}

// Soft-selection form of the transform: matrixAt supplies the matrix for a given weight. Unlike
// transformVertices with a list, it also moves roots. A vertex listed twice is moved twice.
void zkQuorMayaGroom::weightedTransformVertices(std::vector<WeightedVertex> const& vertices,
                                                std::function<Imath::M44f(float)> const& matrixAt, int cachingMode)
{
    std::shared_ptr<zkQuorStrandSystem> const output = beginTransform(cachingMode);
    if (!output)
        return;
    bool const maintainLength = getMayaBoolAttribute("ceMaintainLength");
    bool const endPoints = getMayaEnumAttribute("ceDisplayStyle") == 1;
    VertexIndex const index(*output);
    std::set<std::size_t> touched;
    // The full-weight matrix is computed once and reused for every vertex whose weight is exactly
    // 1.
    Imath::M44f const full = matrixAt(1.0f);
    for (WeightedVertex const& vertex : vertices)
    {
        std::size_t s = 0;
        std::size_t v = 0;
        // Zero, negative and vanishingly small weights are skipped, so those vertices do not mark
        // their strand as touched.
        if (vertex.weight < 1.1920929e-7f || !index.split(vertex.index, s, v))
            continue;
        Imath::M44f const matrix = vertex.weight == 1.0f ? full : matrixAt(vertex.weight);
        zkQuorStrand& strand = output->strands[s];
        place(strand, v, transformed(matrix, strand.getDeformedPosition(v)));
        touched.insert(s);
    }
    for (std::size_t s : touched)
    {
        zkQuorStrand& strand = output->strands[s];
        // Runs after all the strand's vertices are placed. The end-point style takes precedence
        // over ceMaintainLength, and reach() gets the tip's own new position as its target. A
        // touched strand has at least one vertex, so the tip index is valid.
        if (endPoints)
            strand.reach(strand.getDeformedPosition(strand.positions.size() - 1));
        else if (maintainLength)
            strand.maintainLength(1);
        else
            strand.recomputeLength();
    }
    childChanged(kBoundingBoxChanged);
    childChanged(kObjectChanged);
    force_update();
}

// Turns an inclusive block of strands and vertices into global indices. With two strands of 3
// vertices each, strands 0 to 1 and vertices 1 to 2 give 1, 2, 4, 5.
bool zkQuorMayaGroom::matchVertices(unsigned long strandLow, unsigned long strandHigh, unsigned long vertexLow,
                                    unsigned long vertexHigh, std::vector<unsigned int>& vertices)
{
    vertices.clear();
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    if (!output || strandLow > strandHigh || strandHigh >= output->strands.size() || vertexLow > vertexHigh)
        return false;
    // Every strand in the range must contain vertexHigh. This is checked before anything is
    // appended, so a failed match leaves the list empty.
    for (unsigned long s = strandLow; s <= strandHigh; ++s)
        if (vertexHigh >= output->strands[s].positions.size())
            return false;
    VertexIndex const index(*output);
    for (unsigned long s = strandLow; s <= strandHigh; ++s)
        for (unsigned long v = vertexLow; v <= vertexHigh; ++v)
            vertices.push_back(static_cast<unsigned int>(index.global(s, v)));
    return true;
}

// ---------------------------------------------------------------------------
// Utilities

void zkQuorMayaGroom::bakeRootPositions()
{
    inputDirty = true;
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    if (!output)
        return;
    output->bakeRootPositions(true);
    // Marked dirty again because the bake has changed the strands. The final call is made for the
    // evaluation it causes; its result is not used.
    inputDirty = true;
    force_update();
    getOutputStrandSystem();
}

void zkQuorMayaGroom::saveCurrentStrandShape()
{
    inputDirty = true;
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    // Strands are paired by index below, so the two systems must hold the same number.
    if (!output || !strandSystem || output->strands.size() != strandSystem->strands.size())
        return;
    // When the output is the edited system itself there is nothing to copy, and only the lengths
    // are refreshed.
    if (output != strandSystem)
    {
        for (std::size_t s = 0; s < output->strands.size(); ++s)
        {
            zkQuorStrand const& from = output->strands[s];
            zkQuorStrand& to = strandSystem->strands[s];
            if (from.positions.size() != to.positions.size() || from.positions.empty())
                continue;
            // Keeps position plus static offset the same in both systems: position 5 with offset
            // 2, copied to a strand with offset 3, is stored as 4.
            for (std::size_t v = 0; v < to.positions.size(); ++v)
                to.positions[v] = from.positions[v] + from.staticOffset - to.staticOffset;
            // The root copy has to follow vertex 0, which was just overwritten.
            to.root = to.positions[0];
            to.curvePrepared = false;
        }
    }
    for (zkQuorStrand& strand : strandSystem->strands)
        strand.recomputeLength();
    force_update();
}

void zkQuorMayaGroom::mirror(int axis)
{
    std::shared_ptr<zkQuorStrandSystem> output = getOutputStrandSystem();
    if (!output || axis < 0 || axis > 2)
        return;
    saveUndo();
    // The selection is read from strandSystem, and its indices are applied to the output. With
    // nothing selected, every strand is mirrored.
    std::set<unsigned long> selected;
    getSelected(selected);
    if (!selected.empty())
        output->mirrorStrands(selected, axis);
    else
    {
        // The count is fixed before the loop, so strands added while mirroring are not mirrored in
        // turn.
        unsigned long const count = output->strands.size();
        for (unsigned long i = 0; i < count; ++i)
            output->mirrorStrand(i, axis);
    }
    force_update();
}

void zkQuorMayaGroom::resample()
{
    std::shared_ptr<zkQuorStrandSystem> const output = getOutputStrandSystem();
    if (!output)
        return;
    saveUndo();
    bool const byCount = getMayaEnumAttribute("strandCreationType") == 1;
    // Clamped while still signed: a setting of -5 becomes 1, where a direct conversion to unsigned
    // would give a huge count.
    unsigned long const count = static_cast<unsigned long>(std::max(1, getMayaIntAttribute("strandSegmentCount")));
    float const segmentLength = getMayaFloatAttribute("strandSegmentLength");
    unsigned long const minimum = static_cast<unsigned long>(std::max(1, getMayaIntAttribute("resampleMinCount")));
    unsigned long const maximum = static_cast<unsigned long>(std::max(1, getMayaIntAttribute("resampleMaxCount")));
    std::set<unsigned long> selected;
    getSelected(selected);
    for (std::size_t i = 0; i < output->strands.size(); ++i)
    {
        // An empty selection means all strands; otherwise only the selected ones are resampled.
        if (!selected.empty() && selected.count(i) == 0)
            continue;
        if (byCount)
            output->strands[i].resampleByCount(count, minimum, maximum);
        else
            output->strands[i].resampleByLength(segmentLength, minimum, maximum);
    }
    force_update();
}
