/*
 * Packs batches of spline primitives into one binary string and unpacks them again for reading.
 * encodeSplineData writes a marker, the batch count, then per batch three counts followed by five
 * arrays; load reads them back in exactly that order through the bounds-checked Reader, so both
 * must change together. A successful load publishes the batches through a shared pointer that
 * iterators copy, so an iterator keeps its data when the function set is reloaded or destroyed.
 */
#include <XGen/XgSplineAPI.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <quorxgen/XgSplineData.h>

namespace XGenSplineAPI
{

namespace
{

// Has no terminating zero, so it is written and compared by sizeof, not as a C string.
char const kMagic[8] = {'Q', 'X', 'G', 'S', 'P', 'L', '0', '1'};

template <typename T>
void put(std::string& out, T const* values, std::size_t count)
{
    // Copies the values as they lie in memory, so the data carry the byte order of the machine
    // that wrote them.
    out.append(reinterpret_cast<char const*>(values), count * sizeof(T));
}

void putCount(std::string& out, std::uint32_t value)
{
    put(out, &value, 1);
}

// Reads from a byte range; every read checks what is left.
class Reader
{
public:
    explicit Reader(std::string const& bytes) : m_bytes(bytes) {}

    bool count(std::uint32_t& value) { return read(&value, 1); }

    template <typename T>
    bool array(std::vector<T>& values, std::uint64_t count)
    {
        // Dividing the bytes left avoids overflow in count * sizeof(T), and testing before resize
        // keeps a damaged count from causing a huge allocation. With 10 bytes left and 4-byte
        // elements, 2 fit and a count of 3 is refused.
        if (count > (m_bytes.size() - m_at) / sizeof(T))
            return false;
        values.resize(static_cast<std::size_t>(count));
        return read(values.data(), values.size());
    }

    template <typename T>
    bool read(T* values, std::size_t count)
    {
        std::size_t const bytes = count * sizeof(T);
        // m_at never passes the end, so this subtraction cannot wrap.
        if (bytes > m_bytes.size() - m_at)
            return false;
        // An empty vector may hand over a null pointer, which memcpy must not get even for zero
        // bytes.
        if (bytes)
            std::memcpy(values, m_bytes.data() + m_at, bytes);
        m_at += bytes;
        return true;
    }

    bool done() const { return m_at == m_bytes.size(); }

private:
    std::string const& m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::string encodeSplineData(std::vector<XgSplineBatch> const& batches)
{
    std::string out(kMagic, sizeof kMagic);
    putCount(out, static_cast<std::uint32_t>(batches.size()));
    for (XgSplineBatch const& batch : batches)
    {
        putCount(out, batch.stride);
        putCount(out, static_cast<std::uint32_t>(batch.primitiveInfos.size()));
        // The count comes from widths, and load sizes the other vertex arrays by it: positions
        // must hold 3 and patchUVs 2 entries per width, faceIds one.
        putCount(out, batch.vertexCount());
        put(out, batch.primitiveInfos.data(), batch.primitiveInfos.size());
        put(out, batch.positions.data(), batch.positions.size());
        put(out, batch.widths.data(), batch.widths.size());
        put(out, batch.patchUVs.data(), batch.patchUVs.size());
        put(out, batch.faceIds.data(), batch.faceIds.size());
    }
    return out;
}

XgFnSpline::XgFnSpline() = default;
XgFnSpline::~XgFnSpline() = default;

bool XgFnSpline::load(std::istream& in, unsigned long size, float)
{
    // Dropped first so that every failing return below leaves the set empty.
    m_batches.reset();
    std::string bytes(size, '\0');
    if (size && !in.read(&bytes[0], static_cast<std::streamsize>(size)))
        return false;
    Reader reader(bytes);
    char magic[sizeof kMagic];
    std::uint32_t batchCount = 0;
    if (!reader.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !reader.count(batchCount))
        return false;
    auto batches = std::make_shared<std::vector<XgSplineBatch>>();
    for (std::uint32_t b = 0; b < batchCount; ++b)
    {
        XgSplineBatch batch;
        std::uint32_t infoCount = 0;
        std::uint32_t vertices = 0;
        // The stride test must come before the modulo, which would otherwise divide by zero.
        // Stride 2 with 5 entries is refused as an incomplete primitive.
        if (!reader.count(batch.stride) || !reader.count(infoCount) || !reader.count(vertices) || batch.stride < 2 ||
            infoCount % batch.stride != 0)
            return false;
        // The 64-bit factors keep large counts from wrapping: 1431655766 vertices times 3 would
        // become 2 in 32 bits.
        if (!reader.array(batch.primitiveInfos, infoCount) || !reader.array(batch.positions, 3ull * vertices) ||
            !reader.array(batch.widths, vertices) || !reader.array(batch.patchUVs, 2ull * vertices) ||
            !reader.array(batch.faceIds, vertices))
            return false;
        batches->push_back(std::move(batch));
    }
    // Leftover bytes mean the counts and the content disagree, so the whole load fails.
    if (!reader.done())
        return false;
    m_batches = batches;
    return true;
}

XgItSpline XgFnSpline::iterator() const
{
    XgItSpline it;
    it.m_batches = m_batches;
    return it;
}

bool XgItSpline::isDone() const
{
    return !m_batches || m_index >= m_batches->size();
}

void XgItSpline::next()
{
    if (!isDone())
        ++m_index;
}

unsigned int XgItSpline::primitiveCount() const
{
    return isDone() ? 0 : (*m_batches)[m_index].primitiveCount();
}

unsigned int XgItSpline::vertexCount() const
{
    return isDone() ? 0 : (*m_batches)[m_index].vertexCount();
}

unsigned int XgItSpline::primitiveInfoStride() const
{
    return isDone() ? 0 : (*m_batches)[m_index].stride;
}

unsigned int const* XgItSpline::primitiveInfos() const
{
    return isDone() ? nullptr : (*m_batches)[m_index].primitiveInfos.data();
}

// The motion sample is ignored, here and in width and patchUVs, since a batch holds one set of
// values. The pointer lasts as long as something still shares the batches.
float const* XgItSpline::positions(unsigned int) const
{
    return isDone() ? nullptr : (*m_batches)[m_index].positions.data();
}

float const* XgItSpline::width(unsigned int) const
{
    return isDone() ? nullptr : (*m_batches)[m_index].widths.data();
}

float const* XgItSpline::patchUVs(unsigned int) const
{
    return isDone() ? nullptr : (*m_batches)[m_index].patchUVs.data();
}

unsigned int const* XgItSpline::faceId() const
{
    return isDone() ? nullptr : (*m_batches)[m_index].faceIds.data();
}

} // namespace XGenSplineAPI
