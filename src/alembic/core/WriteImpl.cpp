/*
 * Collects a tree of objects and properties in memory and writes it out as an archive. Sample
 * payloads go to the stream as they are set, with repeats and already written blocks left out,
 * while the properties keep only the resulting words, change indices and hashes. The structure
 * itself is written by finish, reached from close or the destructor, and it goes depth first
 * because a group can only be written once the words of its members are known. After that,
 * checkOpen refuses further changes.
 */
#include "alembic/core/WriteImpl.h"

#include "alembic/core/Hash.h"

#include <algorithm>
#include <exception>

namespace Alembic {
namespace Abc {
namespace Impl {
namespace {

// The format revision readers check: archives are written as release 1.8.12
// of the reference library writes them.
constexpr int32_t kLibraryVersion = 10812;
// Who wrote the archive: this library, named with the version of the system
// it is built with.
const char kVersionText[] = "Quor Alembic " QUOR_ALEMBIC_VERSION " (built " __DATE__ " " __TIME__ ")";

bool isStringPod(PlainOldDataType pod) { return pod == kStringPOD || pod == kWstringPOD; }

void appendRaw(std::string& out, const void* p, size_t n)
{
    out.append(static_cast<const char*>(p), n);
}

// Copies the value's bytes as they lie in memory. Callers name T to fix the width of the field in
// the file, whatever type the argument has.
template <class T>
void appendValue(std::string& out, T v)
{
    appendRaw(out, &v, sizeof(T));
}

// Keeps the first bytes of v in memory, which on a little-endian machine are the low ones: 300 in
// 2 bytes becomes 2c 01. The caller picks a width that holds the value.
void appendUint(std::string& out, uint64_t v, size_t bytes) { appendRaw(out, &v, bytes); }

void appendDigest(std::string& out, const Digest& d) { appendRaw(out, d.words, 16); }

Digest spooky(const std::string& s) { return spookyHash(s.data(), s.size()); }

void checkName(const std::string& name, const std::string& what)
{
    if (name.empty())
        throwException("Cannot create " + what + " without a name");
    // addObject joins names with '/' to form full paths, so a slash inside a name would make a
    // path ambiguous.
    if (name.find('/') != std::string::npos)
        throwException("Invalid " + what + " name \"" + name + "\": it contains '/'");
}

}  // namespace

// Lays the strings end to end, each closed by a zero, so {"ab", ""} becomes the four bytes 61 62
// 00 00. The zero is the only separator, which is why one inside a string is refused. numValues
// counts single strings, so callers multiply the element count by the extent.
std::string stringPayload(const DataType& dt, const void* values, size_t numValues)
{
    std::string out;
    if (dt.getPod() == kStringPOD)
    {
        const std::string* s = static_cast<const std::string*>(values);
        for (size_t i = 0; i < numValues; ++i)
        {
            if (s[i].find('\0') != std::string::npos)
                throwException("Cannot store a string containing a zero character");
            out += s[i];
            out += '\0';
        }
    }
    else
    {
        const std::wstring* s = static_cast<const std::wstring*>(values);
        for (size_t i = 0; i < numValues; ++i)
        {
            for (wchar_t c : s[i])
            {
                if (c == 0)
                    throwException("Cannot store a string containing a zero character");
                // Wide characters take 32 bits each in the file, whatever the width of wchar_t on
                // the platform.
                appendValue<uint32_t>(out, uint32_t(c));
            }
            appendValue<uint32_t>(out, 0);
        }
    }
    return out;
}

std::shared_ptr<WriteProperty> WriteProperty::find(const std::string& childName) const
{
    auto it = byName.find(childName);
    return it == byName.end() ? nullptr : children[it->second];
}

WriteArchive::WriteArchive(const std::string& fileName, const MetaData& metaData)
    : m_stream(fileName), m_metaData(metaData), m_top(std::make_shared<WriteObject>()),
      m_uncaught(std::uncaught_exceptions())
{
    // Set before the copy below, so that the top object's metadata and the archive's own both
    // carry it.
    m_metaData.setUnique("_ai_AlembicVersion", kVersionText);
    m_top->name = "ABC";
    m_top->fullName = "/";
    m_top->metaData = m_metaData;
    // Index 0 is the default sampling, and writeProperty leaves the index out of a header when it
    // is 0. m_maxSamples runs parallel to m_timeSamplings, so the two must grow together.
    m_timeSamplings.push_back(std::make_shared<TimeSampling>());
    m_maxSamples.push_back(0);
    // Header blocks: the two version numbers.
}

// An archive that was not closed is finished here, but a failure is swallowed because a destructor
// must not throw. Callers who need to learn of errors have to call close.
WriteArchive::~WriteArchive()
{
    if (m_closed)
        return;
    // More exceptions in flight than at construction means this object is being destroyed by
    // unwinding, so the half-built archive is abandoned. Comparing counts lets an archive that was
    // created during some other unwinding still finish normally.
    if (std::uncaught_exceptions() > m_uncaught)
    {
        m_stream.abandon();
        return;
    }
    try
    {
        finish();
    }
    catch (...)
    {
        m_stream.abandon();
    }
}

void WriteArchive::close()
{
    checkOpen();
    try
    {
        finish();
    }
    catch (...)
    {
        // finish sets this flag only after the hooks have run. If a hook throws, it has to be set
        // here, or the destructor would try to finish the archive again.
        m_closed = true;
        m_stream.abandon();
        throw;
    }
}

void WriteArchive::checkOpen() const
{
    if (m_closed)
        throwException("The archive " + fileName() + " is already closed");
}

// Equal samplings share one index, so adding the same one twice returns the first index and stores
// nothing.
uint32_t WriteArchive::addTimeSampling(const TimeSampling& ts)
{
    checkOpen();
    for (size_t i = 0; i < m_timeSamplings.size(); ++i)
        if (*m_timeSamplings[i] == ts)
            return uint32_t(i);
    if (m_timeSamplings.size() >= 0xffffffffu)
        throwException("Too many time samplings");
    m_timeSamplings.push_back(std::make_shared<TimeSampling>(ts));
    m_maxSamples.push_back(0);
    return uint32_t(m_timeSamplings.size() - 1);
}

// The range check also serves addProperty and setTimeSampling, which call this just for the
// exception and drop the result.
TimeSamplingPtr WriteArchive::timeSampling(uint32_t index) const
{
    if (index >= m_timeSamplings.size())
        throwException("Invalid index provided to getTimeSampling: " + std::to_string(index));
    return m_timeSamplings[index];
}

std::shared_ptr<WriteObject> WriteArchive::addObject(WriteObject& parent, const std::string& name,
                                                     const MetaData& md)
{
    checkOpen();
    checkName(name, "an object");
    if (parent.byName.count(name))
        throwException("Object " + parent.fullName + " already has a child named " + name);
    auto o = std::make_shared<WriteObject>();
    o->name = name;
    // The top object's path is already "/", so joining with another slash would give "//a" instead
    // of "/a".
    o->fullName = parent.fullName == "/" ? "/" + name : parent.fullName + "/" + name;
    o->metaData = md;
    // The size is taken before the push, so it is the position the new child gets.
    parent.byName.emplace(name, parent.children.size());
    parent.children.push_back(o);
    return o;
}

std::shared_ptr<WriteProperty> WriteArchive::addProperty(WriteProperty& parent,
                                                         const std::string& name, PropertyType type,
                                                         const MetaData& md, const DataType& dt,
                                                         uint32_t tsIndex)
{
    checkOpen();
    checkName(name, "a property");
    if (parent.byName.count(name))
        throwException("A property named " + name + " already exists in " +
                       (parent.name.empty() ? std::string("this compound") : parent.name));
    // Compounds hold no samples themselves, so their data type and sampling index are not checked.
    if (type != kCompoundProperty)
    {
        if (dt.getPod() >= kNumPlainOldDataTypes || dt.getExtent() == 0)
            throwException("Invalid data type for property " + name);
        timeSampling(tsIndex);
    }
    auto p = std::make_shared<WriteProperty>();
    p->name = name;
    p->type = type;
    p->metaData = md;
    p->dataType = dt;
    p->timeSamplingIndex = tsIndex;
    parent.byName.emplace(name, parent.children.size());
    parent.children.push_back(p);
    return p;
}

void WriteArchive::setTimeSampling(WriteProperty& p, uint32_t index)
{
    checkOpen();
    timeSampling(index);
    // Samples already accepted were counted against the old sampling, and the header has room for
    // one index only. Setting the same index again is allowed.
    if (p.numSamples > 0 && index != p.timeSamplingIndex)
        throwException("Cannot change the time sampling of " + p.name +
                       " after samples were written");
    p.timeSamplingIndex = index;
}

// p.numSamples is the index of the sample about to be written. An acyclic sampling has no period
// to extend it, so one with 3 stored times takes samples 0 to 2 and refuses the next.
void WriteArchive::checkSampleCount(const WriteProperty& p) const
{
    checkOpen();
    const TimeSampling& ts = *m_timeSamplings[p.timeSamplingIndex];
    if (ts.getTimeSamplingType().isAcyclic() && p.numSamples >= ts.getNumStoredTimes())
        throwException("Cannot write sample " + std::to_string(p.numSamples) + " of " + p.name +
                       ": its acyclic time sampling has only " +
                       std::to_string(ts.getNumStoredTimes()) + " times");
}

// For a one-dimensional array of fixed-size elements the count follows from the payload size: 36
// bytes of three 4-byte floats each make 3 elements. Strings vary in length, so their dimensions
// are written out even at rank 1.
uint64_t WriteArchive::writeDims(const WriteProperty& p, const Dimensions& dims)
{
    if (!isStringPod(p.dataType.getPod()) && dims.rank() == 1)
        return Ogawa::kEmptyData;
    std::string bytes;
    for (size_t i = 0; i < dims.rank(); ++i)
        appendValue<uint64_t>(bytes, dims[i]);
    return m_stream.writeData(bytes.data(), bytes.size());
}

// Adds one sample; dims is null for scalars. Words hold one entry per stored sample, or a data and
// a dimensions entry for arrays. Repeats before the first change and after the last are not
// stored, those in between are: samples A A B B C leave A B B C, with firstChanged 2 and
// lastChanged 4.
void WriteArchive::store(WriteProperty& p, const uint8_t* payload, uint64_t size,
                         const Digest& key, const Dimensions* dims)
{
    const bool isArray = dims != nullptr;
    Digest digest = key;
    // An array's digest covers its dimensions as well, so the same bytes in another shape change
    // the property's hash.
    if (isArray)
    {
        std::string d;
        for (size_t i = 0; i < dims->rank(); ++i)
            appendValue<uint64_t>(d, (*dims)[i]);
        appendDigest(d, key);
        digest = spooky(d);
    }
    const bool same = p.numSamples > 0 && size == p.lastSize && key == p.lastKey &&
                      (!isArray || *dims == p.lastDims);
    if (!same)
    {
        // Repeats since the last change were only counted. Now that a new value follows, they need
        // entries of their own, or the stored position of this sample could not be worked out from
        // firstChanged.
        if (p.firstChanged != 0)
            for (size_t i = p.lastChanged + 1; i < p.numSamples; ++i)
            {
                p.words.push_back(p.lastDataWord);
                if (isArray)
                    p.words.push_back(writeDims(p, p.lastDims));
            }
        uint64_t word = Ogawa::kEmptyData;
        if (size > 0)
        {
            // Blocks are shared across the whole archive by size and key, without comparing the
            // bytes. Fixed-size types all use 0 here, so equal bytes are shared between them,
            // while the two string kinds stay apart.
            const BlockKey bk{size, isStringPod(p.dataType.getPod()) ? int(p.dataType.getPod()) : 0,
                              key};
            auto it = m_blocks.find(bk);
            if (it != m_blocks.end())
                word = it->second;
            else
            {
                // The key is written in front of the payload, so a stored block is 16 bytes longer
                // than its sample.
                word = m_stream.writeData(key.words, 16, payload, size_t(size));
                m_blocks.emplace(bk, word);
            }
        }
        p.words.push_back(word);
        if (isArray)
        {
            p.words.push_back(writeDims(p, *dims));
            p.lastDims = *dims;
        }
        if (p.numSamples > 0)
        {
            // 0 can stand for "never changed", because the first sample has nothing to differ
            // from.
            if (p.firstChanged == 0)
                p.firstChanged = p.numSamples;
            p.lastChanged = p.numSamples;
        }
        p.lastDataWord = word;
        p.lastSize = size;
        p.lastKey = key;
    }
    // Repeats are folded in as well, so the hash depends on the number and order of samples and
    // not just on the stored ones.
    if (p.numSamples == 0)
        p.runningHash = digest;
    else
        spookyShortEnd(p.runningHash.words[0], p.runningHash.words[1], digest.words[0],
                       digest.words[1]);
    p.lastDigest = digest;
    ++p.numSamples;
}

void WriteArchive::setScalarSample(WriteProperty& p, const void* values)
{
    checkSampleCount(p);
    if (p.type != kScalarProperty)
        throwException("Property " + p.name + " is not a scalar property");
    if (isStringPod(p.dataType.getPod()))
    {
        // A scalar sample is one element, so values must point to as many strings as the extent
        // says.
        const std::string bytes = stringPayload(p.dataType, values, p.dataType.getExtent());
        store(p, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
              murmur3Key(bytes.data(), bytes.size()), nullptr);
    }
    else
    {
        const size_t n = p.dataType.getNumBytes();
        store(p, static_cast<const uint8_t*>(values), n, murmur3Key(values, n), nullptr);
    }
}

void WriteArchive::setArraySample(WriteProperty& p, const ArraySample& sample)
{
    checkSampleCount(p);
    if (p.type != kArrayProperty)
        throwException("Property " + p.name + " is not an array property");
    if (sample.getDataType() != p.dataType)
        throwException("Sample of type " + std::string(PODName(sample.getDataType().getPod())) +
                       "[" + std::to_string(int(sample.getDataType().getExtent())) +
                       "] does not fit property " + p.name + " of type " +
                       PODName(p.dataType.getPod()) + "[" +
                       std::to_string(int(p.dataType.getExtent())) + "]");
    Dimensions dims = sample.getDimensions();
    // A sample without dimensions is treated as a one-dimensional array of zero elements.
    if (dims.rank() == 0)
        dims = Dimensions(0);
    const size_t count = dims.numPoints();
    if (count > 0 && !sample.getData())
        throwException("Array sample of " + p.name + " has elements but no data");
    // Both flags can only go from true to false, and writeProperty reads them when it builds the
    // header. An empty sample clears the first but leaves homogeneous alone.
    if (count != 1)
        p.allOneElement = false;
    if (count > 0 && p.dataType.getExtent() > 1)
        p.homogeneous = false;
    if (isStringPod(p.dataType.getPod()))
    {
        const std::string bytes =
            stringPayload(p.dataType, sample.getData(), count * p.dataType.getExtent());
        // Every string adds at least its terminator, so the payload is empty only when there are
        // no elements. The digest then keeps its default value, as in ArraySample::getKey.
        store(p, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
              bytes.empty() ? Digest() : murmur3Key(bytes.data(), bytes.size()), &dims);
    }
    else
    {
        const uint64_t size = uint64_t(count) * p.dataType.getNumBytes();
        const uint8_t* data = static_cast<const uint8_t*>(sample.getData());
        store(p, data, size, size ? murmur3Key(data, size_t(size)) : Digest(), &dims);
    }
}

// Has the effect of setting an equal sample again, without needing its data: the last digest goes
// into the running hash and the count grows. No word is added; store fills the gap if a different
// sample comes later.
void WriteArchive::setFromPrevious(WriteProperty& p)
{
    checkSampleCount(p);
    if (p.numSamples == 0)
        throwException("Cannot repeat the previous sample of " + p.name + ": it has none");
    spookyShortEnd(p.runningHash.words[0], p.runningHash.words[1], p.lastDigest.words[0],
                   p.lastDigest.words[1]);
    ++p.numSamples;
}

// Returns 0 for empty metadata, 1 to 254 for a place in the shared table, counted from 1, and 255
// when the caller must write the text into its own record.
uint8_t WriteArchive::metaDataIndex(const std::string& s)
{
    if (s.empty())
        return 0;
    auto it = m_metaDataIndex.find(s);
    if (it != m_metaDataIndex.end())
        return it->second;
    // The table stores each length in one byte, and 255 is taken as the in-line mark, so longer
    // strings and those after the 254th entry stay out.
    if (s.size() > 255 || m_metaDataTable.size() >= 254)
        return 255;
    m_metaDataTable.push_back(s);
    const uint8_t index = uint8_t(m_metaDataTable.size());
    m_metaDataIndex.emplace(s, index);
    return index;
}

// Writes the property's group and returns its word and hash, and appends its header to the
// parent's record. Compounds recurse first, so the headers stand in the same order as the groups.
WriteArchive::Written WriteArchive::writeProperty(const WriteProperty& p, std::string& record)
{
    const std::string md = p.metaData.serialize();
    Written out;
    if (p.type == kCompoundProperty)
    {
        std::vector<uint64_t> groups;
        std::string headers, hashInput;
        for (const auto& child : p.children)
        {
            const Written w = writeProperty(*child, headers);
            groups.push_back(w.word);
            appendDigest(hashInput, w.hash);
        }
        if (!groups.empty())
        {
            // The block of headers is the last member of the group, after the children. An empty
            // compound has neither.
            groups.push_back(m_stream.writeData(headers.data(), headers.size()));
            out.word = m_stream.writeGroup(groups);
        }
        else
            out.word = Ogawa::kEmptyGroup;
        hashInput += p.name;
        hashInput += md;
        out.hash = spooky(hashInput);

        const uint8_t mdIndex = metaDataIndex(md);
        const size_t largest = std::max(md.size(), p.name.size());
        // The hint tells how wide the size fields are: 0, 1 or 2 for 1, 2 or 4 bytes. A name of
        // 300 characters gives hint 1, and all sizes in this record then take 2 bytes.
        const uint32_t hint = largest <= 255 ? 0 : largest <= 65535 ? 1 : 2;
        const size_t field = size_t(1) << hint;
        appendValue<uint32_t>(record, (hint << 2) | (uint32_t(mdIndex) << 20));
        appendUint(record, p.name.size(), field);
        record += p.name;
        if (mdIndex == 255)
        {
            appendUint(record, md.size(), field);
            record += md;
        }
        return out;
    }

    const bool isArray = p.type == kArrayProperty;
    out.word = m_stream.writeGroup(p.words);

    const TimeSampling& ts = *m_timeSamplings[p.timeSamplingIndex];
    index_t& maxSamples = m_maxSamples[p.timeSamplingIndex];
    // A property whose samples are all equal counts as a single sample, however many were set: 100
    // equal ones give 1, none gives 0.
    const index_t counted = p.firstChanged == 0 && p.numSamples > 0 ? 1 : index_t(p.numSamples);
    maxSamples = std::max(maxSamples, counted);

    std::string hashInput = p.name + md;
    appendValue<uint8_t>(hashInput, uint8_t(p.dataType.getPod()));
    appendValue<uint8_t>(hashInput, p.dataType.getExtent());
    if (!isArray)
        appendValue<uint8_t>(hashInput, 0);
    appendValue<double>(hashInput, ts.getTimeSamplingType().getTimePerCycle());
    appendValue<uint32_t>(hashInput, uint32_t(ts.getNumStoredTimes()));
    for (chrono_t t : ts.getStoredTimes())
        appendValue<double>(hashInput, t);
    if (p.numSamples > 0)
        appendDigest(hashInput, p.runningHash);
    out.hash = spooky(hashInput);

    const uint8_t mdIndex = metaDataIndex(md);
    // One width serves all the fields below, so the largest value decides. The change indices need
    // no check, as they are below the sample count.
    const size_t largest = std::max({md.size(), p.name.size(), p.numSamples,
                                     size_t(p.timeSamplingIndex)});
    const uint32_t hint = largest <= 255 ? 0 : largest <= 65535 ? 1 : 2;
    const size_t field = size_t(1) << hint;
    // The low two bits give the kind: 1 for a scalar, 2 for an array, 3 for an array whose samples
    // all had exactly one element. Compounds leave them at 0.
    uint32_t info = isArray ? (p.allOneElement ? 3u : 2u) : 1u;
    info |= hint << 2;
    info |= uint32_t(p.dataType.getPod()) << 4;
    const bool hasTs = p.timeSamplingIndex != 0;
    if (hasTs)
        info |= 0x100;
    const bool constant = p.firstChanged == 0 && p.lastChanged == 0;
    // Changes that start at sample 1 and run to the last sample leave nothing out of the words, so
    // the indices need not be written. A B C qualifies with 1 and 2; A A B B C, with 2 and 4, sets
    // 0x200 and writes both.
    const bool plainChange = p.firstChanged == 1 && p.lastChanged + 1 == p.numSamples;
    if (constant)
        info |= 0x800;
    else if (!plainChange)
        info |= 0x200;
    if (!isArray || p.homogeneous)
        info |= 0x400;
    info |= uint32_t(p.dataType.getExtent()) << 12;
    info |= uint32_t(mdIndex) << 20;
    appendValue<uint32_t>(record, info);
    appendUint(record, p.numSamples, field);
    // The bits set above announce which optional fields follow, so these conditions must agree
    // with them and the order must stay as it is.
    if (!constant && !plainChange)
    {
        appendUint(record, p.firstChanged, field);
        appendUint(record, p.lastChanged, field);
    }
    if (hasTs)
        appendUint(record, p.timeSamplingIndex, field);
    appendUint(record, p.name.size(), field);
    record += p.name;
    if (mdIndex == 255)
    {
        appendUint(record, md.size(), field);
        record += md;
    }
    return out;
}

// An object's group holds its property compound first, then one group per child, and last a data
// block with the children's header records. The object's own header goes into the parent's record.
WriteArchive::Written WriteArchive::writeObject(const WriteObject& o, std::string& record)
{
    // The object's own compound: its properties' groups and headers.
    std::vector<uint64_t> groups;
    std::string propHeaders, propHashes;
    std::vector<uint64_t> propGroups;
    for (const auto& p : o.properties->children)
    {
        const Written w = writeProperty(*p, propHeaders);
        propGroups.push_back(w.word);
        appendDigest(propHashes, w.hash);
    }
    uint64_t propsWord = Ogawa::kEmptyGroup;
    if (!propGroups.empty())
    {
        propGroups.push_back(m_stream.writeData(propHeaders.data(), propHeaders.size()));
        propsWord = m_stream.writeGroup(propGroups);
    }
    groups.push_back(propsWord);

    std::string childRecords, childHashes;
    for (const auto& c : o.children)
    {
        const Written w = writeObject(*c, childRecords);
        groups.push_back(w.word);
        appendDigest(childHashes, w.hash);
    }
    const Digest propertiesHash = spooky(propHashes);
    const Digest childrenHash = o.children.empty() ? Digest() : spooky(childHashes);
    // The two digests close the block, so even an object without children has one of 32 bytes.
    appendDigest(childRecords, propertiesHash);
    appendDigest(childRecords, childrenHash);
    groups.push_back(m_stream.writeData(childRecords.data(), childRecords.size()));

    Written out;
    out.word = m_stream.writeGroup(groups);
    const std::string md = o.metaData.serialize();
    // Child hashes are part of the input, so a change anywhere below an object alters the hashes
    // of all objects above it.
    std::string hashInput = childHashes;
    appendDigest(hashInput, propertiesHash);
    hashInput += md;
    hashInput += o.name;
    out.hash = spooky(hashInput);

    // Returning here also keeps the top object's metadata out of the shared table; finish writes
    // the archive's metadata as a block of its own.
    if (&o == m_top.get())
        return out;  // the top object has no header record
    const uint8_t mdIndex = metaDataIndex(md);
    appendValue<uint32_t>(record, uint32_t(o.name.size()));
    record += o.name;
    appendValue<uint8_t>(record, mdIndex);
    if (mdIndex == 255)
    {
        appendValue<uint32_t>(record, uint32_t(md.size()));
        record += md;
    }
    return out;
}

void WriteArchive::addCloseHook(std::function<void()> hook)
{
    checkOpen();
    m_closeHooks.push_back(std::move(hook));
}

void WriteArchive::finish()
{
    std::vector<std::function<void()>> hooks;
    // The list is emptied before the loop, so a hook that registers another cannot disturb the
    // iteration. Hooks run while the archive still counts as open and may therefore add properties
    // and samples.
    hooks.swap(m_closeHooks);
    for (auto& hook : hooks)
        hook();
    m_closed = true;
    std::vector<uint64_t> root(6);
    const int32_t formatVersion = 0;
    root[0] = m_stream.writeData(&formatVersion, 4);
    root[1] = m_stream.writeData(&kLibraryVersion, 4);
    std::string unusedRecord;
    // Must come before the samplings and the metadata table are written: this walk fills in
    // m_maxSamples and m_metaDataTable.
    root[2] = writeObject(*m_top, unusedRecord).word;
    const std::string md = m_metaData.serialize();
    root[3] = m_stream.writeData(md.data(), md.size());

    std::string samplings;
    for (size_t i = 0; i < m_timeSamplings.size(); ++i)
    {
        const TimeSampling& ts = *m_timeSamplings[i];
        // The field has 32 bits, so larger counts are capped rather than wrapped.
        appendValue<uint32_t>(samplings, uint32_t(std::min<index_t>(m_maxSamples[i], 0xffffffff)));
        appendValue<double>(samplings, ts.getTimeSamplingType().getTimePerCycle());
        appendValue<uint32_t>(samplings, uint32_t(ts.getNumStoredTimes()));
        for (chrono_t t : ts.getStoredTimes())
            appendValue<double>(samplings, t);
    }
    root[4] = m_stream.writeData(samplings.data(), samplings.size());

    std::string table;
    for (const auto& s : m_metaDataTable)
    {
        // The length fits one byte because metaDataIndex lets nothing above 255 characters into
        // the table.
        appendValue<uint8_t>(table, uint8_t(s.size()));
        table += s;
    }
    root[5] = m_stream.writeData(table.data(), table.size());
    // The root group comes last, since it needs the words of all six blocks, and its own word is
    // what the stream is finished with.
    m_stream.finish(m_stream.writeGroup(root));
}

}  // namespace Impl

// Hashes the same bytes setArraySample would, so the key matches the one stored with the sample's
// block. Strings are therefore hashed in their zero-terminated form and not as objects in memory.
ArraySampleKey ArraySample::getKey() const
{
    ArraySampleKey k;
    k.origPOD = k.readPOD = m_dataType.getPod();
    const size_t count = size();
    if (m_dataType.getPod() == kStringPOD || m_dataType.getPod() == kWstringPOD)
    {
        const std::string bytes = Impl::stringPayload(m_dataType, m_data, count * m_dataType.getExtent());
        k.numBytes = bytes.size();
        if (!bytes.empty())
            k.digest = murmur3Key(bytes.data(), bytes.size());
    }
    else
    {
        k.numBytes = uint64_t(count) * m_dataType.getNumBytes();
        if (k.numBytes)
            k.digest = murmur3Key(m_data, size_t(k.numBytes));
    }
    return k;
}

}  // namespace Abc
}  // namespace Alembic
