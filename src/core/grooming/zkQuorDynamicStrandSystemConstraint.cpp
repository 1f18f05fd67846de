// The follow-the-leader constraint pass of the strand dynamics: segment
// lengths, bending toward the rest shape and the pull toward the rest pose.
#include "grooming/zkQuorDynamicStrandSystem.h"

#include "grooming/zkQuorDynamicStrand.h"

#include <Imath/ImathQuat.h>

#include <algorithm>
#include <cfloat>

using Vec3f = zkQuorDynamicStrandSystem::Vec3f;

void zkQuorDynamicStrandSystem::step_FTL(Range const& range, zkQuorSimulationInfo const& info)
{
    constexpr float eps = FLT_EPSILON;
    float const iterations = static_cast<float>(std::max<std::uint64_t>(info.iterations, 1));
    float const restPull = info.timeStep / iterations * info.restInfluence;

    for (std::size_t a = range.begin(); a != range.end(); ++a)
    {
        std::size_t const index = static_cast<std::size_t>(activeStrands[a]);
        zkQuorDynamicStrand& strand = *dynamicStrands[index];
        std::vector<Vec3f>& predicted = strand.predicted;
        std::size_t const n = predicted.size();
        if (n < 2)
            continue;

        float const strandStiffness = strandValue(m_attributes.stiffness, index, 1.0f);
        float const s0 = info.stiffness * (strandStiffness <= 1.0f ? strandStiffness : 1.0f);
        float const strandRest = strandValue(m_attributes.restInfluence, index, 1.0f);
        float const rho = restPull * (strandRest <= 1.0f ? strandRest : 1.0f);

        Imath::M33f const& M = strand.placementRotation;
        Imath::M33f const& inverse = strand.inversePlacement;
        Vec3f const restRoot = strand.restPositions[0];
        Vec3f const& T = strand.placementTranslation;
        float const last = static_cast<float>(n - 1);

        for (std::size_t i = 1; i < n; ++i)
        {
            float const t = static_cast<float>(i) / last;
            Vec3f const old = predicted[i];
            Vec3f const& parent = predicted[i - 1];

            // Length: along the segment to the rest length from the parent.
            // A vertex that flew far (a long step) is placed from its parent,
            // the same point measured where the rounding stays small.
            Vec3f const d = parent - old;
            float const L = d.length();
            float const rest = strand.restLengths[i];
            if (L <= 4.0f * rest)
                predicted[i] = old + d * ((L - rest) / (L + eps));
            else
                predicted[i] = parent - d * ((rest + eps) / (L + eps));

            // Bend: turn the segment toward its rest orientation relative to
            // its parent direction, in the strand's raw frame.
            float const s = ((1.0f - t) * info.rootStiffness + t * info.tipStiffness) * s0;
            if (s > 0.0f)
            {
                Vec3f const v = (predicted[i] - parent) * inverse;
                Vec3f const up = i == 1 ? strand.surfaceNormal : (parent - predicted[i - 2]) * inverse;
                Imath::Quatf const r = zkQuorDynamicStrand::rotationBetween(up, v);
                // A segment in its rest orientation needs no turn.
                if (r != strand.restRotations[i])
                {
                    Imath::Quatf const q = Imath::slerp(r, strand.restRotations[i].normalized(), s);
                    Imath::Quatf const c = q * r.inverse();
                    predicted[i] = parent + c.rotateVector(v) * M;
                }
            }

            strand.corrections[i - 1] -= predicted[i] - old;

            // Rest pull, at full weight at the root end and half at the tip.
            // A weight above 1 carries the vertex past its rest position; one
            // above MaximumRestPull would leave it further from it than it
            // was, a distance that grows along the strand without bound.
            float const w = (1.0f - 0.5f * t) * rho;
            if (w > 0.0f)
            {
                Vec3f const target = restRoot + (strand.restPositions[i] - restRoot) * M + T;
                predicted[i] += (target - predicted[i]) * std::min(w, MaximumRestPull);
            }
        }
    }
}
