#include "nodes/zkQuorScraggle.h"

#include <algorithm>

#include <vector>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "nodes/zkQuorScraggleOffsets.h"
#include "samplers/zkQuorNoiseBatch.h"

using Imath::V3f;

namespace
{

char const* const s_spaceOptions[] = {"Length", "Parameter", nullptr};
char const* const s_distributionOptions[] = {"Random", "Uniform", nullptr};

// A uniformly random direction: points drawn in the cube [-1, 1)^3 until one
// falls inside the unit ball (and is not its centre), then normalised.
V3f randomDirection(Imath::Rand48& random)
{
    auto const component = [&random] {
        double const r = random.nextf();
        return static_cast<float>(r - (1.0 - r));
    };
    for (;;)
    {
        V3f o;
        o.x = component();
        o.y = component();
        o.z = component();
        float const length = o.length();
        if (length <= 1.0f && length != 0.0f)
            return o / length;
    }
}

// The point of the strand's path the noise is read at, as the noise reads
// it (three doubles).
void noisePoint(V3f const& Q, float shift, float frequency, double* point)
{
    point[0] = static_cast<double>((Q.x + shift) * frequency);
    point[1] = static_cast<double>((Q.y + shift) * frequency);
    point[2] = static_cast<double>((Q.z + shift) * frequency);
}

// Noise points a batch of strands gathers before the noise reads them: a few
// kilobytes, and many strands' worth, so that the noise's wide registers
// are full but for the batch's last block.
constexpr std::size_t kBatchPoints = 256;

// What the second pass needs of a vertex's parameter values.
struct VertexValues
{
    float tip, root, scraggle, multiplier;
};

struct BatchStrand
{
    std::size_t strand;     // its index in the object
    std::size_t selected;   // its index among the range's selected strands
    std::size_t first;      // its first entry in the batch's per-vertex arrays
    float r0;               // its first draw
};

// The strands of one batch and, per vertex after a strand's root (the
// strands one after the other, in the order of the noise points): its
// segment as it came and that segment's length, its strand's noise path
// direction, its values (when they are not the same everywhere), its noise
// path point (three doubles), noise value and offset. Reused from batch to
// batch.
struct ScraggleBatch
{
    std::vector<BatchStrand> strands;
    std::vector<V3f> segments, directions, nu, offsets;
    std::vector<float> lengths;
    std::vector<VertexValues> values;
    std::vector<double> points, noise;
    // Per strand, what "Maintain Length" puts back.
    std::vector<ZK::ScraggleOffsets::Chain> chains;

    void clear()
    {
        strands.clear();
        segments.clear();
        directions.clear();
        lengths.clear();
        values.clear();
        points.clear();
    }
    std::size_t noises() const { return segments.size(); }
    // Room for count more vertices; answers the first.
    std::size_t add(std::size_t count, bool ownValues)
    {
        std::size_t const first = segments.size();
        std::size_t const size = first + count;
        segments.resize(size);
        directions.resize(size);
        lengths.resize(size);
        if (ownValues)
            values.resize(size);
        points.resize(3 * size);
        return first;
    }
};

thread_local ScraggleBatch t_batch;

// The node type, declared once.
struct ScraggleParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> scraggle = addFloat("scraggle", "Scraggle", 0.2f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> scraggleMultiplier = addFloat("scraggleMultiplier", "Scraggle Multiplier", 1.0f);
    ZK::DeclaredParameter<float> scraggleRandom = addFloat("scraggleRandom", "Scraggle Random", 0.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> rootScraggle = addFloat("rootScraggle", "Root Scraggle", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> tipScraggle = addFloat("tipScraggle", "Tip Scraggle", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<float> scraggleFrequency = addFloat("scraggleFrequency", "Scraggle Frequency", 3.0f);
    ZK::DeclaredParameter<float> scraggleShift = addFloat("scraggleShift", "Scraggle Shift", 0.0f);
    ZK::DeclaredParameter<bool> maintainLength = addBoolean("maintainLength", "Maintain Length", true);
    ZK::DeclaredParameter<int> space = addInt("space", "Space", zkQuorScraggle::kSpaceLength).options(s_spaceOptions);
    ZK::DeclaredParameter<int> distribution = addInt("distribution", "Distribution", zkQuorScraggle::kRandom).options(s_distributionOptions);
    ZK::DeclaredParameter<float> percent = addFloat("percent", "Percentage", 1.0f).soft(0.0f, 1.0f);
};

} // namespace

std::shared_ptr<ZK::QuorTypeFactory> zkQuorScraggle::factory = ZK::QuorTypeFactory::create<zkQuorScraggle>();

ZK::NodeDeclaration const& zkQuorScraggle::declaration()
{
    static ZK::NodeDeclaration const declaration =
        ZK::Modifiers::declaration<ScraggleParameters>("scraggle", "Scraggle");
    return declaration;
}

zkQuorScraggle::~zkQuorScraggle() = default;

void zkQuorScraggle::modify(ZK::Modifiers::Strands const& gathered, Range const& range)
{
    DataBlock& block = *getDataBlock();
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<ScraggleParameters>();

    // Node-wide values, read at element 0 so that no thread sees another
    // range's element.
    ZK::selectFirstElement(block);
    int const distribution = q(p.distribution);
    int const space = q(p.space);
    float const randomAmount = std::min(1.0f, q(p.scraggleRandom));
    float const percent = q(p.percent);
    bool const maintainLength = q(p.maintainLength);
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);

    std::vector<V3f>& P = *gathered.P;
    ZK::StrandLayout const& layout = gathered.layout;
    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());
    // A strand without vertices that its draw selects has no length.
    if (!maintainLength && gathered.length)
        ZK::Modifiers::forEachStrandWithoutVertices(*this, gathered, range.begin(), range.end(),
                                                    [&](std::size_t s, int e) {
                                                        Imath::Rand48 random = ZK::elementRandom(seedValue, e);
                                                        if (!(static_cast<float>(random.nextf()) > percent))
                                                            (*gathered.length)[s] = 0.0f;
                                                    });

    // The strands go in batches: the points of each strand's noise path
    // depend only on its segments as they came, so the noise reads the paths
    // of a whole batch in one go (the vector noise of three inputs, with its
    // one-point bits), and then every strand of the batch moves.
    ScraggleBatch& batch = t_batch;
    ZK::ParameterValues<float> shifts, frequencies, tips, roots, scraggles, multipliers;
    bool constantValues = false;
    std::size_t next = 0;
    while (next != strands.size())
    {
        batch.clear();
        for (; next != strands.size() && batch.noises() < kBatchPoints; ++next)
        {
            std::size_t const i = static_cast<std::size_t>(strands.elements[next]);
            ZK::StrandSlice const& strand = strands.slices[next];
            int const e = strands.ids[next];
            Imath::Rand48 random = ZK::elementRandom(seedValue, e);
            float const r0 = static_cast<float>(random.nextf());
            if (r0 > percent)
                continue;
            V3f const D = (layout.restNormal(i) + 0.01f * randomDirection(random)).normalized();

            int const r = static_cast<int>(strand.root);
            int const n = static_cast<int>(strand.count);
            std::size_t const moving = n > 1 ? static_cast<std::size_t>(n - 1) : 0;
            // The values at vertices 1 .. n - 1; values that are the same
            // everywhere are read once.
            if (n > 1 && !constantValues)
            {
                ZK::ElementIndices const at = ZK::ElementIndices::vertices(static_cast<int>(i), r + 1, n - 1);
                q(p.scraggleShift, at, shifts);
                q(p.scraggleFrequency, at, frequencies);
                q(p.tipScraggle, at, tips);
                q(p.rootScraggle, at, roots);
                q(p.scraggle, at, scraggles);
                q(p.scraggleMultiplier, at, multipliers);
                constantValues = shifts.constant() && frequencies.constant() && tips.constant() && roots.constant() &&
                                 scraggles.constant() && multipliers.constant();
            }
            std::size_t const first = batch.add(moving, !constantValues);
            batch.strands.push_back({i, next, first, r0});
            if (n <= 1)
                continue;

            V3f const* const points = P.data() + r;
            V3f Q = layout.restRoot(i, strand);
            if (distribution == kRandom)
                Q += V3f(100.0f * static_cast<float>(e % 1000));
            for (std::size_t k = 1; k < static_cast<std::size_t>(n); ++k)
            {
                std::size_t const a = k - 1;
                std::size_t const m = first + a;
                if (!constantValues)
                {
                    VertexValues& values = batch.values[m];
                    values.tip = tips[a];
                    values.root = roots[a];
                    values.scraggle = scraggles[a];
                    values.multiplier = multipliers[a];
                }
                V3f const d = points[k] - points[k - 1];
                float const segment = d.length();
                batch.segments[m] = d;
                batch.lengths[m] = segment;
                batch.directions[m] = D;
                float const u = layout.strandu(strand, k);
                float const step = space == kSpaceLength ? segment : u - layout.strandu(strand, k - 1);
                Q += step * D;
                noisePoint(Q, shifts[a], frequencies[a], &batch.points[3 * m]);
            }
        }
        std::size_t const moving = batch.noises();
        batch.noise.resize(batch.points.size());
        ZK::NoiseBatch::noise(3, 3, batch.points.data(), batch.noise.data(), moving);

        // Each moving vertex's offset depends on its own segment, direction
        // and noise alone: they are worked out for the whole batch at once.
        batch.nu.resize(moving);
        batch.offsets.resize(moving);
        for (std::size_t m = 0; m != moving; ++m)
            batch.nu[m] = V3f(static_cast<float>(batch.noise[3 * m]), static_cast<float>(batch.noise[3 * m + 1]),
                              static_cast<float>(batch.noise[3 * m + 2]));
        ZK::ScraggleOffsets::offsets(batch.segments.data(), batch.directions.data(), batch.nu.data(), moving,
                                     batch.offsets.data());

        // Every vertex pushed by its offset; with "Maintain Length" each is
        // then put back at its segment's length from its predecessor, a chain
        // along each strand that runs for several strands side by side.
        batch.chains.clear();
        VertexValues const constant = constantValues && moving > 0
                                          ? VertexValues{tips[0], roots[0], scraggles[0], multipliers[0]}
                                          : VertexValues{};
        for (BatchStrand const& s : batch.strands)
        {
            ZK::StrandSlice const& strand = strands.slices[s.selected];
            std::size_t const r = strand.root;
            std::size_t const n = strand.count;
            float const random = 1.0f - randomAmount * s.r0;
            // A first segment of zero length has no direction to borrow: no offset.
            V3f g(0.0f);
            for (std::size_t k = 1; k < n; ++k)
            {
                std::size_t const m = s.first + k - 1;
                float const u = layout.strandu(strand, k);
                if (batch.lengths[m] > 0.0f)
                    g = batch.offsets[m];
                VertexValues const& at = constantValues ? constant : batch.values[m];
                float const profile = ZK::Modifiers::rootToTip(at.root, at.tip, u);
                float const amplitude = at.scraggle * profile * random * at.multiplier;
                P[r + k] += amplitude * g;
            }
            if (maintainLength)
                batch.chains.push_back({r, n});
        }
        if (maintainLength)
            ZK::ScraggleOffsets::keepLengths(P.data(), batch.chains.data(), batch.chains.size(),
                                             batch.lengths.data());
        else if (gathered.length)
            for (BatchStrand const& s : batch.strands)
            {
                ZK::StrandSlice const& strand = strands.slices[s.selected];
                (*gathered.length)[s.strand] = ZK::polylineLength(P.data() + strand.root, strand.count);
            }
    }
}
