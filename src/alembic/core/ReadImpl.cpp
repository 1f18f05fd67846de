/*
 * Parses an Ogawa file into a tree of objects and properties and decodes samples on request. The
 * constructor does the whole structural pass: readRoot checks the versions, loads the time
 * samplings and the metadata table, walks objects and compounds recursively, and finally links
 * instances. That order matters, because object and property headers refer to the two tables by
 * index. Apart from instance sources, sample contents are fetched later by readScalar, readArray,
 * readDimensions and readKey, which rely on the index ranges that readCompound has checked.
 * Malformed headers throw, while an instance path that leads nowhere just leaves the object
 * without a target.
 */
#include "alembic/core/ReadImpl.h"

#include <algorithm>
#include <limits>

namespace Alembic {
namespace Abc {
namespace Impl {
namespace {

// Bounds the recursion, whose depth is dictated by the file, and the length of instance chains.
// Objects and compounds share one depth count, as readObject passes its own depth plus one to
// readCompound.
constexpr size_t kMaxDepth = 1000;
// A time per cycle with exactly these bits marks an acyclic sampling. readTimeSamplings compares
// the bits as an integer, not the doubles.
constexpr uint64_t kAcyclicBits = 0x7F9FFFFFFFFFFFFFULL;

[[noreturn]] void invalid(const std::string& why)
{
    throwException("Invalid Alembic file: " + why);
}

// Reads little-endian fields from a byte range, never past its end.
class Cursor
{
public:
    Cursor(const uint8_t* p, uint64_t size) : m_p(p), m_end(p + size) {}
    uint64_t remaining() const { return uint64_t(m_end - m_p); }
    bool atEnd() const { return m_p == m_end; }
    // Copies into the low bytes of a zeroed value, which relies on a little-endian host. At most 8
    // bytes may be asked for, the size of v.
    uint64_t readUint(size_t bytes)
    {
        need(bytes);
        uint64_t v = 0;
        std::memcpy(&v, m_p, bytes);
        m_p += bytes;
        return v;
    }
    double readDouble()
    {
        need(8);
        double d;
        std::memcpy(&d, m_p, 8);
        m_p += 8;
        return d;
    }
    std::string readString(uint64_t n)
    {
        need(n);
        std::string s(reinterpret_cast<const char*>(m_p), size_t(n));
        m_p += n;
        return s;
    }

private:
    // Compares n with what is left instead of adding it to the pointer, so a huge length from the
    // file cannot overflow the test.
    void need(uint64_t n) const
    {
        if (remaining() < n)
            invalid("a header block ends early");
    }
    const uint8_t* m_p;
    const uint8_t* m_end;
};

bool isStringPod(PlainOldDataType pod) { return pod == kStringPOD || pod == kWstringPOD; }

// Product of the dimensions stored in a dimensions block; false when the
// block is absent or malformed.
bool storedDimensions(const Ogawa::DataView& v, Dimensions& dims)
{
    // Each dimension takes 8 bytes, so a block of 16 bytes has rank 2. An empty block counts as
    // absent, and the callers then fall back to one dimension.
    if (v.size < 8 || v.size % 8 != 0)
        return false;
    const size_t rank = size_t(v.size / 8);
    dims.setRank(rank);
    uint64_t product = 1;
    for (size_t i = 0; i < rank; ++i)
    {
        uint64_t d;
        std::memcpy(&d, v.data + 8 * i, 8);
        // Divides to detect overflow before multiplying. A zero dimension skips the division and
        // makes the product 0, where it stays.
        if (d != 0 && product > std::numeric_limits<uint64_t>::max() / d)
            return false;
        product *= d;
        dims[i] = size_t(d);
    }
    return true;
}

// Decodes one string and moves p past its terminator, so repeated calls walk through a packed
// block. The end of the block also ends a string, and calls made after that return empty strings.
template <class CHAR>
std::basic_string<CHAR> nextString(const uint8_t*& p, const uint8_t* end)
{
    // Wide characters take 4 bytes each in the file, whatever the size of wchar_t.
    constexpr size_t unit = sizeof(CHAR) == 1 ? 1 : 4;
    std::basic_string<CHAR> s;
    while (size_t(end - p) >= unit)
    {
        uint32_t u = 0;
        std::memcpy(&u, p, unit);
        p += unit;
        if (u == 0)
            break;
        s.push_back(CHAR(u));
    }
    return s;
}

// Counts the complete strings in a payload: the bytes of ab and c, each followed by a zero, give
// 2. A last string without its terminator is not counted, nor are odd bytes after the last full
// 4-byte unit of wide text.
size_t countTerminators(const uint8_t* p, uint64_t size, PlainOldDataType pod)
{
    size_t n = 0;
    if (pod == kStringPOD)
    {
        for (uint64_t i = 0; i < size; ++i)
            n += p[i] == 0;
    }
    else
    {
        for (uint64_t i = 0; i + 4 <= size; i += 4)
        {
            uint32_t u;
            std::memcpy(&u, p + i, 4);
            n += u == 0;
        }
    }
    return n;
}

// The caller provides room for count strings in out. If the payload runs out early, the remaining
// ones become empty.
template <class CHAR>
void splitStrings(const uint8_t* p, uint64_t size, std::basic_string<CHAR>* out, size_t count)
{
    const uint8_t* end = p + size;
    for (size_t i = 0; i < count; ++i)
        out[i] = nextString<CHAR>(p, end);
}

}  // namespace

// Maps a sample number to its slot among the stored samples, since repeats at the start and the
// end are stored once. With firstChanged 3 and lastChanged 5, samples 0 to 2 share slot 0, samples
// 3, 4 and 5 use slots 1, 2 and 3, and later numbers stay at slot 3. Both at 0 means a constant
// property with one slot. The number is not checked against numSamples.
size_t ReadProperty::storedIndex(size_t i) const
{
    if (firstChanged == 0 && lastChanged == 0)
        return 0;
    if (i < firstChanged)
        return 0;
    if (i >= lastChanged)
        return lastChanged - firstChanged + 1;
    return i - firstChanged + 1;
}

const ReadProperty* ReadCompound::find(const std::string& name) const
{
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : properties[it->second].get();
}

ReadArchive::ReadArchive(const std::string& fileName) : m_streams(fileName)
{
    m_top.header = ObjectHeader("ABC", "/", MetaData());
    readRoot();
}

// Several parents may refer to the same group, so a small file could unfold into an enormous tree.
// Allowing one node per 8 bytes, the size of a group word, stops that: 800 bytes permit 100 nodes.
void ReadArchive::countNode()
{
    if (++m_nodes > m_streams.size() / 8)
        invalid("more objects and properties than the file can hold");
}

void ReadArchive::readRoot()
{
    if (Ogawa::isDataWord(m_streams.rootOffset()))
        throwException("Invalid Alembic file.");
    const std::vector<uint64_t> root = m_streams.readGroup(m_streams.rootOffset());
    // The root slots are, in order, archive version, library version, top object, archive
    // metadata, time samplings and metadata table. The top object is the one group among them;
    // slots after the sixth are ignored.
    if (root.size() < 6 || !Ogawa::isDataWord(root[0]) || !Ogawa::isDataWord(root[1]) ||
        Ogawa::isDataWord(root[2]) || !Ogawa::isDataWord(root[3]) ||
        !Ogawa::isDataWord(root[4]) || !Ogawa::isDataWord(root[5]))
        throwException("Invalid Alembic file.");

    const Ogawa::DataView version = m_streams.readData(root[0]);
    // Keeps -1 when the block is not 4 bytes long, so the check below rejects that case too.
    m_archiveVersion = -1;
    if (version.size == 4)
        std::memcpy(&m_archiveVersion, version.data, 4);
    if (m_archiveVersion != 0)
        throwException("Unsupported file version detected: " + std::to_string(m_archiveVersion));

    const Ogawa::DataView library = m_streams.readData(root[1]);
    // A block of the wrong size leaves 0 here, which fails the minimum below.
    m_libraryVersion = 0;
    if (library.size == 4)
        std::memcpy(&m_libraryVersion, library.data, 4);
    if (m_libraryVersion < 9999)
        throwException("Unsupported Alembic version detected: " + std::to_string(m_libraryVersion));

    const Ogawa::DataView md = m_streams.readData(root[3]);
    m_archiveMetaData.deserialize(
        std::string(reinterpret_cast<const char*>(md.data), size_t(md.size)));
    m_top.header = ObjectHeader("ABC", "/", m_archiveMetaData);

    readTimeSamplings(root[4]);
    readMetaDataTable(root[5]);
    readObject(m_top, root[2], 0);
    resolveInstances(m_top);
}

// Works in two phases. The recursion first records instanceSource throughout the tree; then the
// call for the root, the object without a parent, sets the targets. They cannot be merged, because
// a source path may lead through other instances whose own sources must be known by then.
void ReadArchive::resolveInstances(ReadObject& obj)
{
    obj.shownHeader = obj.header;
    const ReadProperty* source = obj.properties.find(".instanceSource");
    if (obj.header.getMetaData().get("isInstance") == "1")
    {
        // The conditional produces a temporary DataType, and binding it to the const reference
        // keeps it alive to the end of the block.
        const DataType& dt = source ? source->header.getDataType() : DataType();
        // readScalar writes as many strings as the extent says, and instanceSource is a single
        // string, so the extent has to be exactly 1.
        if (source && source->header.isScalar() && dt.getPod() == kStringPOD && dt.getExtent() == 1 &&
            source->numSamples > 0)
        {
            try
            {
                readScalar(*source, 0, &obj.instanceSource);
            }
            catch (const Exception&)
            {
                // An unreadable source is treated like an absent one, so it does not make the
                // whole archive fail to open.
                obj.instanceSource.clear();
            }
        }
        // The non-empty text keeps the object recognizable as an instance. As it does not start
        // with '/', resolvePath returns null for it and no target is set.
        if (obj.instanceSource.empty())
            obj.instanceSource = "(no source)";
    }
    for (auto& child : obj.children)
        resolveInstances(*child);
    if (obj.parent == nullptr)
    {
        // Every instance of the archive, once the whole tree is known.
        std::vector<ReadObject*> pending{&obj};
        while (!pending.empty())
        {
            ReadObject* o = pending.back();
            pending.pop_back();
            for (auto& child : o->children)
                pending.push_back(child.get());
            if (o->instanceSource.empty())
                continue;
            std::vector<const ReadObject*> open;
            const ReadObject* target = followInstance(*o, open);
            // An instance of itself or of an object above it would hold itself.
            for (const ReadObject* up = o; target && up; up = up->parent)
                if (up == target)
                    target = nullptr;
            o->instanceTarget = target;
            // The instance keeps its own name and path and shows the metadata of its target. The
            // header as read from the file stays in o->header.
            if (target)
                o->shownHeader = ObjectHeader(o->header.getName(), o->header.getFullName(),
                                              target->header.getMetaData());
        }
    }
}

// Returns obj itself if it is no instance, otherwise the object at the end of its chain, or null.
// open holds the instances now being resolved: if /a points to /b and /b to /a, the search from /a
// meets /a again and gives up. It recurses by way of resolvePath, which calls back here for path
// components.
const ReadObject* ReadArchive::followInstance(const ReadObject& obj,
                                              std::vector<const ReadObject*>& open) const
{
    if (obj.instanceSource.empty())
        return &obj;
    if (std::find(open.begin(), open.end(), &obj) != open.end() || open.size() > kMaxDepth)
        return nullptr;
    open.push_back(&obj);
    const ReadObject* target = resolvePath(obj.instanceSource, open);
    // Removed once resolved, so the same instance may appear again further along a path without
    // being taken for a cycle.
    open.pop_back();
    return target;
}

const ReadObject* ReadArchive::resolvePath(const std::string& path,
                                           std::vector<const ReadObject*>& open) const
{
    // Paths have to be absolute, as the walk starts at the top object.
    if (path.empty() || path[0] != '/')
        return nullptr;
    const ReadObject* at = &m_top;
    size_t pos = 1;
    while (pos < path.size())
    {
        // When no slash follows, min turns npos into the path length, so the last component is
        // taken whole.
        const size_t slash = std::min(path.find('/', pos), path.size());
        const std::string name = path.substr(pos, slash - pos);
        pos = slash + 1;
        // Skips the empty components of doubled or trailing slashes, so /a//b/ means the same as
        // /a/b.
        if (name.empty())
            continue;
        // A path through an instance continues inside its target.
        at = followInstance(*at, open);
        if (!at)
            return nullptr;
        auto it = at->byName.find(name);
        if (it == at->byName.end())
            return nullptr;
        at = at->children[it->second].get();
    }
    // A path that names the top object, such as a lone slash, yields no target. The last component
    // is followed as well, so the result is not itself an instance.
    return at == &m_top ? nullptr : followInstance(*at, open);
}

void ReadArchive::readTimeSamplings(uint64_t word)
{
    const Ogawa::DataView v = m_streams.readData(word);
    Cursor c(v.data, v.size);
    while (!c.atEnd())
    {
        // The fixed part of a record: 4 bytes for the maximum sample count, 8 for the time per
        // cycle and 4 for the number of times.
        if (c.remaining() < 16)
            invalid("a time sampling record ends early");
        const uint32_t maxSamples = uint32_t(c.readUint(4));
        const double timePerCycle = c.readDouble();
        const uint64_t count = c.readUint(4);
        // Limits the count by the bytes left before the vector is allocated: 3 times need 24 more
        // bytes.
        if (count == 0 || count > c.remaining() / 8)
            invalid("a time sampling record has a wrong number of times");
        std::vector<chrono_t> times(static_cast<size_t>(count));
        for (auto& t : times)
            t = c.readDouble();
        uint64_t bits;
        std::memcpy(&bits, &timePerCycle, 8);
        try
        {
            // The acyclic marker is tested first and so wins even with a single time. Otherwise
            // one time means uniform sampling, and several mean a cycle with that many samples.
            TimeSamplingType type =
                bits == kAcyclicBits ? TimeSamplingType(TimeSamplingType::kAcyclic)
                : count == 1         ? TimeSamplingType(timePerCycle)
                                     : TimeSamplingType(uint32_t(count), timePerCycle);
            m_timeSamplings.push_back(std::make_shared<TimeSampling>(type, times));
        }
        catch (const Exception& e)
        {
            invalid(std::string("time sampling ") + std::to_string(m_timeSamplings.size()) +
                    ": " + e.what());
        }
        m_maxSamples.push_back(index_t(maxSamples));
    }
    // An empty block still gives one default sampling, so index 0 is valid in any archive.
    // m_maxSamples grows in step with m_timeSamplings, and both share the same index.
    if (m_timeSamplings.empty())
    {
        m_timeSamplings.push_back(std::make_shared<TimeSampling>());
        m_maxSamples.push_back(0);
    }
}

void ReadArchive::readMetaDataTable(uint64_t word)
{
    const Ogawa::DataView v = m_streams.readData(word);
    if (v.size > 65536)
        invalid("the metadata table is too large");
    Cursor c(v.data, v.size);
    while (!c.atEnd())
    {
        // An entry is a one-byte length followed by its text, so it holds at most 255 bytes.
        const uint64_t len = c.readUint(1);
        m_metaDataTable.push_back(c.readString(len));
    }
}

// Index 0 stands for no metadata and takes no place in the table, so index 1 is its first entry.
std::string ReadArchive::metaDataAt(size_t index) const
{
    if (index == 0)
        return std::string();
    if (index - 1 >= m_metaDataTable.size())
        invalid("a metadata index beyond the metadata table");
    return m_metaDataTable[index - 1];
}

// Reads one object group: the properties in slot 0, then a group per child in the order of the
// header records, and the headers block last. An object with two children thus needs at least 4
// slots.
void ReadArchive::readObject(ReadObject& obj, uint64_t groupWord, size_t depth)
{
    if (depth > kMaxDepth)
        invalid("objects nested too deeply");
    // m_openGroups lists the groups from the root down to here, for objects and compounds
    // together. Just a group inside itself is refused; siblings may share one.
    if (std::find(m_openGroups.begin(), m_openGroups.end(), groupWord) != m_openGroups.end())
        invalid("an object contains itself");
    countNode();
    const std::vector<uint64_t> children = m_streams.readGroup(groupWord);
    // Every object group holds its properties (the empty group when there are
    // none) and its headers block.
    obj.dataMissing = children.size() < 2;
    if (children.empty())
        return;
    m_openGroups.push_back(groupWord);

    const Ogawa::DataView headers = m_streams.readData(children.back());
    // The last 32 bytes of the block are not header records. Testing the size first keeps the
    // unsigned subtraction below from wrapping.
    if (headers.size < 32)
        invalid("the object headers of " + obj.header.getFullName() + " are too short");
    Cursor c(headers.data, headers.size - 32);
    // All records are parsed before any child is read, so their number can be compared with the
    // group slots first.
    std::vector<ObjectHeader> records;
    while (!c.atEnd())
    {
        const uint64_t nameLen = c.readUint(4);
        if (nameLen == 0)
            invalid("an object without a name under " + obj.header.getFullName());
        std::string name = c.readString(nameLen);
        // resolvePath splits on '/', so an object with a slash in its name could not be found by
        // path.
        if (name.find('/') != std::string::npos)
            invalid("an object name containing '/' under " + obj.header.getFullName());
        const uint64_t mdIndex = c.readUint(1);
        // Index 255 announces text stored inline after a 4-byte length, in place of a table entry.
        std::string md = mdIndex == 255 ? c.readString(c.readUint(4)) : metaDataAt(size_t(mdIndex));
        MetaData meta;
        meta.deserialize(md);
        const std::string parent = obj.header.getFullName();
        std::string fullName = parent == "/" ? "/" + name : parent + "/" + name;
        records.emplace_back(name, fullName, meta);
    }
    // props, one group per child, headers
    if (children.size() < records.size() + 1 || (!records.empty() && children.size() < records.size() + 2))
        invalid("the object " + obj.header.getFullName() + " lacks child groups");
    // A group with a single slot holds just its headers block; the check above has then ensured
    // that there are no records.
    if (children.size() >= 2)
    {
        if (Ogawa::isDataWord(children[0]))
            invalid("the properties of " + obj.header.getFullName() + " are not a group");
        readCompound(obj.properties, children[0], obj.header.getFullName(), depth + 1);
    }
    for (size_t i = 0; i < records.size(); ++i)
    {
        auto child = std::make_unique<ReadObject>();
        child->header = records[i];
        // A raw back pointer, so obj must keep its address for as long as the child lives.
        // Ownership runs the other way, through obj.children.
        child->parent = &obj;
        readObject(*child, children[i + 1], depth + 1);
        // The size before push_back is the index the child is about to get. emplace keeps the
        // first of duplicate names, so a later one can be reached by index but not by name.
        obj.byName.emplace(child->header.getName(), obj.children.size());
        obj.children.push_back(std::move(child));
    }
    m_openGroups.pop_back();
}

// Reads the headers block and the property groups side by side: header i belongs to slot i, and
// the last slot is the headers block itself. A nested compound recurses with its own group and a
// longer path, which serves the error messages.
void ReadArchive::readCompound(ReadCompound& compound, uint64_t groupWord,
                               const std::string& path, size_t depth)
{
    if (depth > kMaxDepth)
        invalid("properties nested too deeply");
    if (std::find(m_openGroups.begin(), m_openGroups.end(), groupWord) != m_openGroups.end())
        invalid("a compound property contains itself");
    const std::vector<uint64_t> children = m_streams.readGroup(groupWord);
    if (children.empty())
        return;
    m_openGroups.push_back(groupWord);

    const Ogawa::DataView headers = m_streams.readData(children.back());
    Cursor c(headers.data, headers.size);
    while (!c.atEnd())
    {
        countNode();
        auto prop = std::make_unique<ReadProperty>();
        // Bits of the info word as used below: 0-1 kind, 2-3 size hint, 4-7 POD type, 8 stored
        // time sampling index, 9 stored change range, 11 constant, 12-19 extent, 20-27 metadata
        // index.
        const uint32_t info = uint32_t(c.readUint(4));
        const uint32_t kind = info & 3;
        const uint32_t hint = (info >> 2) & 3;
        if (hint == 3)
            invalid("a property header with an invalid size hint in " + path);
        // Hints 0, 1 and 2 give fields of 1, 2 and 4 bytes. The width applies to the sample
        // numbers, the time sampling index and the string lengths of this header.
        const size_t field = size_t(1) << hint;
        const size_t mdIndex = (info >> 20) & 0xff;
        PlainOldDataType pod = kUnknownPOD;
        uint8_t extent = 0;
        if (kind != 0)
        {
            const uint32_t podCode = (info >> 4) & 0xf;
            if (podCode >= kNumPlainOldDataTypes)
                invalid("Read invalid POD type in " + path);
            pod = PlainOldDataType(podCode);
            extent = uint8_t((info >> 12) & 0xff);
            // readArray and readDimensions divide by the extent or by the element size that
            // depends on it, so zero must not get through.
            if (extent == 0)
                invalid("a property with extent 0 in " + path);
            prop->numSamples = size_t(c.readUint(field));
            if (info & 0x200)
            {
                prop->firstChanged = size_t(c.readUint(field));
                prop->lastChanged = size_t(c.readUint(field));
            }
            else if (!(info & 0x800) && prop->numSamples > 0)
            {
                // With no stored range and no constant flag, each sample after the first has its
                // own slot: 5 samples give the range 1 to 4 and, through storedIndex, slots 0 to
                // 4.
                prop->firstChanged = 1;
                prop->lastChanged = prop->numSamples - 1;
            }
            if (info & 0x100)
                prop->timeSamplingIndex = uint32_t(c.readUint(field));
            if (prop->timeSamplingIndex >= m_timeSamplings.size())
                invalid("Invalid index provided to getTimeSampling in " + path);
            const size_t n = prop->numSamples, f = prop->firstChanged, l = prop->lastChanged;
            // Either both are 0, or first is at least 1, not above last, and last is below the
            // sample count. storedIndex and the slot count below subtract these unsigned values
            // and would wrap if first were larger than last.
            const bool sane = (f == 0 && l == 0) || (f >= 1 && f <= l && l < n);
            if (!sane)
                invalid("inconsistent sample indices in " + path);
            // Kinds 2 and 3 are both read as arrays; kind 3 sets this mark in addition.
            prop->scalarLike = kind == 3;
        }
        const uint64_t nameLen = c.readUint(field);
        if (nameLen == 0)
            invalid("a property without a name in " + path);
        const std::string name = c.readString(nameLen);
        const std::string md = mdIndex == 255 ? c.readString(c.readUint(field)) : metaDataAt(mdIndex);
        MetaData meta;
        meta.deserialize(md);

        const size_t i = compound.properties.size();
        // The last slot belongs to the headers block, so property i needs another slot after its
        // own.
        if (i + 1 >= children.size())
            invalid("a property of " + path + " has no group");
        const uint64_t word = children[i];
        if (Ogawa::isDataWord(word))
            invalid("the property " + path + "/" + name + " is not a group");
        if (kind == 0)
        {
            prop->header = PropertyHeader(name, meta);
            prop->compound = std::make_unique<ReadCompound>();
            readCompound(*prop->compound, word, path + "/" + name, depth + 1);
        }
        else
        {
            const PropertyType type = kind == 1 ? kScalarProperty : kArrayProperty;
            prop->header = PropertyHeader(name, type, meta, DataType(pod, extent),
                                          m_timeSamplings[prop->timeSamplingIndex]);
            prop->words = m_streams.readGroup(word);
            size_t stored = 0;
            // A constant property stores one sample; otherwise it is sample 0 plus those from
            // first to last. The range 3 to 5 gives 4, which matches slots 0 to 3 of storedIndex.
            if (prop->numSamples > 0)
                stored = prop->firstChanged == 0 ? 1 : prop->lastChanged - prop->firstChanged + 2;
            // An array sample takes two words, data and dimensions, and a scalar sample one.
            // Checking here ensures that a property with samples has a word for any slot
            // storedIndex returns.
            if (prop->words.size() / (type == kArrayProperty ? 2 : 1) < stored)
                invalid("the property " + path + "/" + name + " lacks stored samples");
        }
        compound.byName.emplace(name, i);
        compound.properties.push_back(std::move(prop));
    }
    m_openGroups.pop_back();
}

// For string types, into must point to as many std::string or std::wstring objects as the extent
// says; for other types, to getNumBytes() bytes.
void ReadArchive::readScalar(const ReadProperty& p, size_t index, void* into) const
{
    const size_t s = p.storedIndex(index);
    const Ogawa::DataView v = m_streams.readData(p.words.at(s));
    // The first 16 bytes of a sample are its digest, which readKey returns; the value follows
    // them.
    if (v.size < 16)
        throwException("Ogawa IData illegal size.");
    const uint8_t* payload = v.data + 16;
    const uint64_t size = v.size - 16;
    const DataType& dt = p.header.getDataType();
    if (dt.getPod() == kStringPOD)
        splitStrings(payload, size, static_cast<std::string*>(into), dt.getExtent());
    else if (dt.getPod() == kWstringPOD)
        splitStrings(payload, size, static_cast<std::wstring*>(into), dt.getExtent());
    else
    {
        // The copy goes into a caller's buffer of unknown size, so a payload of any other length
        // is refused.
        if (size != dt.getNumBytes())
            throwException("ScalarPropertyReader::getSample size is not correct");
        std::memcpy(into, payload, size_t(size));
    }
}

// Finds the data at word 2 * s and its dimensions right after it. The result owns a decoded copy
// of the sample, so it does not depend on the file view.
ArraySample ReadArchive::readArray(const ReadProperty& p, size_t index) const
{
    const size_t s = p.storedIndex(index);
    const Ogawa::DataView v = m_streams.readData(p.words.at(2 * s));
    const Ogawa::DataView dv = m_streams.readData(p.words.at(2 * s + 1));
    // An empty block is a valid empty array and has no digest. Any other block must at least hold
    // the 16 digest bytes.
    if (v.size > 0 && v.size < 16)
        throwException("Ogawa IData illegal size.");
    const DataType& dt = p.header.getDataType();
    const uint8_t* payload = v.size ? v.data + 16 : nullptr;
    const uint64_t size = v.size ? v.size - 16 : 0;
    Dimensions dims;
    if (isStringPod(dt.getPod()))
    {
        const bool haveDims = storedDimensions(dv, dims);
        const uint64_t found = countTerminators(payload, size, dt.getPod());
        // Without usable dimensions the terminators decide: 6 strings with extent 2 give 3 points.
        if (!haveDims)
            dims = Dimensions(size_t(found / dt.getExtent()));
        const uint64_t values = uint64_t(dims.numPoints()) * dt.getExtent();
        // Keeps stored dimensions from asking for more strings than the payload contains, and so
        // bounds the vector allocated below.
        if (values > found)
            throwException("Ogawa IData illegal size.");
        if (dt.getPod() == kStringPOD)
        {
            auto strings = std::make_shared<std::vector<std::string>>(size_t(values));
            splitStrings(payload, size, strings->data(), size_t(values));
            // Taken before the move, because arguments are evaluated in no fixed order and strings
            // may already be empty when the data pointer is needed.
            const void* data = strings->data();
            return ArraySample(std::move(strings), data, dt, dims);
        }
        auto strings = std::make_shared<std::vector<std::wstring>>(size_t(values));
        splitStrings(payload, size, strings->data(), size_t(values));
        const void* data = strings->data();
        return ArraySample(std::move(strings), data, dt, dims);
    }
    const uint64_t elementBytes = dt.getNumBytes();
    // Rounds up, so a partial last element still counts: 10 bytes of 4-byte elements give 3, and
    // the 2 bytes that are lacking are zeroed below.
    const uint64_t count = (size + elementBytes - 1) / elementBytes;
    // Stored dimensions apply only if their product equals the element count; otherwise the array
    // becomes one-dimensional.
    if (!storedDimensions(dv, dims) || dims.numPoints() != count)
        dims = Dimensions(size_t(count));
    if (count == 0)
        return ArraySample(nullptr, nullptr, dt, dims);
    // A shared_ptr to a single uint8_t would use plain delete, so memory from new[] needs the
    // array deleter.
    std::shared_ptr<uint8_t> buffer(new uint8_t[size_t(count * elementBytes)],
                                    std::default_delete<uint8_t[]>());
    m_streams.copy(payload, size, buffer.get());
    if (count * elementBytes > size)
        std::memset(buffer.get() + size, 0, size_t(count * elementBytes - size));
    const void* data = buffer.get();
    // Shares ownership with buffer while exposing the bytes as const void, so they live as long as
    // the sample does.
    return ArraySample(std::shared_ptr<const void>(buffer, data), data, dt, dims);
}

// Follows the same rules as readArray, so both report equal dimensions, but leaves numeric
// payloads uncopied. Strings may need their terminators counted and are therefore decoded in full
// through readArray.
Dimensions ReadArchive::readDimensions(const ReadProperty& p, size_t index) const
{
    const DataType& dt = p.header.getDataType();
    if (isStringPod(dt.getPod()))
        return readArray(p, index).getDimensions();
    const size_t s = p.storedIndex(index);
    const Ogawa::DataView v = m_streams.readData(p.words.at(2 * s));
    const Ogawa::DataView dv = m_streams.readData(p.words.at(2 * s + 1));
    if (v.size > 0 && v.size < 16)
        throwException("Ogawa IData illegal size.");
    const uint64_t size = v.size ? v.size - 16 : 0;
    const uint64_t count = (size + dt.getNumBytes() - 1) / dt.getNumBytes();
    Dimensions dims;
    if (!storedDimensions(dv, dims) || dims.numPoints() != count)
        dims = Dimensions(size_t(count));
    return dims;
}

// Builds the key from the stored digest and payload size without decoding the value. Sample
// numbers that storedIndex maps to one slot get equal keys. For an empty block the size and digest
// keep their defaults.
ArraySampleKey ReadArchive::readKey(const ReadProperty& p, size_t index) const
{
    const size_t s = p.storedIndex(index);
    const uint64_t word = p.header.isArray() ? p.words.at(2 * s) : p.words.at(s);
    const Ogawa::DataView v = m_streams.readData(word);
    if (v.size > 0 && v.size < 16)
        throwException("Ogawa IData illegal size.");
    ArraySampleKey key;
    key.origPOD = key.readPOD = p.header.getDataType().getPod();
    if (v.size)
    {
        key.numBytes = v.size - 16;
        std::memcpy(key.digest.words, v.data, 16);
    }
    return key;
}

}  // namespace Impl
}  // namespace Abc
}  // namespace Alembic
