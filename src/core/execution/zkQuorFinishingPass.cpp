/*
 * Brings a data block into the form a renderer takes and names the objects that hold values that
 * are not finite. For each fibres or particles object, PostProcessBlock first collects pointers to
 * the arrays it needs, then moves the elements and fills the texture coordinates in parallel. Its
 * tasks report to a shared watch, from which apply learns what has already been checked, so the
 * final scan can skip those arrays. End knots come after the motion, and the strand counts are
 * raised last. The optional feather expansion is one process-wide function guarded by a mutex.
 */
#include "execution/zkQuorFinishingPass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include "execution/zkQuorEndKnots.h"
#include "foundation/zkLog.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

using namespace ZK;

namespace
{

// Strands or points per task; a range at or below this size is not split further.
constexpr unsigned long kElementGrain = 2048;

// A local static is constructed on first use, so the lock is ready even when it is needed during
// the start-up of another static object.
std::mutex& expansionLock()
{
    static std::mutex lock;
    return lock;
}

// To be read or replaced with expansionLock held, as both users here do.
zkQuorFinishingPass::FeatherExpansion& installedExpansion()
{
    static zkQuorFinishingPass::FeatherExpansion expansion;
    return expansion;
}

// The values of a T attribute at its own time, for writing; null when the
// attribute is missing, of another type, or does not hold `count` values.
template <typename T>
std::vector<T>* arrayOf(GeoObject const& object, char const* name, std::size_t count)
{
    auto const attribute = object.getAttributeAs<T>(name);
    if (!attribute)
        return nullptr;
    // The pointer leads into the attribute's own array, so it is for use before anything replaces
    // or resizes that array.
    std::vector<T>& values = attribute->writable(attribute->time());
    return values.size() == count ? &values : nullptr;
}

// Bit 31 set when one of the floats is an infinity or not a number: their
// exponent bits are all ones, and adding one to the exponent carries into
// the sign bit only then. Integer operations only, so that the loop runs in
// vector registers.
std::uint32_t nonFiniteBit(float const* values, std::size_t count)
{
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof(bits));
        // For 1.0 the exponent bits 0x3f800000 become 0x40000000. The largest finite exponent,
        // 0x7f000000, becomes 0x7f800000 and still leaves bit 31 clear, while infinity's
        // 0x7f800000 becomes 0x80000000.
        found |= (bits & 0x7f800000u) + 0x00800000u;
    }
    return found & 0x80000000u;
}

bool floatsAreFinite(float const* values, std::size_t count)
{
    constexpr std::size_t kChunk = std::size_t(1) << 16; // floats per task
    // Up to 65536 floats, about 21845 positions, are checked on the calling thread. Larger arrays
    // are split, and the partial results are joined with OR, so their order does not matter.
    if (count <= kChunk)
        return nonFiniteBit(values, count) == 0;
    std::uint32_t const found = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, count, kChunk), std::uint32_t(0),
        [values](tbb::blocked_range<std::size_t> const& range, std::uint32_t bit) {
            return bit | nonFiniteBit(values + range.begin(), range.size());
        },
        [](std::uint32_t a, std::uint32_t b) { return a | b; });
    return found == 0;
}

// Whether the values of a T attribute (T made of floats) at its current time
// are all finite.
template <typename T>
bool finiteAs(AttributeBase const& base)
{
    // Keeps the float count below exact: a V3f is three floats, so 1000 vectors are checked as
    // 3000 floats.
    static_assert(sizeof(T) % sizeof(float) == 0, "made of floats");
    auto const& attribute = static_cast<Attribute<T> const&>(base);
    std::vector<T> const& values = attribute.readable(attribute.time());
    if (values.empty())
        return true;
    return floatsAreFinite(reinterpret_cast<float const*>(values.data()), values.size() * (sizeof(T) / sizeof(float)));
}

bool attributeIsFinite(AttributeBase const& attribute)
{
    switch (attribute.type())
    {
    case AttributeTypes::Float: return finiteAs<float>(attribute);
    case AttributeTypes::Vector: return finiteAs<Imath::V3f>(attribute);
    case AttributeTypes::Color: return finiteAs<Imath::C3f>(attribute);
    case AttributeTypes::Matrix: return finiteAs<Imath::M44f>(attribute);
    // Types not made of floats, such as int, cannot hold an infinity or NaN.
    default: return true;
    }
}

// The first attribute of the object, "P" first unless `positions` says it is
// known (0 not known, 1 finite, 2 not), that holds a value that is not
// finite; empty when there is none. The attributes named in `finite` are
// known to be finite and are not read.
std::string firstNonFinite(GeoObject const& object, char positions, std::vector<char const*> const& finite)
{
    std::string const kP = GeoObject::kPositions;
    if (positions == 2)
        return kP;
    // With positions at 1 the array is not read here, and the loop below passes over "P" too, so a
    // known result costs nothing.
    if (positions == 0)
    {
        auto const P = object.getAttributeAs<Imath::V3f>(kP);
        if (P && !attributeIsFinite(*P))
            return kP;
    }
    auto const known = [&finite](std::string const& name) {
        return std::any_of(finite.begin(), finite.end(), [&name](char const* entry) { return name == entry; });
    };
    for (auto const& [name, attribute] : object.attributes())
        if (attribute && name != kP && !known(name) && !attributeIsFinite(*attribute))
            return name;
    return std::string();
}

// Whether the floats hold exactly these bits.
bool sameBits(float const* values, float const* expected, std::size_t count)
{
    // Compares bytes, not numbers: -0.0 does not match 0.0, so such a value is written again as
    // plain zero.
    return std::memcmp(values, expected, count * sizeof(float)) == 0;
}
Imath::M33f rotationAt(std::vector<float> const& rotation, std::size_t i)
{
    // Nine floats per element, row by row: element 2 starts at float 18.
    float const* m = rotation.data() + 9 * i;
    return Imath::M33f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

} // namespace

// Installs a new function and hands back the previous one, so a caller can restore it later. An
// empty function turns the expansion off.
zkQuorFinishingPass::FeatherExpansion zkQuorFinishingPass::setFeatherExpansion(FeatherExpansion expansion)
{
    std::lock_guard<std::mutex> lock(expansionLock());
    std::swap(installedExpansion(), expansion);
    return expansion;
}

// ---------------------------------------------------------------------------
// One object

zkQuorFinishingPass::PostProcessBlock::PostProcessBlock(std::shared_ptr<GeoObject> object,
                                                        std::shared_ptr<zkQuorApplicationContext> context)
    : m_object(std::move(object)), m_context(std::move(context))
{
    if (!m_object || !m_context)
        return;
    if (m_object->getGeometryType() == GeometryType::Fibres)
        prepareFibres();
    else if (m_object->getGeometryType() == GeometryType::Particles)
        prepareParticles();
}

// The motion arrays of `elements` strands or points. An object that carries
// pending motion which does not match its elements is reported and keeps
// its positions.
bool zkQuorFinishingPass::PostProcessBlock::prepareMotion(std::size_t elements)
{
    // Both arrays are needed; an object with just one of them counts as having no pending motion.
    // m_P has to be set before this call, since it is tested below.
    if (!m_object->hasAttribute("motion_offset") || !m_object->hasAttribute("motion_rotation"))
        return false;
    m_offset = arrayOf<Imath::V3f>(*m_object, "motion_offset", elements);
    m_rotation = arrayOf<float>(*m_object, "motion_rotation", 9 * elements);
    m_Pundef = arrayOf<Imath::V3f>(*m_object, "Pundef", elements);
    if (!m_offset || !m_rotation || !m_Pundef || !m_P)
    {
        ZK_LOG_ERROR("Object \"" + m_object->getName() +
                     "\" has pending motion that does not match its elements; its positions are left as they are");
        // The operators decide by these pointers whether to move anything, so they must not stay
        // half set.
        m_offset = nullptr;
        m_rotation = nullptr;
        m_Pundef = nullptr;
        return false;
    }
    // Normals are optional: when "N" is missing or not one per element, the positions move and no
    // normal is turned.
    m_N = arrayOf<Imath::V3f>(*m_object, "N", elements);
    return true;
}

void zkQuorFinishingPass::PostProcessBlock::prepareFibres()
{
    auto const counts = m_object->getAttributeAs<int>(GeoObject::kNumVertices);
    if (!counts)
    {
        ZK_LOG_ERROR("Fibres object \"" + m_object->getName() + "\" has no int \"numVertices\"; it is left as it is");
        return;
    }
    // Set once the counts are known to exist. Without it operator() does not enter fibreOp, so an
    // object without counts is not touched.
    m_fibres = true;
    m_numVertices = &counts->readable(counts->time());
    std::size_t const strands = m_numVertices->size();

    // Both arrays are created before arrayOf looks them up further down; "st" holds two floats per
    // strand.
    if (m_context->outputUVW)
        m_object->addAttribute<Imath::V3f>("uvw", AttributeTypes::Uniform, strands, AttributeTypes::Static);
    if (m_context->requiresCombinedST())
        m_object->addAttribute<float>("st", AttributeTypes::Uniform, 2 * strands, AttributeTypes::Static);

    auto const positions = m_object->getAttributeAs<Imath::V3f>(GeoObject::kPositions);
    // Taken whole, without a length test, because its length is the number of vertices and not of
    // strands.
    m_P = positions ? &positions->writable(positions->time()) : nullptr;
    m_rootID = arrayOf<int>(*m_object, "rootID", strands);
    if (prepareMotion(strands))
    {
        // rootID gives each strand's first vertex, so nothing can be moved without it. Dropping
        // the motion still lets the texture coordinates be filled.
        if (!m_rootID)
        {
            ZK_LOG_ERROR("Fibres object \"" + m_object->getName() +
                         "\" has pending motion but no \"rootID\" per strand; its positions are left as they are");
            m_offset = nullptr;
            m_rotation = nullptr;
        }
        else
        {
            m_root = arrayOf<Imath::V3f>(*m_object, "root", strands);
        }
    }

    m_s = arrayOf<float>(*m_object, "s", strands);
    m_t = arrayOf<float>(*m_object, "t", strands);
    // Combined coordinates need both sources; with one missing, uvw and st are not filled.
    if (m_s && m_t)
    {
        m_uvw = arrayOf<Imath::V3f>(*m_object, "uvw", strands);
        m_st = arrayOf<float>(*m_object, "st", 2 * strands);
    }
    bool const work = (m_offset && m_rotation) || m_uvw || m_st;
    // A size of 0 tells apply to skip the parallel loop.
    m_size = work ? strands : 0;
}

void zkQuorFinishingPass::PostProcessBlock::prepareParticles()
{
    auto const positions = m_object->getAttributeAs<Imath::V3f>(GeoObject::kPositions);
    if (!positions)
        return;
    m_P = &positions->writable(positions->time());
    // A particle is a single point, so the number of positions is also the number of elements.
    if (prepareMotion(m_P->size()))
        m_size = m_P->size();
}

// TBB runs copies of this body, so the method is const and writes through the pointers that all
// copies share.
void zkQuorFinishingPass::PostProcessBlock::operator()(tbb::blocked_range<unsigned long> const& range) const
{
    if (!m_object)
        return;
    if (m_fibres)
        fibreOp(range);
    else if (m_object->getGeometryType() == GeometryType::Particles)
        particlesOp(range);
}

// Moves `count` positions from `first` by element i's pending motion, turns
// its normal and resets its motion. A motion that is reset already (a
// surface that did not move) is not written again: the memory is not
// dirtied for the same bits.
std::uint32_t zkQuorFinishingPass::PostProcessBlock::moveElement(std::size_t i, Imath::V3f* first,
                                                                 std::size_t count) const
{
    // The motion is read into locals before the arrays are reset below.
    Imath::M33f const M = rotationAt(*m_rotation, i);
    Imath::V3f const pivot = (*m_Pundef)[i];
    Imath::V3f const offset = (*m_offset)[i];
    // Rotates about the undeformed position, then shifts. With pivot (1,0,0), offset (0,2,0) and a
    // rotation whose first row is (0,1,0), the point (3,0,0) gives (2,0,0), then (0,2,0), and ends
    // at (1,4,0).
    for (std::size_t v = 0; v < count; ++v)
        first[v] = (first[v] - pivot) * M + pivot + offset;
    std::uint32_t nonFinite = 0;
    if (m_N)
    {
        Imath::V3f& normal = (*m_N)[i];
        // A direction takes the rotation alone, without pivot or offset. Its length is not
        // restored afterwards.
        normal = normal * M;
        nonFinite = nonFiniteBit(&normal.x, 3);
    }
    static float const zero[3] = {0.0f, 0.0f, 0.0f};
    static float const identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Once offset and rotation are zero and identity, a second pass over the object does not apply
    // the same motion again.
    if (!sameBits(&offset.x, zero, 3))
        (*m_offset)[i] = Imath::V3f(0.0f);
    float* const rotation = m_rotation->data() + 9 * i;
    if (!sameBits(rotation, identity, 9))
        std::copy(identity, identity + 9, rotation);
    return nonFinite;
}

void zkQuorFinishingPass::PostProcessBlock::fibreOp(tbb::blocked_range<unsigned long> const& range) const
{
    bool const motion = m_offset && m_rotation;
    std::size_t const vertices = m_P ? m_P->size() : 0;
    // The positions and normals moved here are checked while they are at
    // hand.
    std::uint32_t nonFinite = 0;
    std::uint32_t normalsNonFinite = 0;
    std::size_t moved = 0;
    std::size_t reset = 0;
    for (unsigned long i = range.begin(); i != range.end(); ++i)
    {
        if (motion)
        {
            // A strand whose vertices lie outside "P" is left where it is.
            std::int64_t const r = (*m_rootID)[i];
            std::int64_t const n = (*m_numVertices)[i];
            // The sum is formed in 64 bits, so large ints cannot overflow it. With 7 positions, a
            // strand at 4 with 3 vertices ends exactly at 7 and is inside; one with 4 vertices is
            // not.
            bool const inside = r >= 0 && n >= 0 && static_cast<std::uint64_t>(r + n) <= vertices;
            if (inside)
            {
                Imath::V3f* const first = m_P->data() + r;
                normalsNonFinite |= moveElement(i, first, static_cast<std::size_t>(n));
                nonFinite |= nonFiniteBit(&first->x, 3 * static_cast<std::size_t>(n));
                moved += static_cast<std::size_t>(n);
                ++reset;
            }
            // Read after the move, so the root follows the strand's first vertex.
            if (m_root && r >= 0 && static_cast<std::uint64_t>(r) < vertices)
                (*m_root)[i] = (*m_P)[static_cast<std::size_t>(r)];
        }
        if (m_uvw)
            (*m_uvw)[i] = Imath::V3f((*m_s)[i], (*m_t)[i], 0.0f);
        // Pairs lie side by side: strand 2 fills entries 4 and 5.
        if (m_st)
        {
            (*m_st)[2 * i] = (*m_s)[i];
            (*m_st)[2 * i + 1] = (*m_t)[i];
        }
    }
    // Totals are kept in locals and reported once per range, so the shared atomics are not touched
    // for every strand.
    report(nonFinite != 0, moved, reset, normalsNonFinite != 0);
}

void zkQuorFinishingPass::PostProcessBlock::report(bool nonFinite, std::size_t moved, std::size_t reset,
                                                   bool normalsNonFinite) const
{
    if (!m_watch)
        return;
    // Relaxed order is enough because apply reads the totals after the parallel loop has finished.
    if (reset != 0)
        m_watch->reset.fetch_add(reset, std::memory_order_relaxed);
    if (normalsNonFinite)
        m_watch->normalsNonFinite.store(true, std::memory_order_relaxed);
    if (moved == 0)
        return;
    m_watch->moved.fetch_add(moved, std::memory_order_relaxed);
    if (nonFinite)
        m_watch->nonFinite.store(true, std::memory_order_relaxed);
}

void zkQuorFinishingPass::PostProcessBlock::particlesOp(tbb::blocked_range<unsigned long> const& range) const
{
    if (!m_offset || !m_rotation)
        return;
    std::uint32_t normalsNonFinite = 0;
    for (unsigned long i = range.begin(); i != range.end(); ++i)
        normalsNonFinite |= moveElement(i, m_P->data() + i, 1);
    // The points of a range lie next to each other in "P", so they are checked in one go. TBB does
    // not pass an empty range, so the first element exists.
    report(nonFiniteBit(&(*m_P)[range.begin()].x, 3 * range.size()) != 0, range.size(), range.size(),
           normalsNonFinite != 0);
}

// ---------------------------------------------------------------------------
// The pass

std::vector<zkQuorFinishingPass::NonFinite> zkQuorFinishingPass::apply(std::shared_ptr<zkQuorApplicationContext> const& context,
                                                    std::shared_ptr<zkQuorData> const& block, float time)
{
    if (!context || !block)
        return {};

    if (context->featherExpansion)
    {
        FeatherExpansion expansion;
        {
            // The function is copied under the lock and called after its release, so a long
            // expansion does not block setFeatherExpansion and may even call it.
            std::lock_guard<std::mutex> lock(expansionLock());
            expansion = installedExpansion();
        }
        if (expansion)
            expansion(*block, context->outputUVW, time, context->density);
    }

    int const endKnots = context->additionalEndKnots();
    int const varying = context->varyingInterpolation();
    // Taken after the expansion, which receives the block and may change it; known has one entry
    // for each object in this list.
    std::vector<std::shared_ptr<GeoObject>> const& objects = block->objects();
    std::vector<Known> known(objects.size());
    for (std::size_t o = 0; o < objects.size(); ++o)
    {
        std::shared_ptr<GeoObject> const& object = objects[o];
        if (!object)
            continue;
        GeometryType const type = object->getGeometryType();
        if (type != GeometryType::Fibres && type != GeometryType::Particles)
            continue;
        PostProcessBlock body(object, context);
        // Lives until the parallel loop is done; the body copies write to it through the pointer
        // set here.
        PostProcessBlock::PositionWatch watch;
        body.watchPositions(&watch);
        if (body.size() != 0)
            tbb::parallel_for(tbb::blocked_range<unsigned long>(0, body.size(), kElementGrain), body,
                              tbb::auto_partitioner());
        // End knots repeat positions; they add none that was not there.
        if (watch.nonFinite.load())
            known[o].positions = 2;
        else if (watch.moved.load() == body.positionCount() && body.positionCount() != 0)
            known[o].positions = 1;
        // Where every element's motion was reset, the motion holds zeros and
        // identities and the normals were checked as they were turned; the
        // reformatting below repeats per-vertex values only.
        bool const everyElement = body.size() != 0 && watch.reset.load() == body.size();
        // Elements left out, such as a strand outside "P", keep their motion, so one of them is
        // enough to have the motion arrays scanned.
        known[o].motionReset = everyElement;
        known[o].normalsFinite = everyElement && body.turnsNormals() && !watch.normalsNonFinite.load();
        // Has to follow the motion, which finds vertices through the unpadded rootID and counts,
        // and the position count test above, which compares against the unpadded "P".
        if (type == GeometryType::Fibres && (varying == 1 || endKnots != 0))
            zkQuorEndKnots::reformatAttributes(object, endKnots, varying);
    }

    // Comes after the loop because reformatting still needs the old counts.
    if (endKnots != 0)
        zkQuorEndKnots::updateStrandCounts(*block, endKnots);
    return nonFiniteObjects(objects, known);
}

std::vector<zkQuorFinishingPass::NonFinite> zkQuorFinishingPass::nonFiniteAttributes(zkQuorData const& block)
{
    std::vector<std::shared_ptr<GeoObject>> const& objects = block.objects();
    // Nothing has been checked beforehand here, so the entries are default ones.
    return nonFiniteObjects(objects, std::vector<Known>(objects.size()));
}

std::vector<zkQuorFinishingPass::NonFinite>
zkQuorFinishingPass::nonFiniteObjects(std::vector<std::shared_ptr<GeoObject>> const& objects,
                                      std::vector<Known> const& known)
{
    // Each task writes only the slots of its own objects, and the results are gathered in a serial
    // loop afterwards, so they follow the order of the objects.
    std::vector<std::string> found(objects.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, objects.size(), 256),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          std::vector<char const*> finite;
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                          {
                              if (!objects[i])
                                  continue;
                              // The list is reused across the range and has to be emptied, or one
                              // object's checked names would hide another's values.
                              finite.clear();
                              if (known[i].motionReset)
                                  finite.insert(finite.end(), {"motion_offset", "motion_rotation"});
                              if (known[i].normalsFinite)
                                  finite.push_back("N");
                              found[i] = firstNonFinite(*objects[i], known[i].positions, finite);
                          }
                      });
    std::vector<NonFinite> result;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!found[i].empty())
            result.push_back({objects[i]->getName(), found[i]});
    return result;
}
