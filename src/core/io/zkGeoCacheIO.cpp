#include "io/zkGeoCacheIO.h"
#include <pugixml.hpp>

#include "foundation/zkFilePath.h"
#include "foundation/zkFileReplace.h"
#include "foundation/zkLog.h"
#include "foundation/zkParallel.h"
#include "foundation/zkSanitizerOptions.h"
#include "foundation/zkString.h"
#include "foundation/zkUuid.h"
#include "geometry/zkGeoContainer.h"

#include <H5Cpp.h>
#include <boost/uuid/uuid_io.hpp>
#include <tbb/parallel_for.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <vector>

QUOR_CORE_ASAN_DEFAULT_OPTIONS

namespace fs = std::filesystem;

namespace ZK
{

std::mutex GeoCacheIO::m_hdf5Lock;
std::atomic<int> GeoCacheIO::m_compressionLevel{0};

namespace
{

constexpr int kIoVersion = 2;
// Largest chunk of a sample data set, in stored values (4 MiB). Samples up to
// this size are stored as one chunk; larger ones are split so that their
// chunks can be compressed in parallel and stay below HDF5's chunk limit.
constexpr std::size_t kMaxChunkValues = std::size_t(1) << 20;
// Growth step of the in-memory file image of a write.
constexpr std::size_t kImageIncrement = std::size_t(16) << 20;
// zlib cannot expand data by more than about 1032 to 1.
constexpr hsize_t kMaxInflation = 1100;

// A broken file or an object that cannot be stored; caught inside this file.
class CacheError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// HDF5 error reporting

// Routes the HDF5 library's automatic error printing of the calling thread
// into a text that the failure messages carry. When it goes, the library's
// automatic printing is left off rather than given back: every failure of a
// read or a write is reported through the log with that text, and after a
// file whose metadata is damaged (an object header longer than the file,
// say) the library keeps state it cannot release, over which its shutdown at
// exit loops and prints "infinite loop closing library" whenever an
// automatic handler is still installed.
class Hdf5ErrorRoute
{
public:
    Hdf5ErrorRoute() { H5Eset_auto2(H5E_DEFAULT, &Hdf5ErrorRoute::collectErrors, this); }
    ~Hdf5ErrorRoute() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

    Hdf5ErrorRoute(Hdf5ErrorRoute const&) = delete;
    Hdf5ErrorRoute& operator=(Hdf5ErrorRoute const&) = delete;

    // The first error stack reported since the route was made.
    std::string const& text() const { return m_text; }

private:
    static herr_t collectErrors(hid_t stack, void* data)
    {
        auto* self = static_cast<Hdf5ErrorRoute*>(data);
        if (!self->m_text.empty())
            return 0;
        H5Ewalk2(stack, H5E_WALK_DOWNWARD, &Hdf5ErrorRoute::routeEntry, self);
        return 0;
    }

    static herr_t routeEntry(unsigned, H5E_error2_t const* error, void* data)
    {
        auto* self = static_cast<Hdf5ErrorRoute*>(data);
        if (self->m_text.size() > 2000)
            return 0;
        if (!self->m_text.empty())
            self->m_text += "; ";
        if (error->func_name)
            self->m_text += std::string(error->func_name) + "(): ";
        if (error->desc)
            self->m_text += error->desc;
        return 0;
    }

    std::string m_text;
};

std::string describe(H5::Exception const& e, Hdf5ErrorRoute const& route)
{
    std::string text = e.getDetailMsg();
    if (!route.text().empty())
        text += " (" + route.text() + ")";
    return text;
}

// ---------------------------------------------------------------------------
// Text payloads

// What a stored number may be: integers only, reals only, or either.
enum class NumberKind
{
    Integer,
    Real,
    Either
};

// Element layout in the file, per element type.
template <typename T> struct Stored;
template <> struct Stored<int>
{
    using Value = int;
    static constexpr std::size_t perElement = 1;
    static constexpr NumberKind kind = NumberKind::Integer;
    static H5::PredType const& type() { return H5::PredType::NATIVE_INT; }
    static char const* name() { return "int"; }
};
template <> struct Stored<float>
{
    using Value = float;
    static constexpr std::size_t perElement = 1;
    static constexpr NumberKind kind = NumberKind::Real;
    static H5::PredType const& type() { return H5::PredType::NATIVE_FLOAT; }
    static char const* name() { return "float"; }
};
template <> struct Stored<Imath::V3f>
{
    using Value = float;
    static constexpr std::size_t perElement = 3;
    static constexpr NumberKind kind = NumberKind::Real;
    static H5::PredType const& type() { return H5::PredType::NATIVE_FLOAT; }
    static char const* name() { return "vector"; }
};
template <> struct Stored<Imath::C3f>
{
    using Value = float;
    static constexpr std::size_t perElement = 3;
    static constexpr NumberKind kind = NumberKind::Real;
    static H5::PredType const& type() { return H5::PredType::NATIVE_FLOAT; }
    static char const* name() { return "color"; }
};
template <> struct Stored<Imath::M44f>
{
    using Value = float;
    static constexpr std::size_t perElement = 16;
    static constexpr NumberKind kind = NumberKind::Real;
    static H5::PredType const& type() { return H5::PredType::NATIVE_FLOAT; }
    static char const* name() { return "matrix"; }
};

static_assert(sizeof(Imath::V3f) == 3 * sizeof(float), "vectors are read and written as packed floats");
static_assert(sizeof(Imath::C3f) == 3 * sizeof(float), "colours are read and written as packed floats");
static_assert(sizeof(Imath::M44f) == 16 * sizeof(float), "matrices are read and written as packed floats");

std::string uuidText(boost::uuids::uuid const& uuid) { return boost::uuids::to_string(uuid); }

// An XML document as stored: serialised with tab indentation, then base64.
std::string encodeDocument(pugi::xml_document const& document)
{
    std::ostringstream stream;
    document.save(stream, "\t", pugi::format_default, pugi::encoding_auto);
    std::string const text = stream.str();
    return String::base64_encode(reinterpret_cast<unsigned char const*>(text.data()),
                                 static_cast<std::uint32_t>(text.size()));
}

// Loads a stored XML payload into document; what is wrong with it otherwise.
std::string decodeDocument(std::string const& encoded, pugi::xml_document& document)
{
    std::string text;
    if (!String::base64_decode(encoded, text))
        return "is not valid base64 text";
    document.reset();
    pugi::xml_parse_result const result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    // A document without elements is what an empty document is stored as.
    if (result.status != pugi::status_ok && result.status != pugi::status_no_document_element)
        return std::string("is not well-formed XML (") + result.description() + " at offset " +
               std::to_string(result.offset) + ")";
    if (documentTooDeep(document))
        return "nests elements deeper than " + std::to_string(kMaxDocumentDepth) + " levels";
    return std::string();
}

// Object and attribute names become HDF5 link names, which cannot be empty,
// hold a slash or be ".".
bool storableName(std::string const& name)
{
    return !name.empty() && name != "." && name.find('/') == std::string::npos;
}

// ---------------------------------------------------------------------------
// Writing

void writeIntAttribute(H5::H5Object& location, char const* name, int value)
{
    H5::Attribute attribute =
        location.createAttribute(name, H5::PredType::NATIVE_INT, H5::DataSpace(H5S_SCALAR));
    attribute.write(H5::PredType::NATIVE_INT, &value);
}

H5::StrType fixedStringType(std::size_t size)
{
    // HDF5 takes no string type of size 0; the one byte then holds a NUL.
    return H5::StrType(H5::PredType::C_S1, std::max<std::size_t>(size, 1));
}

void writeStringAttribute(H5::H5Object& location, char const* name, std::string const& text)
{
    H5::StrType const type = fixedStringType(text.size());
    std::string padded = text;
    padded.resize(type.getSize(), '\0');
    H5::Attribute attribute = location.createAttribute(name, type, H5::DataSpace(H5S_SCALAR));
    attribute.write(type, padded.data());
}

// One chunk of a sample, compressed ahead of the HDF5 calls.
struct ChunkPlan
{
    void const* data = nullptr;
    std::size_t bytes = 0;        // raw bytes taken from data
    std::size_t chunkBytes = 0;   // bytes of a whole chunk (the last one is padded)
    hsize_t offset = 0;           // first stored value of the chunk
    std::vector<unsigned char> compressed;
    bool ok = false;
};

struct SamplePlan
{
    void const* data = nullptr;
    hsize_t values = 0;           // stored values
    std::size_t valueSize = 0;
    bool isInt = false;
    hsize_t chunkValues = 0;
    std::vector<ChunkPlan> chunks;
};

struct AttributePlan
{
    std::string name;
    int type = 0;
    int temporalType = 0;
    int detailType = 0;
    int flags = 0;
    int count = 0;
    std::vector<float> times;
    std::vector<SamplePlan> samples;
};

struct ObjectPlan
{
    std::string name;
    int type = 0;
    int id = -1;
    std::string uuid;
    std::string metaData;
    std::vector<AttributePlan> attributes;
};

// Element count an attribute has at time t, found without storing a blend.
template <typename T>
std::size_t countAt(Attribute<T> const& attribute, std::vector<float> const& times, float t)
{
    if (times.empty())
        return 0;
    auto sizeAt = [&](float key) {
        auto it = attribute.m_samples.find(key);
        return it == attribute.m_samples.end() ? std::size_t(0) : it->second.size();
    };
    if (times.size() == 1)
        return sizeAt(times.front());
    float const key = attribute.isDynamic() ? t : 0.0f;
    if (attribute.m_samples.find(key) != attribute.m_samples.end())
        return sizeAt(key);
    if (!(t > times.front()))
        return sizeAt(times.front());
    if (t >= times.back())
        return sizeAt(times.back());
    // A blend between two keys has the element count of the earlier one.
    auto const hi = std::upper_bound(times.begin(), times.end(), t);
    return sizeAt(*(hi - 1));
}

void planSample(SamplePlan& sample)
{
    if (sample.values == 0)
        return;
    sample.chunkValues = std::min<hsize_t>(sample.values, kMaxChunkValues);
    char const* const bytes = static_cast<char const*>(sample.data);
    for (hsize_t start = 0; start < sample.values; start += sample.chunkValues)
    {
        ChunkPlan chunk;
        hsize_t const n = std::min<hsize_t>(sample.chunkValues, sample.values - start);
        chunk.data = bytes + start * sample.valueSize;
        chunk.bytes = static_cast<std::size_t>(n * sample.valueSize);
        chunk.chunkBytes = static_cast<std::size_t>(sample.chunkValues * sample.valueSize);
        chunk.offset = start;
        sample.chunks.push_back(std::move(chunk));
    }
}

template <typename T>
void planAttribute(ObjectPlan& object, std::string const& name, Attribute<T> const& attribute)
{
    AttributePlan plan;
    plan.name = name;
    plan.type = static_cast<int>(attribute.type());
    plan.temporalType = static_cast<int>(attribute.temporalType());
    plan.detailType = static_cast<int>(attribute.detailType());
    plan.flags = attribute.flags();
    attribute.getSampleTimes(plan.times);
    plan.count = static_cast<int>(std::min<std::size_t>(countAt(attribute, plan.times, attribute.time()),
                                                        static_cast<std::size_t>(INT32_MAX)));
    // Every sample is stored, empty ones included.
    for (float t : plan.times)
    {
        auto it = attribute.m_samples.find(t);
        SamplePlan sample;
        sample.valueSize = sizeof(typename Stored<T>::Value);
        sample.isInt = std::is_same<T, int>::value;
        if (it != attribute.m_samples.end() && !it->second.empty())
        {
            sample.data = it->second.data();
            sample.values = static_cast<hsize_t>(it->second.size()) * Stored<T>::perElement;
        }
        planSample(sample);
        plan.samples.push_back(std::move(sample));
    }
    object.attributes.push_back(std::move(plan));
}

ObjectPlan planObject(GeoObject const& object)
{
    ObjectPlan plan;
    plan.name = object.getName();
    plan.type = static_cast<int>(object.getGeometryType());
    plan.id = object.getObjectId();
    plan.uuid = uuidText(object.getUUID());
    plan.metaData = encodeDocument(object.getMetaData());
    for (auto const& entry : object.attributes())
    {
        AttributeBase const* base = entry.second.get();
        if (!base || base->isHidden())
            continue;
        if (!storableName(entry.first))
            throw CacheError("the attribute name '" + entry.first + "' of object '" + plan.name +
                             "' cannot be stored");
        switch (base->type())
        {
        case AttributeTypes::Int:
            planAttribute(plan, entry.first, static_cast<Attribute<int> const&>(*base));
            break;
        case AttributeTypes::Float:
            planAttribute(plan, entry.first, static_cast<Attribute<float> const&>(*base));
            break;
        case AttributeTypes::Vector:
            planAttribute(plan, entry.first, static_cast<Attribute<Imath::V3f> const&>(*base));
            break;
        case AttributeTypes::Matrix:
            planAttribute(plan, entry.first, static_cast<Attribute<Imath::M44f> const&>(*base));
            break;
        case AttributeTypes::Color:
            planAttribute(plan, entry.first, static_cast<Attribute<Imath::C3f> const&>(*base));
            break;
        }
    }
    return plan;
}

std::vector<ObjectPlan> planObjects(GeoContainer const& container)
{
    std::vector<ObjectPlan> plans;
    plans.reserve(container.numObjects());
    for (auto const& object : container.objects())
    {
        if (!object)
            continue;
        if (!storableName(object->getName()))
            throw CacheError("the object name '" + object->getName() + "' cannot be stored");
        plans.push_back(planObject(*object));
    }
    return plans;
}

// Deflates every chunk of every sample in parallel; the HDF5 calls that
// follow only store the results.
void compressChunks(std::vector<ObjectPlan>& objects, int level)
{
    std::vector<ChunkPlan*> chunks;
    for (auto& object : objects)
        for (auto& attribute : object.attributes)
            for (auto& sample : attribute.samples)
                for (auto& chunk : sample.chunks)
                    chunks.push_back(&chunk);

    parallelForWhole(std::size_t(0), chunks.size(), [&](std::size_t i) {
        ChunkPlan& chunk = *chunks[i];
        unsigned char const* source = static_cast<unsigned char const*>(chunk.data);
        std::vector<unsigned char> padded;
        if (chunk.bytes < chunk.chunkBytes)
        {
            // HDF5 keeps edge chunks whole: pad the last one with zeros.
            padded.assign(chunk.chunkBytes, 0);
            std::memcpy(padded.data(), chunk.data, chunk.bytes);
            source = padded.data();
        }
        uLongf size = compressBound(static_cast<uLong>(chunk.chunkBytes));
        chunk.compressed.resize(size);
        chunk.ok = compress2(chunk.compressed.data(), &size, source, static_cast<uLong>(chunk.chunkBytes), level) ==
                   Z_OK;
        chunk.compressed.resize(chunk.ok ? size : 0);
        chunk.compressed.shrink_to_fit();
    });
}

void writeSample(H5::Group& group, std::string const& name, SamplePlan& sample, int level)
{
    H5::PredType const& type = sample.isInt ? H5::PredType::NATIVE_INT : H5::PredType::NATIVE_FLOAT;
    hsize_t const dims[1] = {sample.values};
    H5::DataSpace space(1, dims);
    if (sample.values == 0)
    {
        // HDF5 takes no chunk of length 0: empty samples are contiguous.
        group.createDataSet(name, type, space);
        return;
    }
    H5::DSetCreatPropList properties;
    hsize_t const chunkDims[1] = {sample.chunkValues};
    properties.setChunk(1, chunkDims);
    properties.setDeflate(static_cast<unsigned>(level));
    H5::DataSet dataSet = group.createDataSet(name, type, space, properties);
    for (ChunkPlan& chunk : sample.chunks)
    {
        if (!chunk.ok)
            throw CacheError("compressing the data set " + name + " failed");
        hsize_t const offset[1] = {chunk.offset};
        if (H5Dwrite_chunk(dataSet.getId(), H5P_DEFAULT, 0, offset, chunk.compressed.size(),
                           chunk.compressed.data()) < 0)
            throw H5::DataSetIException("H5Dwrite_chunk", "writing the data set " + name + " failed");
        // The file image holds the chunk now.
        std::vector<unsigned char>().swap(chunk.compressed);
    }
}

void writeObject(H5::Group& parent, ObjectPlan& object, int level)
{
    H5::Group group = parent.createGroup(object.name);
    writeIntAttribute(group, "type", object.type);
    writeIntAttribute(group, "id", object.id);
    writeStringAttribute(group, "uuid", object.uuid);
    writeStringAttribute(group, "meta_data", object.metaData);
    for (AttributePlan& attribute : object.attributes)
    {
        H5::Group attributeGroup = group.createGroup(attribute.name);
        writeIntAttribute(attributeGroup, "type", attribute.type);
        writeIntAttribute(attributeGroup, "temporal_type", attribute.temporalType);
        writeIntAttribute(attributeGroup, "detail_type", attribute.detailType);
        writeIntAttribute(attributeGroup, "flags", attribute.flags);
        hsize_t const n[1] = {attribute.times.size()};
        H5::DataSet times =
            attributeGroup.createDataSet("sample_times", H5::PredType::NATIVE_FLOAT, H5::DataSpace(1, n));
        if (!attribute.times.empty())
            times.write(attribute.times.data(), H5::PredType::NATIVE_FLOAT);
        writeIntAttribute(attributeGroup, "count", attribute.count);
        for (std::size_t i = 0; i < attribute.samples.size(); ++i)
            writeSample(attributeGroup, "smp" + std::to_string(i), attribute.samples[i], level);
    }
}

void writeContents(H5::H5File& file, std::string const& uuid, std::string const& nodeProperties,
                   std::vector<ObjectPlan>& objects, std::vector<ObjectPlan>* preview, int style, int level);

// Writes bytes to a new file at path; what failed otherwise.
std::string writeBytes(std::string const& path, std::vector<unsigned char> const& bytes)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t const n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            std::string const problem = n < 0 ? std::strerror(errno) : "nothing could be written";
            ::close(fd);
            return problem;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return std::strerror(errno);
    return std::string();
}

// The file is built in memory by the HDF5 library and written out by us:
// a disk that fills up or fails then fails our own writes, never the
// library's, which would otherwise be left holding a file it cannot flush
// or close (and fail again when the process ends).
void writeFile(std::string const& path, std::string const& uuid, std::string const& nodeProperties,
               std::vector<ObjectPlan>& objects, std::vector<ObjectPlan>* preview, int style, int level)
{
    std::vector<unsigned char> image;
    {
        H5::FileAccPropList access;
        access.setCore(kImageIncrement, false);
        H5::H5File file(path, H5F_ACC_TRUNC, H5::FileCreatPropList::DEFAULT, access);
        writeContents(file, uuid, nodeProperties, objects, preview, style, level);
        file.flush(H5F_SCOPE_GLOBAL);
        ssize_t const size = H5Fget_file_image(file.getId(), nullptr, 0);
        if (size < 0)
            throw H5::FileIException("H5Fget_file_image", "cannot take the file image");
        image.resize(static_cast<std::size_t>(size));
        if (size > 0 && H5Fget_file_image(file.getId(), image.data(), static_cast<std::size_t>(size)) != size)
            throw H5::FileIException("H5Fget_file_image", "cannot take the file image");
        file.close();
    }
    std::string const problem = writeBytes(path, image);
    if (!problem.empty())
        throw CacheError("cannot write the file: " + problem);
}

void writeContents(H5::H5File& file, std::string const& uuid, std::string const& nodeProperties,
                   std::vector<ObjectPlan>& objects, std::vector<ObjectPlan>* preview, int style, int level)
{
    {
        H5::Group geo = file.createGroup("/geo");
        writeIntAttribute(geo, "io_version", kIoVersion);
        writeIntAttribute(geo, "cache_style", style);
        writeStringAttribute(geo, "uuid", uuid);
        H5::StrType const type = fixedStringType(nodeProperties.size());
        std::string padded = nodeProperties;
        padded.resize(type.getSize(), '\0');
        H5::DataSet properties = geo.createDataSet("node_properties", type, H5::DataSpace(H5S_SCALAR));
        properties.write(padded.data(), type);
        for (ObjectPlan& object : objects)
            writeObject(geo, object, level);
    }
    if (preview)
    {
        H5::Group group = file.createGroup("/preview");
        for (ObjectPlan& object : *preview)
            writeObject(group, object, level);
    }
}

// ---------------------------------------------------------------------------
// Reading

// One deflated chunk read from the file, inflated later in parallel with the
// other chunks into its place in an element vector.
struct PendingChunk
{
    std::vector<unsigned char> compressed;
    void* destination = nullptr;
    std::size_t bytes = 0;        // bytes of the element vector the chunk fills
    std::size_t chunkBytes = 0;   // bytes of a whole chunk
    bool raw = false;             // stored without compression
    std::string what;
};

// What the reader may allocate is bounded by what the file can hold.
struct ReadContext
{
    std::string path;
    hsize_t fileSize = 0;
    std::vector<PendingChunk> pending;
    // Objects left out of the result whose chunks are still queued: they stay
    // alive until the queue is inflated, so no chunk lands in freed memory.
    std::vector<std::shared_ptr<GeoObject>> setAside;
};

std::size_t elementCount(H5::DataSpace const& space)
{
    hssize_t const n = space.getSimpleExtentNpoints();
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

// One scalar value: a data space with more than one element would overrun it.
void requireSingleValue(H5::DataSpace const& space, std::string const& what)
{
    if (elementCount(space) != 1)
        throw CacheError(what + " does not hold exactly one value");
}

// The one check of every stored number before the library converts it into
// memory: its type must be one of the standard integer or IEEE real types
// (1 to 8 bytes, either byte order) of the kind the reader asks for. A
// damaged type description (another class, an element size of thousands of
// bytes, odd bit fields) would otherwise make the library convert elements
// that are not there.
void checkNumberType(H5::DataType const& stored, NumberKind kind, std::string const& what)
{
    static hid_t const integers[] = {H5T_STD_I8LE,  H5T_STD_I8BE,  H5T_STD_U8LE,  H5T_STD_U8BE,
                                     H5T_STD_I16LE, H5T_STD_I16BE, H5T_STD_U16LE, H5T_STD_U16BE,
                                     H5T_STD_I32LE, H5T_STD_I32BE, H5T_STD_U32LE, H5T_STD_U32BE,
                                     H5T_STD_I64LE, H5T_STD_I64BE, H5T_STD_U64LE, H5T_STD_U64BE};
    static hid_t const reals[] = {H5T_IEEE_F32LE, H5T_IEEE_F32BE, H5T_IEEE_F64LE, H5T_IEEE_F64BE};
    auto isOneOf = [&](hid_t const* begin, hid_t const* end) {
        for (hid_t const* it = begin; it != end; ++it)
            if (H5Tequal(stored.getId(), *it) > 0)
                return true;
        return false;
    };
    bool const integer = kind != NumberKind::Real && isOneOf(std::begin(integers), std::end(integers));
    bool const real = kind != NumberKind::Integer && isOneOf(std::begin(reals), std::end(reals));
    if (integer || real)
        return;
    H5T_class_t const found = stored.getClass();
    if (found != H5T_INTEGER && found != H5T_FLOAT)
        throw CacheError(what + " is not a number");
    std::ostringstream text;
    text << what << " is stored as " << (found == H5T_INTEGER ? "an integer" : "a real") << " type of "
         << stored.getSize() << " bytes that is not a standard one";
    if (kind != NumberKind::Either)
        text << "; expected standard " << (kind == NumberKind::Integer ? "integers" : "reals");
    throw CacheError(text.str());
}

bool readIntAttribute(H5::H5Object const& location, char const* name, int& value, std::string const& where)
{
    if (!location.attrExists(name))
        return false;
    H5::Attribute attribute = location.openAttribute(name);
    checkNumberType(attribute.getDataType(), NumberKind::Either, where + "\"" + name + "\"");
    requireSingleValue(attribute.getSpace(), where + "\"" + name + "\"");
    attribute.read(H5::PredType::NATIVE_INT, &value);
    return true;
}

int requireIntAttribute(H5::H5Object const& location, char const* name, std::string const& where)
{
    int value = 0;
    if (!readIntAttribute(location, name, value, where))
        throw CacheError(where + "has no \"" + name + "\"");
    return value;
}

// A fixed-length or variable-length string, up to its first NUL.
template <typename Item>
std::string readString(Item& item, std::string const& what, ReadContext const& context)
{
    if (item.getTypeClass() != H5T_STRING)
        throw CacheError(what + " is not text");
    requireSingleValue(item.getSpace(), what);
    H5::StrType const type = item.getStrType();
    std::string text;
    if (type.isVariableStr())
    {
        if constexpr (std::is_same<Item, H5::DataSet>::value)
            item.read(text, type);
        else
            item.read(type, text);
    }
    else
    {
        std::size_t const size = type.getSize();
        if (size > context.fileSize)
            throw CacheError(what + " is larger than the file");
        text.assign(size, '\0');
        if constexpr (std::is_same<Item, H5::DataSet>::value)
            item.read(&text[0], type);
        else
            item.read(type, &text[0]);
    }
    std::size_t const end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

bool readStringAttribute(H5::H5Object const& location, char const* name, std::string& text,
                         std::string const& where, ReadContext const& context)
{
    if (!location.attrExists(name))
        return false;
    H5::Attribute attribute = location.openAttribute(name);
    text = readString(attribute, where + "\"" + name + "\"", context);
    return true;
}

// Refuses a data set of numbers before anything is allocated for it: its
// type must be a standard one of the kind asked for (checkNumberType), it
// must not claim more data than the file could hold, and all of its data
// must have been written (the library reads unwritten data as zeros).
void checkDataSet(H5::DataSet const& dataSet, NumberKind kind, hsize_t values, std::string const& what,
                  ReadContext const& context)
{
    checkNumberType(dataSet.getDataType(), kind, what);
    // Filters the library does not run, or runs only when it can, would hand
    // over the stored bytes as they are.
    H5::DSetCreatPropList const properties = dataSet.getCreatePlist();
    int const filters = properties.getNfilters();
    for (int i = 0; i < filters; ++i)
    {
        unsigned flags = 0;
        std::size_t count = 0;
        char name[64];
        unsigned config = 0;
        H5Z_filter_t const filter = properties.getFilter(i, flags, count, nullptr, sizeof(name), name, config);
        if (filter != H5Z_FILTER_DEFLATE && filter != H5Z_FILTER_SHUFFLE && filter != H5Z_FILTER_FLETCHER32)
            throw CacheError(what + " is stored with a filter this reader does not know (" + std::to_string(filter) +
                             ")");
    }
    if (values == 0)
        return;
    static_assert(sizeof(int) == sizeof(float), "stored numbers take four bytes in memory");
    hsize_t const bytes = values * sizeof(float);
    hsize_t const storage = dataSet.getStorageSize();
    if (storage > context.fileSize)
        throw CacheError(what + " is larger than the file");
    hsize_t const bound = filters == 0 ? storage : storage * kMaxInflation;
    if (bytes / kMaxInflation > context.fileSize || bytes > bound)
        throw CacheError(what + " claims more data than the file holds");

    bool written = storage > 0;
    if (written && properties.getLayout() == H5D_CHUNKED)
    {
        // Every chunk must be in the file; each takes some of its bytes, and
        // one stored without filters exactly the bytes of a chunk.
        hsize_t chunk[1] = {0};
        if (properties.getChunk(1, chunk) != 1 || chunk[0] == 0 || chunk[0] > values)
            throw CacheError(what + " is stored in chunks that do not fit its length");
        written = values / chunk[0] < context.fileSize;
        hsize_t const chunkBytes = written ? chunk[0] * dataSet.getDataType().getSize() : 0;
        hsize_t chunks = 0;
        H5::DataSpace const space = dataSet.getSpace();
        written = written && H5Dget_num_chunks(dataSet.getId(), space.getId(), &chunks) >= 0 &&
                  chunks == (values + chunk[0] - 1) / chunk[0];
        // The chunks come in the order of their place in the data set; one
        // whose filters were skipped holds a whole chunk as it is.
        unsigned const allFilters = (1u << filters) - 1u;
        for (hsize_t i = 0; written && i < chunks; ++i)
        {
            hsize_t offset[1] = {0};
            unsigned mask = 0;
            haddr_t address = HADDR_UNDEF;
            hsize_t size = 0;
            written = H5Dget_chunk_info(dataSet.getId(), space.getId(), i, offset, &mask, &address, &size) >= 0 &&
                      address != HADDR_UNDEF && size > 0 && offset[0] == i * chunk[0];
            unsigned const skipped = mask & allFilters;
            if (written && (skipped != 0 || filters == 0))
                written = skipped == allFilters && size == chunkBytes;
        }
    }
    else if (written && properties.getLayout() == H5D_CONTIGUOUS)
        written = storage >= values * dataSet.getDataType().getSize();
    if (!written)
        throw CacheError(what + " lacks some of its data in the file");
}

// Length of a one-dimensional data set.
hsize_t vectorLength(H5::DataSet const& dataSet, std::string const& what)
{
    H5::DataSpace const space = dataSet.getSpace();
    if (!space.isSimple() || space.getSimpleExtentNdims() != 1)
        throw CacheError(what + " is not a one-dimensional data set");
    hsize_t dims[1] = {0};
    space.getSimpleExtentDims(dims);
    return dims[0];
}

// Deflated chunks of a data set stored in the element type itself are read
// raw and queued for parallel inflation; anything else is read (and
// converted) by the library.
bool queueChunks(H5::DataSet& dataSet, void* destination, hsize_t values, H5::PredType const& type,
                 std::string const& what, ReadContext& context)
{
    H5::DSetCreatPropList const properties = dataSet.getCreatePlist();
    if (properties.getLayout() != H5D_CHUNKED || properties.getNfilters() != 1)
        return false;
    unsigned flags = 0;
    unsigned level = 0;
    std::size_t count = 1;
    char name[64];
    unsigned config = 0;
    if (properties.getFilter(0, flags, count, &level, sizeof(name), name, config) != H5Z_FILTER_DEFLATE)
        return false;
    H5::DataType const stored = dataSet.getDataType();
    if (!(stored == type))
        return false;
    hsize_t chunk[1] = {0};
    if (properties.getChunk(1, chunk) != 1 || chunk[0] == 0)
        return false;

    std::size_t const valueSize = type.getSize();
    std::vector<PendingChunk> chunks;
    for (hsize_t start = 0; start < values; start += chunk[0])
    {
        hsize_t const offset[1] = {start};
        hsize_t size = 0;
        if (H5Dget_chunk_storage_size(dataSet.getId(), offset, &size) < 0 || size == 0)
            return false; // unallocated chunks read as fill values
        if (size > context.fileSize)
            throw CacheError(what + " is larger than the file");
        PendingChunk pending;
        pending.compressed.resize(static_cast<std::size_t>(size));
        std::uint32_t mask = 0;
        if (H5Dread_chunk(dataSet.getId(), H5P_DEFAULT, offset, &mask, pending.compressed.data()) < 0)
            throw H5::DataSetIException("H5Dread_chunk", "reading " + what + " failed");
        pending.raw = (mask & 1u) != 0;
        pending.destination = static_cast<char*>(destination) + start * valueSize;
        pending.bytes = static_cast<std::size_t>(std::min<hsize_t>(chunk[0], values - start) * valueSize);
        pending.chunkBytes = static_cast<std::size_t>(chunk[0] * valueSize);
        pending.what = what;
        chunks.push_back(std::move(pending));
    }
    for (auto& pending : chunks)
        context.pending.push_back(std::move(pending));
    return true;
}

void readValues(H5::DataSet& dataSet, void* destination, hsize_t values, H5::PredType const& type,
                std::string const& what, ReadContext& context)
{
    if (!queueChunks(dataSet, destination, values, type, what, context))
        dataSet.read(destination, type);
}

// Inflates the queued chunks in parallel; a damaged chunk fails the read.
void inflatePending(ReadContext& context)
{
    std::vector<PendingChunk>& chunks = context.pending;
    std::vector<char> failed(chunks.size(), 0);
    parallelForWhole(std::size_t(0), chunks.size(), [&](std::size_t i) {
        PendingChunk& chunk = chunks[i];
        if (chunk.raw)
        {
            // A chunk stored without compression holds the whole chunk.
            if (chunk.compressed.size() != chunk.chunkBytes)
                failed[i] = 1;
            else
                std::memcpy(chunk.destination, chunk.compressed.data(), chunk.bytes);
            return;
        }
        std::vector<unsigned char> edge;
        unsigned char* target = static_cast<unsigned char*>(chunk.destination);
        if (chunk.bytes < chunk.chunkBytes)
        {
            edge.resize(chunk.chunkBytes);
            target = edge.data();
        }
        uLongf size = static_cast<uLongf>(chunk.chunkBytes);
        int const status = uncompress(target, &size, chunk.compressed.data(), static_cast<uLong>(chunk.compressed.size()));
        if (status != Z_OK || size < chunk.bytes)
            failed[i] = 1;
        else if (!edge.empty())
            std::memcpy(chunk.destination, edge.data(), chunk.bytes);
        std::vector<unsigned char>().swap(chunk.compressed);
    });
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (failed[i])
            throw CacheError(chunks[i].what + " is damaged");
    chunks.clear();
    context.setAside.clear();
}

// Sample times are the keys of the samples: a NaN time could never be found
// again and two equal times would be one sample, so the next write would lose
// data silently.
void checkSampleTimes(std::vector<float> const& times, std::string const& where)
{
    std::vector<float> sorted;
    sorted.reserve(times.size());
    for (float t : times)
    {
        if (std::isnan(t))
            throw CacheError(where + "\"sample_times\" holds NaN");
        sorted.push_back(t);
    }
    std::sort(sorted.begin(), sorted.end());
    auto const twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
    {
        std::ostringstream text;
        text << where << "\"sample_times\" holds the time " << *twice << " more than once";
        throw CacheError(text.str());
    }
}

template <typename T>
void readAttribute(H5::Group& group, GeoObject& object, std::string const& name, ReadContext& context)
{
    std::string const where = "attribute '" + name + "' of object '" + object.getName() + "': ";
    if (!group.nameExists("sample_times"))
        throw CacheError(where + "has no \"sample_times\"");
    H5::DataSet timesSet = group.openDataSet("sample_times");
    hsize_t const n = vectorLength(timesSet, where + "\"sample_times\"");
    checkDataSet(timesSet, NumberKind::Real, n, where + "\"sample_times\"", context);
    std::vector<float> times(static_cast<std::size_t>(n));
    if (n > 0)
        timesSet.read(times.data(), H5::PredType::NATIVE_FLOAT);
    checkSampleTimes(times, where);

    int temporal = n > 1 ? AttributeTypes::Dynamic : AttributeTypes::Static;
    int detail = 0;
    int flags = 0;
    int count = 1;
    readIntAttribute(group, "temporal_type", temporal, where);
    readIntAttribute(group, "detail_type", detail, where);
    readIntAttribute(group, "flags", flags, where);
    readIntAttribute(group, "count", count, where);
    // Codes no writer stores mean a damaged group: read on, they would give
    // an attribute of another kind than the one written.
    if (temporal != AttributeTypes::Static && temporal != AttributeTypes::Dynamic)
        throw CacheError(where + "\"temporal_type\" " + std::to_string(temporal) + " is neither 0 nor 1");
    if (detail < 0 || detail > AttributeTypes::Set)
        throw CacheError(where + "\"detail_type\" " + std::to_string(detail) + " is not a detail type");
    if (flags & AttributeTypes::Hidden)
        throw CacheError(where + "\"flags\" " + std::to_string(flags) +
                         " has the hidden bit, which no cache stores");

    auto attribute = std::make_shared<Attribute<T>>(static_cast<AttributeTypes::DetailType>(detail),
                                                    static_cast<AttributeTypes::TemporalType>(temporal));
    attribute->setFlags(attribute->flags() | flags);

    for (hsize_t i = 0; i < n; ++i)
    {
        std::string const sampleName = "smp" + std::to_string(i);
        std::string const what = where + "\"" + sampleName + "\"";
        if (!group.nameExists(sampleName))
        {
            // Caches of earlier writers store no samples for an attribute
            // that was empty at its current time.
            if (count <= 0)
                continue;
            throw CacheError(where + "has no \"" + sampleName + "\"");
        }
        H5::DataSet sampleSet = group.openDataSet(sampleName);
        hsize_t const m = vectorLength(sampleSet, what);
        if (m % Stored<T>::perElement != 0)
            throw CacheError(what + " holds " + std::to_string(m) + " values, not a whole number of " +
                             Stored<T>::name() + " elements");
        checkDataSet(sampleSet, Stored<T>::kind, m, what, context);

        float const key = attribute->isDynamic() ? times[static_cast<std::size_t>(i)] : 0.0f;
        auto& elements = attribute->writable(key);
        elements.assign(static_cast<std::size_t>(m / Stored<T>::perElement), AttributeDetail::Traits<T>::zero());
        if (m > 0)
            readValues(sampleSet, elements.data(), m, Stored<T>::type(), what, context);
    }
    object.AttributeContainer::addAttribute(name, attribute);
}

// A mesh's faces must use exactly the stored face-vertices, each face at
// least three of them, every one naming a stored point, and every
// face-varying attribute must hold one value per face-vertex: anything else
// would be read as another mesh than the one written.
void checkMeshTopology(GeoObject& object, std::string const& where)
{
    auto const faceCounts = object.getAttributeAs<int>(GeoObject::kNumFaceVertices);
    auto const vertexIds = object.getAttributeAs<int>(GeoObject::kVertexId);
    if (!faceCounts && !vertexIds)
        return;
    if (!faceCounts || !vertexIds)
        throw CacheError(where + "has \"" + (faceCounts ? GeoObject::kNumFaceVertices : GeoObject::kVertexId) +
                         "\" without \"" + (faceCounts ? GeoObject::kVertexId : GeoObject::kNumFaceVertices) + "\"");
    auto const positions = object.getAttributeAs<Imath::V3f>(GeoObject::kPositions);

    std::vector<float> times;
    std::vector<float> more;
    faceCounts->getSampleTimes(times);
    vertexIds->getSampleTimes(more);
    times.insert(times.end(), more.begin(), more.end());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    std::uint64_t firstCorners = 0;
    for (std::size_t k = 0; k < times.size(); ++k)
    {
        float const t = times[k];
        std::vector<int> const& counts = faceCounts->readable(t);
        std::vector<int> const& ids = vertexIds->readable(t);
        std::uint64_t corners = 0;
        for (std::size_t f = 0; f < counts.size(); ++f)
        {
            if (counts[f] < 3)
                throw CacheError(where + "face " + std::to_string(f) + " has " + std::to_string(counts[f]) +
                                 " vertices; a face needs at least 3");
            corners += static_cast<std::uint64_t>(counts[f]);
        }
        if (corners != ids.size())
            throw CacheError(where + "its " + std::to_string(counts.size()) + " faces use " + std::to_string(corners) +
                             " face-vertices but \"vertexId\" holds " + std::to_string(ids.size()));
        std::size_t const points = positions ? positions->readable(t).size() : 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] < 0 || static_cast<std::size_t>(ids[i]) >= points)
                throw CacheError(where + "vertex index " + std::to_string(ids[i]) + " at face-vertex " +
                                 std::to_string(i) + " is outside the " + std::to_string(points) + " points");
        if (k == 0)
            firstCorners = corners;
    }
    for (auto const& entry : object.attributes())
    {
        AttributeBase const* attribute = entry.second.get();
        if (!attribute || attribute->detailType() != AttributeTypes::FaceVarying)
            continue;
        if (attribute->numElements() != firstCorners)
            throw CacheError(where + "face-varying attribute '" + entry.first + "' holds " +
                             std::to_string(attribute->numElements()) + " values for " +
                             std::to_string(firstCorners) + " face-vertices");
    }
}

std::shared_ptr<GeoObject> readObject(H5::Group& parent, std::string const& name, ReadContext& context)
{
    auto object = std::make_shared<GeoObject>(name, GeometryType::None);
    std::string const where = "object '" + name + "': ";
    H5::Group group = parent.openGroup(name);
    int const geometryType = requireIntAttribute(group, "type", where);
    if (geometryType < static_cast<int>(GeometryType::None) || geometryType > static_cast<int>(GeometryType::Braid))
        throw CacheError(where + "\"type\" " + std::to_string(geometryType) + " is not a geometry type");
    object->setGeometryType(static_cast<GeometryType>(geometryType));
    int id = -1;
    readIntAttribute(group, "id", id, where);
    object->setObjectId(id);

    std::string text;
    if (readStringAttribute(group, "uuid", text, where, context))
    {
        boost::uuids::uuid uuid{};
        if (!parseCanonicalUuid(text, uuid))
            throw CacheError(where + "\"uuid\" is not a UUID: '" + text.substr(0, 64) + "'");
        object->setUUID(uuid);
    }
    if (!readStringAttribute(group, "meta_data", text, where, context))
        throw CacheError(where + "has no \"meta_data\"");
    std::string const problem = decodeDocument(text, object->getMetaData());
    if (!problem.empty())
        throw CacheError(where + "\"meta_data\" " + problem);

    hsize_t const members = group.getNumObjs();
    for (hsize_t i = 0; i < members; ++i)
    {
        std::string const member = group.getObjnameByIdx(i);
        if (group.childObjType(member) != H5O_TYPE_GROUP)
            continue;
        H5::Group attributeGroup = group.openGroup(member);
        std::string const attributeWhere = "attribute '" + member + "' of " + where;
        int const type = requireIntAttribute(attributeGroup, "type", attributeWhere);
        switch (type)
        {
        case AttributeTypes::Int:
            readAttribute<int>(attributeGroup, *object, member, context);
            break;
        case AttributeTypes::Float:
            readAttribute<float>(attributeGroup, *object, member, context);
            break;
        case AttributeTypes::Vector:
            readAttribute<Imath::V3f>(attributeGroup, *object, member, context);
            break;
        case AttributeTypes::Matrix:
            readAttribute<Imath::M44f>(attributeGroup, *object, member, context);
            break;
        case AttributeTypes::Color:
            readAttribute<Imath::C3f>(attributeGroup, *object, member, context);
            break;
        default:
            // Left out, but never without a word: the object is read
            // without it.
            ZK_LOG_ERROR("Reading " + context.path + ": attribute '" + member + "' of object '" + name +
                         "' has the element type " + std::to_string(type) +
                         ", which this version does not know; the attribute is left out");
            break;
        }
    }
    return object;
}

// The objects of one group in their stored order: by stored id, then the
// unnumbered ones by name. Of two objects with one id the later name stays;
// the earlier one is left out with a message.
std::vector<std::shared_ptr<GeoObject>> readObjects(H5::Group& parent, ReadContext& context)
{
    std::map<int, std::shared_ptr<GeoObject>> numbered;
    std::vector<std::shared_ptr<GeoObject>> unnumbered;
    hsize_t const members = parent.getNumObjs();
    for (hsize_t i = 0; i < members; ++i)
    {
        std::string const name = parent.getObjnameByIdx(i);
        if (parent.childObjType(name) != H5O_TYPE_GROUP)
            continue;
        std::shared_ptr<GeoObject> object = readObject(parent, name, context);
        if (object->getObjectId() < 0)
        {
            unnumbered.push_back(object);
            continue;
        }
        std::shared_ptr<GeoObject>& slot = numbered[object->getObjectId()];
        if (slot)
        {
            ZK_LOG_ERROR("Error reading " + context.path + ": objects '" + slot->getName() + "' and '" + name +
                         "' have the same id " + std::to_string(object->getObjectId()) + "; object '" +
                         slot->getName() + "' is left out");
            context.setAside.push_back(slot);
        }
        slot = object;
    }
    std::vector<std::shared_ptr<GeoObject>> objects;
    objects.reserve(numbered.size() + unnumbered.size());
    for (auto& entry : numbered)
        objects.push_back(entry.second);
    objects.insert(objects.end(), unnumbered.begin(), unnumbered.end());
    return objects;
}

// Checks the meshes among objects whose values are all in place.
void checkMeshes(std::vector<std::shared_ptr<GeoObject>> const& objects)
{
    for (auto const& object : objects)
        if (object->getGeometryType() == GeometryType::Mesh)
            checkMeshTopology(*object, "object '" + object->getName() + "': ");
}

struct MainContents
{
    bool hasUuid = false;
    boost::uuids::uuid uuid{};
    pugi::xml_document nodeProperties;
    std::vector<std::shared_ptr<GeoObject>> objects;
};

void readMain(H5::H5File& file, MainContents& contents, ReadContext& context)
{
    if (!file.nameExists("geo") || file.childObjType("geo") != H5O_TYPE_GROUP)
        throw CacheError("the file has no \"/geo\" group");
    H5::Group geo = file.openGroup("/geo");
    std::string const where = "\"/geo\": ";

    int version = 0;
    readIntAttribute(geo, "io_version", version, where);
    if (version > kIoVersion)
        ZK_LOG_ERROR(context.path + " file format is more recent than supported, errors may occur!");

    std::string text;
    if (readStringAttribute(geo, "uuid", text, where, context))
    {
        if (!parseCanonicalUuid(text, contents.uuid))
            throw CacheError(where + "\"uuid\" is not a UUID: '" + text.substr(0, 64) + "'");
        contents.hasUuid = true;
    }

    if (!geo.nameExists("node_properties") || geo.childObjType("node_properties") != H5O_TYPE_DATASET)
        throw CacheError(where + "has no \"node_properties\"");
    H5::DataSet properties = geo.openDataSet("node_properties");
    text = readString(properties, where + "\"node_properties\"", context);
    std::string const problem = decodeDocument(text, contents.nodeProperties);
    if (!problem.empty())
        throw CacheError(where + "\"node_properties\" " + problem);

    contents.objects = readObjects(geo, context);
    inflatePending(context);
    checkMeshes(contents.objects);
}

void addObjects(GeoContainer& container, std::vector<std::shared_ptr<GeoObject>> const& objects)
{
    for (auto const& object : objects)
        container.addObject(object);
}

bool readFile(std::shared_ptr<GeoContainer> const& container, std::string const& path,
              std::shared_ptr<GeoContainer> const& preview)
{
    container->empty();
    if (preview)
        preview->empty();

    std::error_code ec;
    fs::file_status const status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
    {
        ZK_LOG_ERROR(path + " doesn't exist!");
        return false;
    }
    if (ec)
    {
        ZK_LOG_ERROR("Error reading " + path + ": " + ec.message());
        return false;
    }
    ReadContext context;
    context.path = path;
    std::uintmax_t const size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
    if (ec || !fs::is_regular_file(status))
    {
        ZK_LOG_ERROR(path + " doesn't appear to be the correct format!");
        return false;
    }
    context.fileSize = static_cast<hsize_t>(size);

    Hdf5ErrorRoute route;
    if (H5Fis_hdf5(path.c_str()) <= 0)
    {
        ZK_LOG_ERROR(path + " doesn't appear to be the correct format!");
        return false;
    }

    bool mainRead = false;
    try
    {
        H5::H5File file(path, H5F_ACC_RDONLY);
        MainContents contents;
        readMain(file, contents, context);
        if (contents.hasUuid)
            container->setUUID(contents.uuid);
        container->getNodeProperties().reset(contents.nodeProperties);
        addObjects(*container, contents.objects);
        mainRead = true;

        if (preview)
        {
            if (!file.nameExists("preview") || file.childObjType("preview") != H5O_TYPE_GROUP)
                throw CacheError("the file has no \"/preview\" group");
            H5::Group group = file.openGroup("/preview");
            std::vector<std::shared_ptr<GeoObject>> objects = readObjects(group, context);
            inflatePending(context);
            checkMeshes(objects);
            addObjects(*preview, objects);
        }
        file.close();
        return true;
    }
    catch (CacheError const& e)
    {
        ZK_LOG_ERROR("Error reading " + path + ": " + e.what());
    }
    catch (H5::Exception const& e)
    {
        ZK_LOG_ERROR("Error reading " + path + ": " + describe(e, route));
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR("Error reading " + path + ": " + e.what());
    }
    if (!mainRead)
        container->empty();
    if (preview)
        preview->empty();
    return false;
}

} // namespace

GeoCacheIO::GeoCacheIO()
{
    m_compressionLevel.store(9);
}

int GeoCacheIO::compressionLevel()
{
    return m_compressionLevel.load();
}

bool GeoCacheIO::write(std::shared_ptr<GeoContainer> container, char const* path,
                       std::shared_ptr<GeoContainer> preview, bool /*overwriteInPlace*/, CacheStyle style)
{
    if (!container || !path)
    {
        ZK_LOG_ERROR("Error writing a cache: no container or no path given");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_hdf5Lock);
    int const level = m_compressionLevel.load();

    std::string const expanded = String::expandEnvironmentVariables(path);
    fs::path const target(expanded);
    fs::path const directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::file_status const status = fs::status(directory, ec);
    if (status.type() == fs::file_type::not_found)
    {
        ZK_LOG_ERROR("Error writing " + expanded + " the directory doesn't exist!");
        return false;
    }
    if (ec)
    {
        ZK_LOG_ERROR("Error writing " + expanded + ": " + ec.message());
        return false;
    }

    std::string const temporary = FileReplace::temporaryFor((directory / target.filename()).string());
    Hdf5ErrorRoute route;
    std::string failure;
    try
    {
        std::vector<ObjectPlan> objects = planObjects(*container);
        std::vector<ObjectPlan> previewObjects;
        if (preview)
            previewObjects = planObjects(*preview);
        compressChunks(objects, level);
        compressChunks(previewObjects, level);
        writeFile(temporary, uuidText(container->getUUID()), encodeDocument(container->getNodeProperties()),
                  objects, preview ? &previewObjects : nullptr, static_cast<int>(style), level);
    }
    catch (CacheError const& e)
    {
        failure = e.what();
    }
    catch (H5::Exception const& e)
    {
        failure = describe(e, route);
    }
    catch (std::exception const& e)
    {
        failure = e.what();
    }

    if (failure.empty() && FileReplace::commit(temporary, target.string(), failure))
        return true;
    FileReplace::discard(temporary);
    ZK_LOG_ERROR("Error writing " + expanded + "... " + failure);
    return false;
}

bool GeoCacheIO::read(std::shared_ptr<GeoContainer> container, char const* path,
                      std::shared_ptr<GeoContainer> preview)
{
    if (!container || !path)
    {
        ZK_LOG_ERROR("Error reading a cache: no container or no path given");
        return false;
    }
    return readResolved(container, FilePath::resolve(path), preview);
}

bool GeoCacheIO::readResolved(std::shared_ptr<GeoContainer> container, std::string const& path,
                              std::shared_ptr<GeoContainer> preview)
{
    if (!container)
    {
        ZK_LOG_ERROR("Error reading " + path + ": no container given");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_hdf5Lock);
    return readFile(container, path, preview);
}

} // namespace ZK
