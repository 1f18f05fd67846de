// Reading and writing the strands object, and the fur description export.
#include "strands/zkQuorStrandSystem.h"

#include "foundation/zkFileReplace.h"
#include "foundation/zkLog.h"
#include "geometry/zkGeoObject.h"

#include <boost/uuid/string_generator.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <unordered_set>

using Vec3f = zkQuorStrandSystem::Vec3f;
namespace AT = ZK::AttributeTypes;

namespace
{

// Names the stored form handles itself; they never become per-strand attributes.
std::unordered_set<std::string> const kExcludedNames = {
    "P", "N", "s", "t", "numVertices", "system_type", "radiusOfInfluence", "lockToSurface",
    "maxNumberOfGuideInfluences", "ui_selected", "partRandomness", "attractionProfile", "attractionProfileIndex",
    "strandSelectionStateInternal",
    // Settings and placement: a copy taken as per-strand data would be
    // written back over the real values.
    "hasExplicitGuideReference", "automaticParting", "automaticPartingAngleThreshold",
    "automaticPartingReferencePosition", "motion_offset", "motion_rotation"};

// Guide-set fields read into the strands.
std::unordered_set<std::string> const kGuideFieldNames = {"Pundef", "Nundef", "staticLength"};

// Which of the three records a strands object lacks, or holds with another
// type: "no \"N\", \"numVertices\" is not stored as int", and so on.
std::string missingRecords(ZK::GeoObject const& source)
{
    // Entries are joined with a comma, for instance: no "numVertices", no "N". A record that
    // exists but cannot be had as the wanted type is told apart by hasAttribute.
    std::string text;
    auto const add = [&](char const* record, bool usable, char const* type) {
        if (usable)
            return;
        text += text.empty() ? "" : ", ";
        text += source.hasAttribute(record) ? "\"" + std::string(record) + "\" is not stored as " + type
                                            : "no \"" + std::string(record) + "\"";
    };
    auto const counts = source.getAttributeAs<int>("numVertices");
    if (counts && !counts->hasSamples())
        text = "\"numVertices\" holds no sample";
    else
        add("numVertices", counts != nullptr, "int");
    add("P", source.getAttributeAs<Imath::V3f>("P") != nullptr, "three floats");
    add("N", source.getAttributeAs<Imath::V3f>("N") != nullptr, "three floats");
    return text;
}

// The pointer refers into the attribute's own storage, so it is valid while the attribute lives
// and its current sample is not replaced. A null attribute gives null, which checked() and
// firstValue() take as absent.
template <typename T>
std::vector<T> const* currentValues(std::shared_ptr<ZK::Attribute<T>> const& attribute)
{
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// -FLT_MAX is the lowest finite float, so no sample can lie at an earlier finite time and the read
// lands on the first one.
template <typename T>
std::vector<T> const* earliestValues(std::shared_ptr<ZK::Attribute<T>> const& attribute)
{
    return attribute ? &attribute->readable(-FLT_MAX) : nullptr;
}

// Element 0 of a setting, when it has one.
template <typename T>
bool firstValue(ZK::GeoObject const& object, char const* attributeName, T& value)
{
    // On false, value keeps what the caller put there. storedFault() relies on this: its type
    // stays 0, a groom, for an object without "system_type".
    std::vector<T> const* values = currentValues(object.getAttributeAs<T>(attributeName));
    if (!values || values->empty())
        return false;
    value = values->front();
    return true;
}

// What the record checks find: each fault is logged when `report` is on,
// and the first one is kept.
struct RecordFaults
{
    bool report = true;
    std::string first;

    void add(std::string const& fault)
    {
        if (report)
            ZK_LOG_ERROR(fault);
        if (first.empty())
            first = fault;
    }
    bool any() const { return !first.empty(); }
};

// An optional per-strand array that must hold `needed` elements; a shorter
// one is a fault and taken as absent.
template <typename T>
std::vector<T> const* checked(std::vector<T> const* values, std::uint64_t needed, char const* attributeName,
                              std::string const& objectName, RecordFaults& faults)
{
    // Surplus elements are accepted, and null passes through without a fault, since the record is
    // optional. "motion_rotation" asks for 9 per strand: with 3 strands 27 are needed, so 20
    // elements are a fault and 30 are not.
    if (values && values->size() < needed)
    {
        faults.add("Strands object \"" + objectName + "\": \"" + attributeName + "\" holds " +
                   std::to_string(values->size()) + " elements where " + std::to_string(needed) +
                   " are needed; ignored");
        return nullptr;
    }
    return values;
}

// Empty for a groom (0) or a guide set (1).
std::string systemTypeProblem(int type)
{
    if (type == 0 || type == 1)
        return std::string();
    return "\"system_type\" holds " + std::to_string(type) + ", neither a groom (0) nor a guide set (1)";
}

// A float stored count or index, truncated toward zero; false outside int.
bool toIndex(float value, int& out)
{
    // The condition is negated so that NaN, for which both comparisons are false, is rejected too.
    // The limits are powers of two and exact as floats. 7.9 gives 7 and -1.5 gives -1.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return false;
    out = static_cast<int>(value);
    return true;
}

// 32 hex digits, high half of a byte first, and 4 hyphens give the usual 36 characters in groups
// of 8-4-4-4-12. object() parses this form back into a UUID.
std::string uuidText(boost::uuids::uuid const& id)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i)
    {
        text.push_back(digits[(id.data[i] >> 4) & 0xF]);
        text.push_back(digits[id.data[i] & 0xF]);
        if (i == 3 || i == 5 || i == 7 || i == 9)
            text.push_back('-');
    }
    return text;
}

// After the current sample of a time-keyed attribute was rewritten, samples
// at other times with another element count no longer describe these
// strands: interpolating them would mix unrelated vertices.
template <typename T>
void dropMismatchedSamples(std::shared_ptr<ZK::Attribute<T>> const& attribute)
{
    if (!attribute || !attribute->isDynamic())
        return;
    float const current = attribute->time();
    std::size_t const size = attribute->readable(current).size();
    // The times are gathered first, so that samples can be erased without disturbing a walk over
    // the map. With 44 vertices now and 40 at another time, that other sample goes; one that also
    // holds 44 is kept, since just the counts are compared.
    std::vector<float> times;
    attribute->getSampleTimes(times);
    for (float time : times)
    {
        if (time == current)
            continue;
        auto it = attribute->m_samples.find(time);
        if (it != attribute->m_samples.end() && it->second.size() != size)
            attribute->m_samples.unsafe_erase(time);
    }
}

// False means that source is not of type T, so object() can try the next type. One sample, the
// current one, is carried over, and the written attribute is static whatever the source was.
template <typename T>
bool copyPerStrandAttribute(std::string const& attributeName, std::shared_ptr<ZK::AttributeBase> const& source,
                            ZK::GeoObject& target)
{
    auto typed = std::dynamic_pointer_cast<ZK::Attribute<T>>(source);
    if (!typed)
        return false;
    std::vector<T> const& values = typed->readable(typed->time());
    auto written = target.addAttribute<T>(attributeName, typed->detailType(), 0, AT::Static);
    written->writable(written->time()) = values;
    return true;
}

// The records a strand set is read from: the three it must hold, checked
// against each other, and the optional per-strand ones that hold enough
// elements (absent otherwise).
struct StrandRecords
{
    // The pointers borrow from the source object's attributes, so the records must not outlive
    // that object or be used after its arrays were changed. n counts strands and total counts
    // vertices, in 64 bits so that many int counts cannot overflow the sum.
    std::vector<int> const* counts = nullptr;
    std::vector<Vec3f> const* P = nullptr;
    std::vector<Vec3f> const* N = nullptr;
    std::size_t n = 0;
    std::uint64_t total = 0;

    std::vector<Vec3f> const* restP = nullptr;
    std::vector<Vec3f> const* restN = nullptr;
    std::vector<float> const* sValues = nullptr;
    std::vector<float> const* tValues = nullptr;
    std::vector<Vec3f> const* rootValues = nullptr;
    std::vector<Vec3f> const* restNormalValues = nullptr;
    std::vector<float> const* staticLengths = nullptr;
    std::vector<Vec3f> const* offsets = nullptr;
    std::vector<float> const* rotations = nullptr;
    std::vector<int> const* selection = nullptr;
};

// "numVertices", "P" and "N", which must fit each other; false (a fault)
// when they are missing or do not.
bool readRequiredRecords(ZK::GeoObject const& source, std::string const& name, StrandRecords& records,
                         RecordFaults& faults)
{
    auto numVerticesAttribute = source.getAttributeAs<int>("numVertices");
    auto positionAttribute = source.getAttributeAs<Vec3f>("P");
    auto normalAttribute = source.getAttributeAs<Vec3f>("N");
    if (!numVerticesAttribute || !positionAttribute || !normalAttribute || !numVerticesAttribute->hasSamples())
    {
        // A stored strand set always carries its three records, empty ones
        // for no strands: without them it was damaged, and reading it as no
        // strands would lose them for good once written back.
        if (source.getGeometryType() == ZK::GeometryType::Strands)
            faults.add("Strands object \"" + name + "\": " + missingRecords(source) + "; no strands read");
        return false;
    }

    std::vector<int> const& counts = *currentValues(numVerticesAttribute);
    std::vector<Vec3f> const& P = *currentValues(positionAttribute);
    std::vector<Vec3f> const& N = *currentValues(normalAttribute);
    std::size_t const n = counts.size();
    // object() holds the strand count in an int, so a set beyond INT_MAX could not be written
    // again.
    if (n > static_cast<std::size_t>(INT_MAX))
    {
        faults.add("Strands object \"" + name + "\": too many strands; no strands read");
        return false;
    }

    // The vertex counts must fit "P", and "N" must hold one normal per strand.
    std::uint64_t total = 0;
    for (int c : counts)
    {
        // A negative count has to be caught before the cast, which would turn -1 into
        // 18446744073709551615. A count of 0 is allowed and gives a strand without vertices.
        if (c < 0)
        {
            faults.add("Strands object \"" + name + "\": negative vertex count; no strands read");
            return false;
        }
        total += static_cast<std::uint64_t>(c);
    }
    // The strands lie one after another in "P", so the sum must match exactly: counts 3, 4 and 0
    // need 7 positions. readStrand() slices the array by these counts with no bounds check of its
    // own.
    if (total != P.size())
    {
        faults.add("Strands object \"" + name + "\": \"numVertices\" adds up to " + std::to_string(total) +
                     " vertices but \"P\" holds " + std::to_string(P.size()) + "; no strands read");
        return false;
    }
    if (N.size() < n)
    {
        faults.add("Strands object \"" + name + "\": \"N\" holds " + std::to_string(N.size()) +
                     " normals for " + std::to_string(n) + " strands; no strands read");
        return false;
    }
    records.counts = &counts;
    records.P = &P;
    records.N = &N;
    records.n = n;
    records.total = total;
    return true;
}

// The optional records, after the required ones were read: the rest pose
// (the earliest sample of "P" and "N"), uvs, the guide fields of a guide set,
// the placement and the selection. A short one is reported and left out.
void readOptionalRecords(ZK::GeoObject const& source, std::string const& name, bool guideSet,
                         StrandRecords& records, RecordFaults& faults)
{
    std::size_t const n = records.n;
    std::shared_ptr<ZK::Attribute<Vec3f>> restRootAttribute, restNormalAttribute;
    std::shared_ptr<ZK::Attribute<float>> staticLengthAttribute;
    // For a groom these stay null, so the records count as absent without a fault, and
    // shareStrandAttributes() may take the same names as ordinary strand attributes.
    if (guideSet)
    {
        restRootAttribute = source.getAttributeAs<Vec3f>("Pundef");
        restNormalAttribute = source.getAttributeAs<Vec3f>("Nundef");
        staticLengthAttribute = source.getAttributeAs<float>("staticLength");
    }
    // readStrand() would index a first sample with too few elements out of range, so the current
    // values stand in for the rest pose. restP and restN are therefore non-null after this method,
    // unlike the other optional records.
    records.restP = checked(earliestValues(source.getAttributeAs<Vec3f>("P")), records.total, "P", name, faults);
    if (!records.restP)
        records.restP = records.P;
    records.restN = checked(earliestValues(source.getAttributeAs<Vec3f>("N")), n, "N", name, faults);
    if (!records.restN)
        records.restN = records.N;
    records.sValues = checked(currentValues(source.getAttributeAs<float>("s")), n, "s", name, faults);
    records.tValues = checked(currentValues(source.getAttributeAs<float>("t")), n, "t", name, faults);
    records.rootValues = checked(currentValues(restRootAttribute), n, "Pundef", name, faults);
    records.restNormalValues = checked(currentValues(restNormalAttribute), n, "Nundef", name, faults);
    records.staticLengths = checked(currentValues(staticLengthAttribute), n, "staticLength", name, faults);
    records.offsets =
        checked(currentValues(source.getAttributeAs<Vec3f>("motion_offset")), n, "motion_offset", name, faults);
    records.rotations = checked(currentValues(source.getAttributeAs<float>("motion_rotation")),
                                std::uint64_t(9) * n, "motion_rotation", name, faults);
    records.selection = checked(currentValues(source.getAttributeAs<int>("strandSelectionStateInternal")), n,
                                "strandSelectionStateInternal", name, faults);
}

// Strand i, whose vertices start at offset in "P", from the records.
void readStrand(StrandRecords const& records, std::size_t i, std::size_t offset, zkQuorStrand& strand)
{
    // offset is the sum of the counts before strand i: with counts 3 and 4, strand 1 starts at 3
    // and takes P[3] to P[6]. The rest pose is cut at the same place.
    std::vector<Vec3f> const& P = *records.P;
    std::vector<Vec3f> const& restP = *records.restP;
    std::size_t const c = static_cast<std::size_t>((*records.counts)[i]);
    strand.positions.assign(P.begin() + static_cast<std::ptrdiff_t>(offset),
                            P.begin() + static_cast<std::ptrdiff_t>(offset + c));
    strand.recomputeLength();
    // A stored length wins over a measured one. Otherwise the rest polyline is added up: points at
    // x = 0, 1 and 3 give 1 + 2 = 3. A strand of fewer than two vertices gets 0.
    if (records.staticLengths)
    {
        strand.staticLength = (*records.staticLengths)[i];
    }
    else
    {
        float restLength = 0.0f;
        for (std::size_t k = 1; k < c; ++k)
            restLength += (restP[offset + k] - restP[offset + k - 1]).length();
        strand.staticLength = restLength;
    }
    strand.placementTranslation = records.offsets ? (*records.offsets)[i] : Vec3f(0.0f);
    if (records.rotations)
    {
        // Nine floats per strand, row by row, in the order object() writes them; strand 2 starts
        // at element 18.
        float const* r = records.rotations->data() + 9 * i;
        strand.placementRotation = Imath::M33f(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
        // With false, Imath does not throw for a singular matrix but returns the identity.
        strand.inversePlacement = strand.placementRotation.inverse(false);
    }
    else
    {
        strand.placementRotation.makeIdentity();
        strand.inversePlacement.makeIdentity();
    }
    strand.staticOffset = Vec3f(0.0f);
    // Two normals are kept apart: surfaceNormal is the current one, which object() writes to "N",
    // and normal is the rest one, which it writes to "Nundef" for a guide set.
    strand.surfaceNormal = (*records.N)[i];
    // The first rest vertex serves as root when none is stored. The test on c matters: for a
    // strand without vertices, offset is already the next strand's first point or the end of the
    // array.
    if (records.rootValues)
        strand.root = (*records.rootValues)[i];
    else if (c >= 1)
        strand.root = restP[offset];
    strand.normal = records.restNormalValues ? (*records.restNormalValues)[i] : (*records.restN)[i];
    if (records.sValues && records.tValues)
    {
        strand.s = (*records.sValues)[i];
        strand.t = (*records.tValues)[i];
    }
    if (records.selection)
        strand.selected = (*records.selection)[i] == 1;
}

} // namespace

bool zkQuorStrandSystem::isFreeAttributeName(std::string const& name)
{
    return !name.empty() && !kExcludedNames.count(name) && !kGuideFieldNames.count(name);
}

// Replaces the strands with those stored in object. It returns false when the required records
// cannot be used, but also after a fault in an optional one, and then the strands have still been
// read. A null object clears the caches and nothing else, and returns true.
bool zkQuorStrandSystem::initialize(std::shared_ptr<ZK::GeoObject> object)
{
    // Has to precede readSettings(), because it puts systemType back to 0 and clears the settings
    // problem.
    clearCaches();
    if (!object)
        return true;

    ZK::GeoObject const& source = *object;
    name = source.getName();
    uuid = uuidText(source.getUUID());
    readSettings(source);
    strands.clear();
    strandAttributes.empty();

    bool malformed = false;
    bool const guideSet = systemType == 1;
    // The profiles are read before the strand loop, where buildAttractionProfile() needs them, and
    // after name and systemType are set, since both are used here.
    bool const convertedAttraction = guideSet && readAttractionProfiles(source, malformed);
    StrandRecords records;
    RecordFaults faults;
    // strands is already empty here, so a refused object leaves no strands of the previous one
    // behind.
    if (!readRequiredRecords(source, name, records, faults))
        return false;
    readOptionalRecords(source, name, guideSet, records, faults);
    malformed = malformed || faults.any();

    strands.resize(records.n);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < records.n; ++i)
    {
        readStrand(records, i, offset, strands[i]);
        strands[i].owner = this;
        if (guideSet)
            buildAttractionProfile(strands[i], i, malformed);
        offset += static_cast<std::size_t>((*records.counts)[i]);
    }
    shareStrandAttributes(source, records.n, guideSet, convertedAttraction);
    return !malformed;
}

// A trial run of the record checks that initialize() makes, without filling a system and without
// logging; it returns the first fault or an empty text. Attraction profiles are not covered. An
// object of another geometry type gives an empty text, because it need not hold strand records.
std::string zkQuorStrandSystem::storedFault(ZK::GeoObject const& object)
{
    if (object.getGeometryType() != ZK::GeometryType::Strands)
        return std::string();
    int type = 0;
    if (firstValue(object, "system_type", type) && !systemTypeProblem(type).empty())
        return "Strands object \"" + object.getName() + "\": " + systemTypeProblem(type);
    RecordFaults faults;
    faults.report = false;
    StrandRecords records;
    if (readRequiredRecords(object, object.getName(), records, faults))
        readOptionalRecords(object, object.getName(), type == 1, records, faults);
    return faults.first;
}

// Settings not reset here, such as radiusOfInfluence, keep their value unless readSettings() finds
// one in the object. partAttributes must be emptied because shareStrandAttributes() appends to it.
void zkQuorStrandSystem::clearCaches()
{
    releaseRootTrees();
    deformedSurfaceKdTree.reset();
    rootPoints.clear();
    deformedRootPoints.clear();
    partAttributes.clear();
    partRandomnessAttribute.reset();
    hasExplicitGuideReference = false;
    systemType = 0;
    m_settingsProblem.clear();
}

void zkQuorStrandSystem::readSettings(ZK::GeoObject const& source)
{
    int intValue = 0;
    float floatValue = 0.0f;
    // A type other than 0 or 1 is kept along with its problem text. object() then treats the
    // system as neither groom nor guide set and writes the type back unchanged.
    if (firstValue(source, "system_type", intValue))
    {
        systemType = intValue;
        m_settingsProblem = systemTypeProblem(intValue);
    }
    if (firstValue(source, "radiusOfInfluence", floatValue))
    {
        radiusOfInfluence = floatValue;
        radiusOfInfluenceSquared = floatValue * floatValue;
    }
    // Widening through a signed type turns -1 into 18446744073709551615. object() cuts this to 32
    // bits, 4294967295, and its cast to int gives -1 again, so the value survives a round trip.
    if (firstValue(source, "maxNumberOfGuideInfluences", intValue))
        maxNumberOfGuideInfluences = static_cast<std::uint64_t>(static_cast<std::int64_t>(intValue));
    if (firstValue(source, "partRandomness", floatValue))
        partRandomness = floatValue;
    if (firstValue(source, "hasExplicitGuideReference", intValue))
        hasExplicitGuideReference = intValue == 1;
    if (firstValue(source, "automaticParting", intValue))
        automaticParting = intValue != 0;
    if (firstValue(source, "automaticPartingAngleThreshold", floatValue))
        automaticPartingAngleThreshold = floatValue;
    if (firstValue(source, "automaticPartingReferencePosition", floatValue))
        automaticPartingReferencePosition = floatValue;
}

// Fills the two profile arrays and returns true just when they were built from the older base and
// tip values; shareStrandAttributes() then leaves those two attributes out. On false the arrays
// may be filled or empty, and an empty pair makes buildAttractionProfile() use its default point.
bool zkQuorStrandSystem::readAttractionProfiles(ZK::GeoObject const& source, bool& malformed)
{
    auto profileIndex = source.getAttributeAs<Vec3f>("attractionProfileIndex");
    auto profile = source.getAttributeAs<Vec3f>("attractionProfile");
    attractionProfilePoints.clear();
    attractionProfileIndex.clear();
    if (profileIndex && profile)
    {
        attractionProfilePoints = *currentValues(profile);
        attractionProfileIndex = *currentValues(profileIndex);
        return false;
    }
    // Older sets store a base and a tip attraction per strand: each becomes
    // a profile of two points.
    auto tip = source.getAttributeAs<float>("tipAttraction");
    auto base = source.getAttributeAs<float>("baseAttraction");
    auto numVerticesAttribute = source.getAttributeAs<int>("numVertices");
    std::vector<int> const* counts = currentValues(numVerticesAttribute);
    if (!tip || !base || !counts || counts->empty() || !numVerticesAttribute->hasSamples())
        return false;
    std::size_t const n = counts->size();
    RecordFaults faults;
    std::vector<float> const* tips = checked(currentValues(tip), n, "tipAttraction", name, faults);
    std::vector<float> const* bases = checked(currentValues(base), n, "baseAttraction", name, faults);
    malformed = malformed || faults.any();
    if (!tips || !bases)
        return false;
    attractionProfileIndex.reserve(n);
    attractionProfilePoints.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // An entry is (start, point count, 0) and a point is (position, attraction, 0). Strand 2
        // gets (4, 2, 0): point 4 holds the base value at 0 and point 5 the tip value at 1.
        attractionProfileIndex.emplace_back(static_cast<float>(2 * i), 2.0f, 0.0f);
        attractionProfilePoints.emplace_back(0.0f, (*bases)[i], 0.0f);
        attractionProfilePoints.emplace_back(1.0f, (*tips)[i], 0.0f);
    }
    return true;
}

void zkQuorStrandSystem::shareStrandAttributes(ZK::GeoObject const& source, std::size_t n, bool guideSet,
                                               bool convertedAttraction)
{
    for (auto const& entry : source.attributes())
    {
        std::string const& attributeName = entry.first;
        // With a single strand n is 1, and a one-element setting such as "radiusOfInfluence" would
        // pass the size test below; the name list keeps it out.
        if (kExcludedNames.count(attributeName))
            continue;
        if (guideSet && kGuideFieldNames.count(attributeName))
            continue;
        if (convertedAttraction && (attributeName == "baseAttraction" || attributeName == "tipAttraction"))
            continue;
        std::shared_ptr<ZK::AttributeBase> const& attribute = entry.second;
        if (!attribute || attribute->numElements() != n)
            continue;
        if (auto floats = std::dynamic_pointer_cast<ZK::Attribute<float>>(attribute))
        {
            // The current sample is the one every reader indexes.
            if (floats->readable(floats->time()).size() != n)
                continue;
            // "part_randomness" begins with "part_" as well, so it has to be tested first or it
            // would land among partAttributes. Both kinds are still added to strandAttributes.
            if (attributeName == "part_randomness")
                partRandomnessAttribute = floats;
            else if (attributeName.compare(0, 5, "part_") == 0)
                partAttributes.push_back(floats);
            strandAttributes.addAttribute(attributeName, attribute);
        }
        else if (auto vectors = std::dynamic_pointer_cast<ZK::Attribute<Vec3f>>(attribute))
        {
            if (vectors->readable(vectors->time()).size() != n)
                continue;
            strandAttributes.addAttribute(attributeName, attribute);
        }
    }
}

// Builds the strand's curve from the slice of attractionProfilePoints that its index entry names.
// A bad entry is logged and sets malformed, but the strand still gets a curve, the default one at
// the end.
void zkQuorStrandSystem::buildAttractionProfile(zkQuorStrand& strand, std::size_t index, bool& malformed)
{
    using Curve = ZK::Curve<float>;
    bool ownPoints = false;
    if (!attractionProfilePoints.empty() && !attractionProfileIndex.empty())
    {
        strand.attractionProfile.empty();
        int start = 0;
        int count = 0;
        if (index < attractionProfileIndex.size())
        {
            Vec3f const& entry = attractionProfileIndex[index];
            // The entry is stored as floats, so both numbers are converted and range checked. The
            // sum is formed in 64 bits because start and count, though within int, could together
            // overflow it. With 6 points stored, (4, 2) fits and (5, 2) does not.
            bool const readable = toIndex(entry.x, start) && toIndex(entry.y, count);
            if (!readable || (count > 0 && (start < 0 || static_cast<std::uint64_t>(start) + count >
                                                             attractionProfilePoints.size())))
            {
                ZK_LOG_ERROR("Strands object \"" + name + "\": attraction profile of strand " +
                             std::to_string(index) + " lies outside \"attractionProfile\"; ignored");
                malformed = true;
                count = 0;
            }
        }
        else
        {
            ZK_LOG_ERROR("Strands object \"" + name + "\": no attraction profile entry for strand " +
                         std::to_string(index));
            malformed = true;
        }
        if (count > 0)
        {
            Vec3f const* points = attractionProfilePoints.data() + start;
            // The end values are repeated just outside 0 and 1, so that a lookup at either end
            // falls between two points. A profile with points at 0 and 1 thus becomes four, at
            // -0.001, 0, 1 and 1.001.
            strand.attractionProfile.addPoint(-0.001f, points[0].y, Curve::Monotone);
            for (int k = 0; k < count; ++k)
                strand.attractionProfile.addPoint(points[k].x, points[k].y, Curve::Monotone);
            strand.attractionProfile.addPoint(1.001f, points[count - 1].y, Curve::Monotone);
            ownPoints = true;
        }
    }
    // Without points of its own the strand gets a single point of value 1, so the curve is not
    // left without points when it is prepared.
    if (!ownPoints)
        strand.attractionProfile.addPoint(0.0f, 1.0f, Curve::Monotone);
    strand.attractionProfile.preparePoints();
}

// Writes the system into target, or into a new strands object when target is null, in the form
// initialize() reads. In a target, samples of the time-keyed records at other times are kept where
// their element count still fits.
std::shared_ptr<ZK::GeoObject> zkQuorStrandSystem::object(std::shared_ptr<ZK::GeoObject> target)
{
    std::shared_ptr<ZK::GeoObject> result = target;
    if (!result)
        result = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Strands);

    // A system read from no object has no UUID of its own ("void"): the
    // object keeps the one it has.
    try
    {
        result->setUUID(boost::uuids::string_generator()(uuid));
    }
    catch (std::exception const&)
    {
    }

    ZK::GeoObject& out = *result;
    int const n = static_cast<int>(strands.size());
    bool const guideSet = systemType == 1;
    bool const groom = systemType == 0;

    auto P = out.addAttribute<Vec3f>("P", AT::Vertex, 0, AT::Dynamic);
    auto numVertices = out.addAttribute<int>("numVertices", AT::Uniform, 0, AT::Static);
    auto N = out.addAttribute<Vec3f>("N", AT::Uniform, 0, AT::Dynamic);
    auto S = out.addAttribute<float>("s", AT::Uniform, 0, AT::Static);
    auto T = out.addAttribute<float>("t", AT::Uniform, 0, AT::Static);
    std::shared_ptr<ZK::Attribute<Vec3f>> restRoot, restNormal;
    std::shared_ptr<ZK::Attribute<float>> staticLength;
    std::shared_ptr<ZK::Attribute<int>> selection;
    if (guideSet)
    {
        // The guide fields are sized n now and filled by index in the strand loop, whereas "P" is
        // asked for with 0 elements and grows by appending, because strands differ in vertex
        // count.
        restRoot = out.addAttribute<Vec3f>("Pundef", AT::Uniform, n, AT::Dynamic);
        restNormal = out.addAttribute<Vec3f>("Nundef", AT::Uniform, n, AT::Dynamic);
        staticLength = out.addAttribute<float>("staticLength", AT::Uniform, n, AT::Static);
        if (!attractionProfileIndex.empty())
        {
            auto index = out.addAttribute<Vec3f>("attractionProfileIndex", AT::Uniform, 0, AT::Static);
            index->writable(index->time()) = attractionProfileIndex;
            auto points = out.addAttribute<Vec3f>("attractionProfile", AT::Varying, 0, AT::Static);
            points->writable(points->time()) = attractionProfilePoints;
        }
    }
    else if (groom)
    {
        selection = out.addAttribute<int>("strandSelectionStateInternal", AT::Uniform, n, AT::Static);
    }

    // The placement carries each strand onto the current surface; reading
    // takes it back, so a copy through this form keeps every strand where it
    // is. A system with no placement writes none, unless the target already
    // holds one that would otherwise be read back stale.
    bool const placed = std::any_of(strands.begin(), strands.end(), [](zkQuorStrand const& strand) {
        return strand.placementTranslation != Vec3f(0.0f) || strand.placementRotation != Imath::M33f();
    });
    std::vector<Vec3f>* offsetValues = nullptr;
    std::vector<float>* rotationValues = nullptr;
    if (placed || out.hasAttribute("motion_offset") || out.hasAttribute("motion_rotation"))
    {
        auto offsets = out.addAttribute<Vec3f>("motion_offset", AT::Uniform, n, AT::Static);
        auto rotations = out.addAttribute<float>("motion_rotation", AT::Uniform, 9 * n, AT::Static);
        offsetValues = &offsets->writable(offsets->time());
        rotationValues = &rotations->writable(rotations->time());
    }

    // The attribute's type follows the argument's, and firstValue() looks a setting up by type.
    // Flags are therefore passed as 1 or 0: a bool would make an attribute that the int lookup in
    // readSettings() does not find. The value is pushed, so the sample must be empty for it to
    // become element 0.
    auto writeSetting = [&](char const* settingName, auto value) {
        using V = decltype(value);
        auto attribute = out.addAttribute<V>(settingName, AT::Constant, 0, AT::Static);
        attribute->writable(attribute->time()).push_back(value);
    };
    writeSetting("system_type", systemType);
    writeSetting("radiusOfInfluence", radiusOfInfluence);
    writeSetting("maxNumberOfGuideInfluences", static_cast<int>(static_cast<std::uint32_t>(maxNumberOfGuideInfluences)));
    writeSetting("partRandomness", partRandomness);
    writeSetting("hasExplicitGuideReference", hasExplicitGuideReference ? 1 : 0);
    writeSetting("automaticPartingAngleThreshold", automaticPartingAngleThreshold);
    writeSetting("automaticPartingReferencePosition", automaticPartingReferencePosition);
    writeSetting("automaticParting", automaticParting ? 1 : 0);

    std::vector<Vec3f>& positionValues = P->writable(P->time());
    std::vector<Vec3f>& normalValues = N->writable(N->time());
    std::vector<int>& countValues = numVertices->writable(numVertices->time());
    std::vector<float>& sValues = S->writable(S->time());
    std::vector<float>& tValues = T->writable(T->time());
    normalValues.resize(static_cast<std::size_t>(n));
    countValues.resize(static_cast<std::size_t>(n));
    sValues.resize(static_cast<std::size_t>(n));
    tValues.resize(static_cast<std::size_t>(n));
    // Reserving the total up front spares the inserts below from reallocating. They add at the
    // end, so this sample has to be empty at this point.
    positionValues.reserve(totalPointCount());
    std::vector<Vec3f>* restRootValues = restRoot ? &restRoot->writable(restRoot->time()) : nullptr;
    std::vector<Vec3f>* restNormalValues = restNormal ? &restNormal->writable(restNormal->time()) : nullptr;
    std::vector<float>* staticLengthValues = staticLength ? &staticLength->writable(staticLength->time()) : nullptr;
    std::vector<int>* selectionValues = selection ? &selection->writable(selection->time()) : nullptr;
    for (std::size_t i = 0; i < strands.size(); ++i)
    {
        zkQuorStrand const& strand = strands[i];
        positionValues.insert(positionValues.end(), strand.positions.begin(), strand.positions.end());
        normalValues[i] = strand.surfaceNormal;
        countValues[i] = static_cast<int>(strand.positions.size());
        sValues[i] = strand.s;
        tValues[i] = strand.t;
        if (guideSet)
        {
            (*restRootValues)[i] = strand.root;
            (*restNormalValues)[i] = strand.normal;
            (*staticLengthValues)[i] = strand.staticLength;
        }
        if (selectionValues)
            (*selectionValues)[i] = strand.selected ? 1 : 0;
        if (offsetValues)
        {
            (*offsetValues)[i] = strand.placementTranslation;
            // An Imath matrix stores its nine floats contiguously, row after row, so strand i
            // fills elements 9 * i to 9 * i + 8, where readStrand() looks for them.
            float const* rotation = &strand.placementRotation[0][0];
            std::copy(rotation, rotation + 9, rotationValues->begin() + static_cast<std::ptrdiff_t>(9 * i));
        }
    }
    // Has to follow the loop, because the size of the finished current sample is the measure for
    // the others.
    dropMismatchedSamples(P);
    dropMismatchedSamples(N);
    dropMismatchedSamples(restRoot);
    dropMismatchedSamples(restNormal);

    // Per-strand attributes last.
    for (auto const& entry : strandAttributes.attributes())
    {
        // An attempt returns false on a type mismatch, so the chain stops at the first type that
        // fits. An attribute of a fourth type is not written.
        if (!copyPerStrandAttribute<int>(entry.first, entry.second, out) &&
            !copyPerStrandAttribute<float>(entry.first, entry.second, out))
            copyPerStrandAttribute<Vec3f>(entry.first, entry.second, out);
    }
    return result;
}

bool zkQuorStrandSystem::exportFurDesc(std::string path)
{
    pugi::xml_document document;
    pugi::xml_node rootNode = document.append_child("strands");
    rootNode.append_attribute("strand_count") = std::to_string(strands.size()).c_str();

    std::ostringstream text;
    auto writeVector = [&text](Vec3f const& v) {
        // A stream with default settings prints six significant digits, so 1.2345678 is written as
        // 1.23457; the cast to double does not change that.
        text << double(v.x) << ' ' << double(v.y) << ' ' << double(v.z);
    };
    for (std::size_t i = 0; i < strands.size(); ++i)
    {
        zkQuorStrand const& strand = strands[i];
        pugi::xml_node node = rootNode.append_child("strand");
        node.append_attribute("index") = std::to_string(i).c_str();
        node.append_attribute("count") = std::to_string(strand.positions.size()).c_str();

        // The one stream is reused throughout, so its text must be emptied first or the normal
        // would trail the previous strand's positions.
        text.str(std::string());
        writeVector(strand.surfaceNormal.normalized());
        node.append_attribute("normal") = text.str().c_str();

        text.str(std::string());
        for (std::size_t k = 0; k < strand.positions.size(); ++k)
        {
            if (k > 0)
                text << ' ';
            // staticOffset is added here, but the placement is not applied. Two vertices at (0, 0,
            // 0) and (0, 1, 0) with no offset give "0 0 0 0 1 0", six numbers for a count of 2.
            writeVector(strand.positions[k] + strand.staticOffset);
        }
        node.append_attribute("positions") = text.str().c_str();
    }
    // Written under a temporary name, synced and renamed into place, so that
    // a failed save or a crash leaves any earlier file as it was.
    std::string const temporary = ZK::FileReplace::temporaryFor(path);
    std::string problem;
    if (!document.save_file(temporary.c_str(), "\t", pugi::format_indent, pugi::encoding_auto))
    {
        ZK::FileReplace::discard(temporary);
        problem = "cannot write the new file";
    }
    else if (ZK::FileReplace::commit(temporary, path, problem))
        return true;
    ZK_LOG_ERROR("Could not write the fur description to \"" + path + "\": " + problem);
    return false;
}
