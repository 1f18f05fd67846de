// Soft-selection weights of components and fractions of a transformation.
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MTransformationMatrix.h>

#include <Imath/ImathEuler.h>
#include <Imath/ImathMatrixAlgo.h>
#include <Imath/ImathQuat.h>

#include "QuorHostScene.h"

// Splits the matrix into scale, shear, rotation and translation, takes the fraction of each part
// on its own and puts them back together in that order, for row vectors. Blending the matrix
// elements directly would shorten the axes of a half-done rotation.
MMatrix MTransformationMatrix::asMatrix(double percent) const
{
    Imath::M44d full;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            full[r][c] = m_matrix(static_cast<unsigned>(r), static_cast<unsigned>(c));
    Imath::V3d scale(1.0), shear(0.0), rotation(0.0), translation(0.0);
    // A matrix that cannot be split, such as one with a zero scale, has no fractions: it is given
    // whole from 1.0 upwards and as identity below.
    if (!Imath::extractSHRT(full, scale, shear, rotation, translation, false))
        return percent >= 1.0 ? m_matrix : MMatrix();
    Imath::Quatd const spin = Imath::Eulerd(rotation).toQuat();
    Imath::Quatd const part = Imath::slerpShortestArc(Imath::Quatd(), spin, percent);
    // Scale grows from 1, not from 0: a scale of 3 at 0.5 gives 1 + (3 - 1) * 0.5 = 2.
    Imath::V3d const s = Imath::V3d(1.0) + (scale - Imath::V3d(1.0)) * percent;
    Imath::M44d m;
    m.setScale(s);
    m = m * Imath::M44d().setShear(shear * percent) * part.toMatrix44();
    MMatrix out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(static_cast<unsigned>(r), static_cast<unsigned>(c)) = m[r][c];
    Imath::V3d const t = translation * percent;
    out(3, 0) = t.x;
    out(3, 1) = t.y;
    out(3, 2) = t.z;
    return out;
}

bool MFnSingleIndexedComponent::hasWeights() const
{
    return QuorHost::Handles::data(m_object) && !QuorHost::Handles::data(m_object)->vectors.empty();
}

// Fails for an existing element too while no weight has been set, since the vectors are still
// empty then.
MWeight MFnSingleIndexedComponent::weight(int index, MStatus* status) const
{
    // Weights live beside the elements, one vector (influence, seam, 0) each.
    bool const ok = QuorHost::Handles::data(m_object) && index >= 0 &&
                    static_cast<std::size_t>(index) < QuorHost::Handles::data(m_object)->vectors.size();
    QuorHost::report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    if (!ok)
        return MWeight();
    MVector const& w = QuorHost::Handles::data(m_object)->vectors[static_cast<std::size_t>(index)];
    return MWeight(static_cast<float>(w.x), static_cast<float>(w.y));
}

// The number of doubles, not of weights, bounds the index. The first call fills in the rest: with
// four elements, setting element 2 stores four vectors, and the other three are (1, 0, 0).
MStatus MFnSingleIndexedComponent::setWeight(int index, MWeight const& weight)
{
    if (!QuorHost::Handles::data(m_object) || index < 0 || static_cast<std::size_t>(index) >= QuorHost::Handles::data(m_object)->doubles.size())
        return MStatus::kInvalidParameter;
    std::vector<MVector>& weights = QuorHost::Handles::data(m_object)->vectors;
    // Elements without a weight of their own have full influence.
    if (weights.size() < QuorHost::Handles::data(m_object)->doubles.size())
        weights.resize(QuorHost::Handles::data(m_object)->doubles.size(), MVector(1.0, 0.0, 0.0));
    weights[static_cast<std::size_t>(index)] = MVector(weight.influence(), weight.seam(), 0.0);
    return MStatus::kSuccess;
}
