/*
 * Pulls the strands of each target groom towards its correctives in two phases. First every usable
 * corrective adds its weighted differences to per-strand offsets, weight totals and attribute
 * deltas while the target stays untouched, so each one is measured against the same uncorrected
 * groom. Then each strand's sums are scaled down where its weights exceed 1 and applied, and the
 * working strand system is written back to its geometry object. Roots never move, and segments get
 * their old lengths back.
 */
#include "grooming/zkQuorCorrectiveGrooms.h"

#include <cmath>

#include <Imath/ImathFun.h>

#include "foundation/zkLog.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

using Vec3f = Imath::V3f;

// Serves as a squared length in accumulate, where differences shorter than about 0.00035 units are
// dropped, and as a relative tolerance in the weight test.
float const kEpsilon = 1.1920929e-7f;

// The per-strand float attribute values of a system at its attribute's time;
// null when the system has no float attribute of that name.
std::vector<float>* floatValues(zkQuorStrandSystem& system, std::string const& name)
{
    std::shared_ptr<ZK::Attribute<float>> const attribute = system.strandAttributes.getAttributeAs<float>(name);
    if (!attribute || attribute->numElements() == 0)
        return nullptr;
    // Points into the attribute's own values, so the system has to keep the attribute while the
    // caller uses the result.
    return &attribute->writable(attribute->time());
}

// The blending records of a target: every float per-strand attribute but "corrective_weight".
std::vector<zkQuorGroomAttributeCorrectiveContainer> makeRecords(zkQuorStrandSystem& target, std::size_t strands)
{
    std::vector<zkQuorGroomAttributeCorrectiveContainer> records;
    std::vector<std::string> names;
    target.getAttributeNames(names);
    for (std::string const& name : names)
    {
        // These values steer the blend and are not blended themselves.
        if (name == "corrective_weight")
            continue;
        std::shared_ptr<ZK::Attribute<float>> const attribute = target.strandAttributes.getAttributeAs<float>(name);
        // One value per strand is required, as the later loops index the values by strand without
        // a check.
        if (!attribute || attribute->numElements() != strands)
            continue;
        auto delta = std::make_shared<ZK::Attribute<float>>(ZK::AttributeTypes::Uniform, ZK::AttributeTypes::Static);
        // The deltas live at time 0, whatever the target attribute's time is; every later access
        // has to use 0 as well.
        delta->writable(0.0f).assign(strands, 0.0f);
        records.push_back({attribute, delta, name});
    }
    return records;
}

// Adds one corrective's pull to the target's offsets, totals and attribute deltas.
void accumulate(zkQuorStrandSystem& target, zkQuorStrandSystem& corrective, float weight,
                std::vector<std::vector<Vec3f>>& offsets, std::vector<float>& totals,
                std::vector<zkQuorGroomAttributeCorrectiveContainer>& records)
{
    std::size_t const n = target.strands.size();
    std::vector<float> factors(n, 1.0f);
    // Without this attribute, or with a count that doesn't fit, every strand keeps the factor 1.
    if (std::vector<float> const* perStrand = floatValues(corrective, "corrective_weight"))
        if (perStrand->size() == n)
            factors = *perStrand;
    std::vector<std::vector<float>*> correctiveValues(records.size(), nullptr);
    for (std::size_t r = 0; r < records.size(); ++r)
    {
        correctiveValues[r] = floatValues(corrective, records[r].name);
        // A null entry makes this corrective add nothing to that attribute, though its weight
        // still counts in the strand's total.
        if (correctiveValues[r] && correctiveValues[r]->size() != n)
            correctiveValues[r] = nullptr;
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        zkQuorStrand& T = target.strands[k];
        zkQuorStrand& C = corrective.strands[k];
        float const wk = weight * factors[k];
        // Counted even where the strands already agree, so that such a corrective still holds the
        // average back towards the target.
        totals[k] += wk;
        if (T.positions.size() >= 2)
        {
            T.prepareCurve();
            for (std::size_t v = 1; v < T.positions.size(); ++v)
            {
                // Sampling the corrective at the target's arc length lets the two strands differ
                // in vertex count; the static offsets bring both points into the same space before
                // they are subtracted.
                Vec3f const p = C.interpolate(T.arcLengths[v]) + C.staticOffset;
                Vec3f const d = p - (T.positions[v] + T.staticOffset);
                if (d.length2() > kEpsilon)
                    offsets[k][v] += d * wk;
            }
        }
        for (std::size_t r = 0; r < records.size(); ++r)
        {
            if (!correctiveValues[r])
                continue;
            std::vector<float> const& targetValues = records[r].target->readable(records[r].target->time());
            float const diff = (*correctiveValues[r])[k] - targetValues[k];
            if (diff != 0.0f)
                records[r].delta->writable(0.0f)[k] += diff * wk;
        }
    }
}

// Moves every non-root vertex by its offset, then restores each segment's
// rest length by moving the rest of the strand rigidly with its vertex.
void applyToStrand(zkQuorStrand& T, std::vector<Vec3f>& offsets)
{
    T.prepareCurve();
    // A copy, taken before any vertex moves, since the lengths to restore are those of the
    // uncorrected strand.
    std::vector<float> const rest = T.segmentLengths;
    std::size_t const count = T.positions.size();
    for (std::size_t v = 1; v < count; ++v)
    {
        T.positions[v] += offsets[v];
        T.curvePrepared = false;
        Vec3f const a = T.positions[v] + T.staticOffset;
        Vec3f const b = T.positions[v - 1] + T.staticOffset;
        Vec3f direction = a - b;
        float const length = direction.length();
        // A vertex that lands exactly on its predecessor has no direction to extend along and
        // stays there.
        direction = length > 0.0f ? direction / length : Vec3f(0.0f);
        float const restLength = v < rest.size() ? rest[v] : length;
        Vec3f const delta = b + direction * restLength - a;
        // Later vertices take the shift before their own offset is added. With vertices at (0,0),
        // (0,1), (0,2) and an offset (1,0) on the first after the root, that one goes to (1,1),
        // then back to (0.71,0.71); the shift (-0.29,-0.29) takes the last to (-0.29,1.71).
        for (std::size_t w = v; w < count; ++w)
            T.positions[w] += delta;
    }
    T.curvePrepared = false;
    offsets.clear();
}

} // namespace

void zkQuorApplyCorrectiveGrooms(ZK::GeoContainer& container, zkQuorCorrectiveGroomMap& correctives,
                                 zkQuorCorrectiveWeightMap& weights)
{
    if (correctives.empty())
        return;
    for (std::shared_ptr<ZK::GeoObject> const& object : container.objects())
    {
        if (!object || object->getGeometryType() != ZK::GeometryType::Strands || object->numAttributes() == 0)
            continue;
        auto const system = std::make_shared<zkQuorStrandSystem>(object);
        std::string const name = system->name;
        // Adds an empty list to the caller's map for a name without weights; its sum is 0 and the
        // groom is skipped below.
        std::vector<float>& weightList = weights[name];
        float sum = 0.0f;
        for (float w : weightList)
            sum += w;
        auto const found = correctives.find(name);
        if (system->strands.empty() || found == correctives.end() || Imath::equalWithRelError(sum, 0.0f, kEpsilon))
            continue;

        std::size_t const n = system->strands.size();
        std::vector<float> totals(n, 0.0f);
        std::vector<std::vector<Vec3f>> offsets(n);
        for (std::size_t k = 0; k < n; ++k)
            offsets[k].assign(system->strands[k].positions.size(), Vec3f(0.0f));
        std::vector<zkQuorGroomAttributeCorrectiveContainer> records = makeRecords(*system, n);

        std::vector<std::shared_ptr<zkQuorStrandSystem>> const& list = found->second;
        for (std::size_t j = 0; j < list.size(); ++j)
        {
            std::shared_ptr<zkQuorStrandSystem> const& corrective = list[j];
            if (!corrective)
            {
                ZK_LOG_ERROR("Can't find corrective groom data for " + name);
                continue;
            }
            if (corrective->strands.size() != n)
            {
                ZK_LOG_ERROR("Mis-matched point count for " + corrective->name + " corrective groom being applied to " +
                             name);
                continue;
            }
            // The caller keeps both lists equally long; a missing weight counts as none.
            float const w = j < weightList.size() ? weightList[j] : 0.0f;
            // Written so that a NaN weight is skipped along with zero and negative ones.
            if (!(w > 0.0f))
                continue;
            accumulate(*system, *corrective, w, offsets, totals, records);
        }

        for (std::size_t k = 0; k < n; ++k)
        {
            // Above 1 the sums become a weighted mean: two correctives at 0.8 total 1.6, and each
            // then counts half. Totals up to 1 stay as they are, so 0.3 and 0.4 give only a
            // partial pull.
            if (totals[k] > 1.0f)
            {
                for (std::size_t v = 1; v < offsets[k].size(); ++v)
                    offsets[k][v] /= totals[k];
                for (zkQuorGroomAttributeCorrectiveContainer& record : records)
                    record.delta->writable(0.0f)[k] /= totals[k];
            }
            // Follows the division, since it also empties the strand's offsets.
            applyToStrand(system->strands[k], offsets[k]);
            for (zkQuorGroomAttributeCorrectiveContainer& record : records)
                record.target->writable(record.target->time())[k] += record.delta->readable(0.0f)[k];
        }
        // The corrections so far are in the working system; this call carries them into the
        // container's object.
        system->object(object);
    }
}
