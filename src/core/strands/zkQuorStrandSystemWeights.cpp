// Root k-d trees, guide and groom weight queries, and parting.
#include "strands/zkQuorStrandSystem.h"

#include "strands/zkQuorGroomSampleData.h"

#include "foundation/zkParallel.h"

#include <algorithm>
#include <array>
#include <cfloat>

using Vec3f = zkQuorStrandSystem::Vec3f;

namespace
{
// The element of a per-strand array, or 0 past its end.
float valueAt(std::vector<float> const* values, int index)
{
    // A missing array reads as 0 too, so a caller can pass the null that floatValues gives for an
    // absent attribute.
    return values && index >= 0 && static_cast<std::size_t>(index) < values->size() ? (*values)[index] : 0.0f;
}

// A per-strand float attribute's current values, looked up without taking a
// reference on the attribute (queries run on many threads at once).
std::vector<float> const* floatValues(ZK::AttributeContainer const& container, char const* attributeName)
{
    auto const& attributes = container.attributes();
    auto it = attributes.find(attributeName);
    if (it == attributes.end())
        return nullptr;
    auto const* attribute = dynamic_cast<ZK::Attribute<float> const*>(it->second.get());
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// Divides every weight by sum when it is positive; answers 1 then, the sum
// otherwise.
float normalizeWeights(std::vector<float>& weights, float sum)
{
    // Written as a negated comparison so that a NaN sum also leaves here, with the weights
    // untouched.
    if (!(sum > 0.0f))
        return sum;
    for (float& w : weights)
        w /= sum;
    return 1.0f;
}
} // namespace

// Fills the caller's point array and builds a tree over it. The tree refers to that array, so the
// array must outlive the tree and keep its contents. Without strands the tree is returned with no
// points generated.
std::shared_ptr<zkQuorStrandSystem::KDTree> zkQuorStrandSystem::buildRootTree(std::vector<Vec3f>& points,
                                                                              bool deformed)
{
    auto tree = std::make_shared<KDTree>();
    if (strands.empty())
        return tree;
    // The tree and its points are kept until the surface changes: every
    // root is placed, also while the evaluation around is being cancelled.
    points.resize(strands.size());
    ZK::parallelForWhole(Range(0, strands.size(), 1), [&](Range const& range) {
        for (unsigned long i = range.begin(); i != range.end(); ++i)
        {
            zkQuorStrand const& strand = strands[i];
            // The deformed variant starts from the first curve vertex, or from the root if the
            // strand has no vertices. The rest variant uses root plus staticOffset, which puts
            // bound strands on the surface unless that offset was zeroed.
            if (deformed)
                points[i] =
                    (strand.positions.empty() ? strand.root : strand.positions[0]) + strand.placementTranslation;
            else
                points[i] = strand.root + strand.staticOffset;
        }
    });
    tree->generate(points);
    return tree;
}

// Built on first use and then kept. There is no lock here, so the first call must not run on
// several threads at once; prepareForThreading makes it beforehand.
std::shared_ptr<zkQuorStrandSystem::KDTree> zkQuorStrandSystem::getKdTree()
{
    if (!rootKdTree)
        rootKdTree = buildRootTree(rootPoints, false);
    return rootKdTree;
}

std::shared_ptr<zkQuorStrandSystem::KDTree> zkQuorStrandSystem::getKdTree_r()
{
    if (!deformedRootKdTree)
        deformedRootKdTree = buildRootTree(deformedRootPoints, true);
    return deformedRootKdTree;
}

// Call this on one thread before parallel queries. Afterwards both tree getters find their
// pointers set and merely return them, as long as the surface and the strands stay unchanged.
void zkQuorStrandSystem::prepareForThreading()
{
    getKdTree();
    getKdTree_r();
    for (zkQuorStrand& strand : strands)
        strand.prepareCurve();
}

// The count nearest strand roots (rest pose) to p, nearest first. The tree may
// hold fewer points than there are strands (strands appended since it was
// built): the record then holds what was found.
std::size_t zkQuorStrandSystem::nearest(Vec3f const& p, std::size_t count, ZK::QuorGroomSampleData& data)
{
    data.resize(count);
    if (count == 0)
        return 0;
    if (!rootKdTree)
        getKdTree();
    // Up to 16 indices fit on the stack, which spares small queries such as the guide lookup,
    // capped at 9, a heap allocation for them.
    constexpr std::size_t kStackCount = 16;
    std::array<std::size_t, kStackCount> stackIndices;
    std::vector<std::size_t> heapIndices;
    std::size_t* indices = stackIndices.data();
    if (count > kStackCount)
    {
        heapIndices.resize(count);
        indices = heapIndices.data();
    }
    std::size_t const answers = rootKdTree->nearestQuery(p, count, indices, data.distances.data());
    // A tree is released whenever strands go; should the strand vector have
    // shrunk behind its back, answers past its end are dropped.
    std::size_t found = 0;
    for (std::size_t i = 0; i < answers; ++i)
    {
        if (indices[i] >= strands.size())
            continue;
        // Compacts in place: found cannot exceed i, so no distance is overwritten before it is
        // read. With 50 strands and answers 4, 99, 7, the record keeps 4 and 7 with their own
        // distances.
        data.guideIndices[found] = static_cast<int>(indices[i]);
        data.distances[found] = data.distances[i];
        ++found;
    }
    data.resize(found);
    return found;
}

// Looks the three attributes up once so that many queries can share the result. The tables borrow
// pointers into attribute storage, so they must not be used after those attributes are changed or
// removed. An absent attribute gives null.
zkQuorStrandSystem::GuideWeightTables zkQuorStrandSystem::guideWeightTables() const
{
    GuideWeightTables tables;
    tables.inner = floatValues(strandAttributes, "innerRadius");
    tables.outer = floatValues(strandAttributes, "outerRadius");
    tables.weight = floatValues(strandAttributes, "weight");
    return tables;
}

// Looks the tables up on each call. A loop over many points does better to fetch guideWeightTables
// once and pass it to the other overload.
float zkQuorStrandSystem::getGuideWeightValues(Vec3f const& p, Vec3f const& n, ZK::QuorGroomSampleData& data)
{
    return getGuideWeightValues(p, n, data, guideWeightTables());
}

float zkQuorStrandSystem::getGuideWeightValues(Vec3f const& p, Vec3f const& n, ZK::QuorGroomSampleData& data,
                                               GuideWeightTables const& tables)
{
    // At most 9 guides are considered, whatever the setting says, and the next line also limits
    // the count to the number of strands.
    std::uint64_t const limit = std::min<std::uint64_t>(maxNumberOfGuideInfluences, 9);
    std::size_t const count = nearest(p, static_cast<std::size_t>(std::min<std::uint64_t>(limit, strands.size())), data);
    if (count == 0)
        return 0.0f;

    std::vector<float> const* innerValues = tables.inner;
    std::vector<float> const* outerValues = tables.outer;
    std::vector<float> const* weightValues = tables.weight;

    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
    {
        int const g = data.guideIndices[i];
        float const d = data.distances[i];
        float w = 0.0f;
        // A guide whose surface normal points away from n, or at a right angle to it, gets no
        // weight. This keeps guides on the far side of a thin shape from taking part.
        if (strands[static_cast<std::size_t>(g)].surfaceNormal.dot(n) > 0.0f)
        {
            float const ri = valueAt(innerValues, g);
            float const ro = valueAt(outerValues, g);
            float const ri2 = ri * ri;
            float const ro2 = ro * ro;
            // Distances are squared, hence the squared radii. Weight is full up to the inner
            // radius and then falls linearly in squared distance to 0 at the outer one. With radii
            // 1 and 2, weight 0.8 and d = 2.5, w is 0.8 * (1 - 1.5 / 3) = 0.4. The division is
            // reached only when ri2 < d < ro2, so the divisor is positive.
            if (ro2 > d)
                w = d <= ri2 ? valueAt(weightValues, g)
                             : valueAt(weightValues, g) * (1.0f - (d - ri2) / (ro2 - ri2));
        }
        data.weights[i] = w;
        sum += w;
    }
    // Sums up to 1 are left alone so that the caller can see partial coverage: 0.4 and 0.3 stay
    // and give 0.7. Weights 0.9 and 0.6 sum to 1.5 and become 0.6 and 0.4, with 1 returned.
    if (sum > 1.0f)
        return normalizeWeights(data.weights, sum);
    return sum;
}

// Weights strands by the cosine between normals over squared distance. Unlike the guide query it
// uses no attributes, and any positive sum is scaled to 1, also one below 1.
float zkQuorStrandSystem::getWeightValues(Vec3f const& p, Vec3f const& n, ZK::QuorGroomSampleData& data,
                                          unsigned long maxCount)
{
    std::size_t const count = nearest(p, std::min<std::size_t>(maxCount, strands.size()), data);
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
    {
        float const d = data.distances[i];
        Vec3f const& normal = strands[static_cast<std::size_t>(data.guideIndices[i])].surfaceNormal;
        // The epsilon keeps the weight finite when p lies exactly on a root.
        float const inverse = 1.0f / (d + FLT_EPSILON);
        float w = (n.x * inverse) * normal.x + (n.y * inverse) * normal.y + (n.z * inverse) * normal.z;
        w = std::max(0.0f, w);
        // A radius of 0 or less switches the cutoff off. The comparison uses the squared radius,
        // which must be kept in step with radiusOfInfluence.
        if (radiusOfInfluence > 0.0f && d > radiusOfInfluenceSquared)
            w = 0.0f;
        data.weights[i] = w;
        sum += w;
    }
    if (!(sum > 0.0f))
        return 0.0f;
    // With unit normals that all agree, squared distances 1 and 3 give about 1 and 0.333, which
    // become 0.75 and 0.25.
    for (float& w : data.weights)
        w = w > 0.0f ? w / sum : 0.0f;
    return 1.0f;
}

// Runs the plain weights first, then automatic parting, then the painted parts, with each stage
// working on the weights left by the one before. Both parting stages draw from rand, so enabling
// one or changing their order shifts the random sequence. The part stays -1 when there are no part
// attributes.
float zkQuorStrandSystem::getGroomWeightValues(Vec3f const& p, Vec3f const& n, Imath::Rand48& rand,
                                               ZK::QuorGroomSampleData& data)
{
    data.part = -1;
    data.totalWeight = getWeightValues(p, n, data, DefaultStrandWeightCount);
    if (automaticParting && automaticPartingAngleThreshold > 0.0f && data.count > 0)
        data.totalWeight = applyAutomaticPartingToWeightValues(rand, data.guideIndices, data.weights);
    if (!partAttributes.empty())
        data.totalWeight = applyPartingToWeightValues(rand, data.guideIndices, data.weights, data.part);
    return data.totalWeight;
}

float zkQuorStrandSystem::applyAutomaticPartingToWeightValues(Imath::Rand48& rand, std::vector<int>& guideIndices,
                                                              std::vector<float>& weights)
{
    // The lower bound keeps the sample point away from the root, where the strand would have
    // hardly any direction to measure.
    float const u = std::max(0.05f, automaticPartingReferencePosition);
    float const a = automaticPartingAngleThreshold;
    double const xi = rand.nextf();
    // The threshold is compared with a cosine, so a larger value removes more guides. Randomness
    // lowers it: a = 0.8, partRandomness = 0.5 and xi = 0.5 give 0.6, so a guide with cosine 0.5
    // is dropped and one with 0.7 stays.
    float const threshold = static_cast<float>(double(a) - xi * double(a * partRandomness));

    std::size_t const count = std::min(guideIndices.size(), weights.size());
    if (count == 0)
        return 0.0f;
    auto direction = [&](int g) -> Vec3f {
        if (g < 0 || static_cast<std::size_t>(g) >= strands.size())
            return Vec3f(0.0f);
        zkQuorStrand& strand = strands[static_cast<std::size_t>(g)];
        if (strand.positions.empty())
            return Vec3f(0.0f);
        return (strand.interpolateAtParam(u) - (strand.positions[0] + strand.staticOffset)).normalized();
    };
    // The record is ordered nearest first, so the nearest guide is the reference. Its own weight
    // is not tested.
    Vec3f const d0 = direction(guideIndices[0]);
    float sum = weights[0];
    for (std::size_t i = 1; i < count; ++i)
    {
        // A guide without vertices has a zero direction and so a cosine of 0, which drops it
        // whenever the threshold is positive. Opposed directions are clamped to 0 as well.
        float const c = std::max(0.0f, direction(guideIndices[i]).dot(d0));
        if (threshold > c)
            weights[i] = 0.0f;
        sum += weights[i];
    }
    return normalizeWeights(weights, sum);
}

// Gives the point to the part whose mask scores highest over the weighted guides, then masks the
// weights with that part so guides outside it no longer contribute.
float zkQuorStrandSystem::applyPartingToWeightValues(Imath::Rand48& rand, std::vector<int>& guideIndices,
                                                     std::vector<float>& weights, short& part)
{
    std::size_t const count = std::min(guideIndices.size(), weights.size());
    std::vector<float> const* randomness =
        partRandomnessAttribute ? &partRandomnessAttribute->readable(partRandomnessAttribute->time()) : nullptr;

    int chosen = 0;
    float best = 0.0f;
    for (std::size_t i = 0; i < partAttributes.size(); ++i)
    {
        std::vector<float> const* mask =
            partAttributes[i] ? &partAttributes[i]->readable(partAttributes[i]->time()) : nullptr;
        float S = 0.0f;
        float R = 0.0f;
        for (std::size_t j = 0; j < count; ++j)
        {
            S += valueAt(mask, guideIndices[j]) * weights[j];
            R += valueAt(randomness, guideIndices[j]) * weights[j];
        }
        // One number is drawn per part even when R is 0, so the number of draws does not depend on
        // the painted values.
        double const xi = rand.nextf();
        float const score = static_cast<float>((1.0 - xi * double(R * partRandomness)) * double(S));
        // The first part is taken whatever its score, and a tie keeps the lower index. With
        // weights 0.75 and 0.25, masks (1, 0) and (0, 1) and no randomness, the scores are 0.75
        // and 0.25, so part 0 wins.
        if (i == 0 || score > best)
        {
            best = score;
            chosen = static_cast<int>(i);
        }
    }
    part = static_cast<short>(chosen);

    std::vector<float> const* mask = partAttributes.empty() || !partAttributes[static_cast<std::size_t>(chosen)]
                                         ? nullptr
                                         : &partAttributes[static_cast<std::size_t>(chosen)]->readable(
                                               partAttributes[static_cast<std::size_t>(chosen)]->time());
    float sum = 0.0f;
    for (std::size_t j = 0; j < count; ++j)
    {
        // Masks may be fractional, so this scales as well as removes. In the example above the
        // weights become 0.75 and 0, and normalizing makes them 1 and 0. A null mask zeroes the
        // weights, and the sum of 0 is returned.
        weights[j] *= valueAt(mask, guideIndices[j]);
        sum += weights[j];
    }
    return normalizeWeights(weights, sum);
}
