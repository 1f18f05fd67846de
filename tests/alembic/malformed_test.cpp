// Damaged archives: every failure is a clear Exception, never a crash or a
// read outside the file (the sanitizer build checks the latter).
#include "AlembicTestUtil.h"

using namespace Alembic::AbcGeom;

namespace {

void readCompound(const ICompoundProperty& c);

// Reads every sample of one simple property through the untyped readers and throws the values
// away; what counts is that the reads succeed or throw. Buffers are sized from the data type the
// file itself declares, so a damaged type reaches this code as a wrong extent or POD.
void readSamples(const ICompoundProperty& parent, const PropertyHeader& h)
{
    if (h.isScalar())
    {
        IScalarProperty p(parent, h.getName());
        const DataType dt = p.getDataType();
        for (size_t i = 0; i < p.getNumSamples(); ++i)
        {
            // Strings need constructed string objects as the destination, because get assigns to
            // them. The raw byte buffer of the last branch would be treated as string objects that
            // do not exist.
            if (dt.getPod() == kStringPOD)
            {
                std::vector<std::string> v(dt.getExtent());
                p.get(v.data(), ISampleSelector(index_t(i)));
            }
            else if (dt.getPod() == kWstringPOD)
            {
                std::vector<std::wstring> v(dt.getExtent());
                p.get(v.data(), ISampleSelector(index_t(i)));
            }
            else
            {
                // getNumBytes covers the whole sample, POD size times extent: three doubles give 3
                // * 8 = 24 bytes.
                std::vector<uint8_t> v(dt.getNumBytes());
                p.get(v.data(), ISampleSelector(index_t(i)));
            }
        }
    }
    else
    {
        IArrayProperty p(parent, h.getName());
        for (size_t i = 0; i < p.getNumSamples(); ++i)
        {
            // Values, dimensions and key are three separate requests to the reader, so each is
            // made for every sample; damage that one of them does not touch can still show in
            // another.
            ArraySamplePtr s;
            p.get(s, ISampleSelector(index_t(i)));
            Dimensions d;
            p.getDimensions(d, ISampleSelector(index_t(i)));
            ArraySampleKey k;
            p.getKey(k, ISampleSelector(index_t(i)));
        }
    }
}

// Walks the property tree depth first. Nothing is caught here, so the first damaged property ends
// the whole walk and its exception reaches readEverything.
void readCompound(const ICompoundProperty& c)
{
    for (size_t i = 0; i < c.getNumProperties(); ++i)
    {
        const PropertyHeader& h = c.getPropertyHeader(i);
        if (h.isCompound())
            readCompound(ICompoundProperty(c, h.getName()));
        else
            readSamples(c, h);
    }
}

// Reads an object a second time through its typed schema. The untyped pass takes properties one by
// one, while the schema also interprets them together, so it can fail on data that pass accepts.
template <class SCHEMA_OBJECT>
void readSchema(const IObject& o)
{
    SCHEMA_OBJECT so(o);
    const auto& schema = so.getSchema();
    for (size_t i = 0; i < schema.getNumSamples(); ++i)
        schema.getValue(ISampleSelector(index_t(i)));
}

// Visits an object and its descendants, raw properties before the typed schema. The metadata picks
// the schema, so an object whose metadata was damaged may match none of the four and then gets the
// raw pass alone.
void readObject(const IObject& o)
{
    readCompound(o.getProperties());
    const MetaData& md = o.getMetaData();
    if (IPolyMesh::matches(md))
    {
        readSchema<IPolyMesh>(o);
        IPolyMesh m(o);
        // UVs are optional, hence the check. Expanding them looks up each index in the values, a
        // step that reading the schema's samples does not include.
        if (m.getSchema().getUVsParam().valid())
            m.getSchema().getUVsParam().getExpandedValue();
    }
    else if (ICurves::matches(md))
        readSchema<ICurves>(o);
    else if (IPoints::matches(md))
        readSchema<IPoints>(o);
    else if (IXform::matches(md))
        readSchema<IXform>(o);
    for (size_t i = 0; i < o.getNumChildren(); ++i)
        readObject(o.getChild(i));
}

// Opens the file and reads everything in it; returns the error, or "".
std::string readEverything(const std::string& path)
{
    // Only Exception is turned into a return value. Anything else, such as std::bad_alloc from an
    // absurd size, escapes and makes the calling test fail, which is how these tests insist on one
    // kind of error.
    try
    {
        IArchive a(path);
        readObject(a.getTop());
        // Time samplings are read apart from the objects, since an archive may hold some that no
        // property uses. Sample 3 makes a uniform sampling compute start + 3 * interval instead of
        // just returning a stored time.
        for (uint32_t i = 0; i < a.getNumTimeSamplings(); ++i)
            a.getTimeSampling(i)->getSampleTime(3);
        return std::string();
    }
    catch (const Exception& e)
    {
        // An empty message would look like success to the callers, because "" is the result for a
        // file that reads completely.
        EXPECT_NE(std::string(e.what()), "") << "an error without a message";
        return e.what();
    }
}

// Overwrites eight bytes in the machine's own byte order, which has to be little-endian to match
// the file. There is no range check: off + 8 must not exceed the size of d.
void putWord(std::vector<uint8_t>& d, size_t off, uint64_t w) { std::memcpy(d.data() + off, &w, 8); }

class Malformed : public ::testing::Test
{
protected:
    void SetUp() override { SKIP_WITHOUT_FIXTURES(); }

    // Takes the bytes by value and reuses one file name, so each call replaces the file of the
    // call before. That works because the archive opened in readEverything is closed by the time
    // it returns.
    std::string readDamaged(std::vector<uint8_t> bytes)
    {
        const std::string path = abctest::tempPath("damaged.abc");
        abctest::writeBytes(path, bytes);
        return readEverything(path);
    }
};

}  // namespace

// The baseline for the damage tests: an error there says something about the damage only if
// untouched files read without one.
TEST_F(Malformed, ValidFixturesReadCompletely)
{
    for (const char* f : {"mesh_static.abc", "xform_anim.abc", "curves.abc", "curves_acyclic.abc",
                          "points.abc", "mesh_heterogeneous.abc", "groom_layout.abc"})
        EXPECT_EQ(readEverything(abctest::fixture(f)), "") << f;
}

struct HandDamage
{
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;  // start of the expected message
};

// xform_identity.abc is laid out byte by byte in the format note: root group
// at 0x201, top object group at 0x11c, object headers at 0xeb, headers of the
// .xform compound at 0x51, time samplings at 0x182, metadata table at 0x1a2.
TEST_F(Malformed, HandDamagedArchives)
{
    const std::vector<uint8_t> good = abctest::readBytes(abctest::fixture("xform_identity.abc"));
    // The offsets in the cases hold for this exact file. With another layout they would hit other
    // fields or lie outside the buffer, so the test stops here.
    ASSERT_EQ(good.size(), 569u);
    // Each case changes one thing and names the check that should catch it. A root group count of
    // 60 needs 8 + 60 * 8 = 488 bytes from 0x201 (513), which ends at 1001 in a file of 569. A
    // scalar sample starts with a 16-byte key: a block size of 16 leaves no value, while 5 cannot
    // even hold the key.
    const HandDamage cases[] = {
        {"root offset past the end", [](auto& d) { putWord(d, 8, 0x10000); }, "Ogawa IStreams::read failed."},
        {"root offset marks a data block", [](auto& d) { putWord(d, 8, 0x8000000000000201ULL); }, "Invalid Alembic file."},
        {"root offset zero", [](auto& d) { putWord(d, 8, 0); }, "Invalid Alembic file."},
        {"version byte", [](auto& d) { d[7] = 2; }, "Could not open as Ogawa file"},
        {"root group count runs past the end", [](auto& d) { putWord(d, 0x201, 60); }, "Ogawa IStreams::read failed."},
        {"root group count huge", [](auto& d) { putWord(d, 0x201, 0x7fffffffffffffffULL); }, "Invalid Alembic file."},
        {"archive version", [](auto& d) { d[0x18] = 1; }, "Unsupported file version detected"},
        {"library version", [](auto& d) { putWord(d, 0x24, 100); }, "Unsupported Alembic version detected"},
        {"data block size huge", [](auto& d) { putWord(d, 0x13c, 0xfffffffffffff000ULL); }, "Ogawa IData illegal size."},
        {"child group points into the header", [](auto& d) { putWord(d, 0x211, 0x4); }, "Invalid Alembic file"},
        {"object group refers to itself", [](auto& d) { putWord(d, 0x124 + 8, 0x11c); }, "Invalid Alembic file"},
        {"object name length huge", [](auto& d) { putWord(d, 0xeb + 8, 0x00000000ffffff00ULL); }, "Invalid Alembic file"},
        {"metadata index beyond the table", [](auto& d) { d[0xeb + 16] = 9; }, "Invalid Alembic file"},
        {"property size hint 3", [](auto& d) { d[0x59] = 0x0d; }, "Invalid Alembic file"},
        {"property POD code 14", [](auto& d) { d[0x59] = 0xe1; }, "Invalid Alembic file"},
        {"sample count beyond the stored samples", [](auto& d) { d[0x5a] = 0x14; d[0x5d] = 200; }, "Invalid Alembic file"},
        {"changed-sample indices out of order", [](auto& d) { d[0x5a] = 0x14; }, "Invalid Alembic file"},
        {"time sampling index beyond the table", [](auto& d) { d[0x5a] |= 0x01; d[0x5d] = 1; }, "Invalid Alembic file"},
        {"time sampling with no times", [](auto& d) { d[0x18a + 8 + 4] = 0; d[0x18a + 8 + 5] = 0; }, "Invalid Alembic file"},
        {"time sampling with a zero interval", [](auto& d) { putWord(d, 0x18a + 4, 0); }, "Invalid Alembic file"},
        {"time sampling with too many times", [](auto& d) { d[0x18a + 12] = 0xff; }, "Invalid Alembic file"},
        {"scalar sample of the wrong size", [](auto& d) { putWord(d, 0x28, 16); }, "ScalarPropertyReader::getSample size is not correct"},
        {"scalar sample shorter than its key", [](auto& d) { putWord(d, 0x28, 5); }, "Ogawa IData illegal size."},
        {"metadata table too large", [](auto& d) { putWord(d, 0x1a2, 70000); }, "Ogawa IData illegal size."},
    };
    for (const HandDamage& c : cases)
    {
        // A fresh copy for each case keeps the damage from adding up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string error = readDamaged(bytes);
        // rfind with position 0 tests for a prefix, as a message may go on with details. If the
        // damaged file reads without error, the empty string has no such prefix and the case fails
        // too.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << ": got \"" << error << "\"";
    }
}

TEST_F(Malformed, HugeStringArrayCountIsRefused)
{
    // The material_name string array of mesh_static.abc keeps its count in a
    // dimensions block; a huge count must not allocate or read past the data.
    std::vector<uint8_t> bytes = abctest::readBytes(abctest::fixture("mesh_static.abc"));
    IArchive a(abctest::fixture("mesh_static.abc"));
    bool patched = false;
    // Find the 8-byte dimensions block holding 1 right after its size word.
    for (size_t off = 16; off + 16 <= bytes.size() && !patched; ++off)
    {
        uint64_t size, value;
        std::memcpy(&size, bytes.data() + off, 8);
        std::memcpy(&value, bytes.data() + off + 8, 8);
        if (size == 8 && value == 1)
        {
            // 2^60 strings would need at least one byte each for their terminators, far more than
            // the file holds, so the count can be refused before any allocation.
            putWord(bytes, off + 8, uint64_t(1) << 60);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    EXPECT_EQ(readDamaged(bytes), "Ogawa IData illegal size.");
}

TEST_F(Malformed, IndexOutsideIndexedValuesIsRefused)
{
    // uv/.indices of mesh_static.abc starts with 2; make it point past the 14 values.
    std::vector<uint8_t> bytes = abctest::readBytes(abctest::fixture("mesh_static.abc"));
    // The first 14 of the 24 stored indices. Searching for this run of 56 bytes, not for the first
    // index alone, makes a match elsewhere in the file unlikely.
    const uint32_t indices[] = {2, 3, 1, 0, 4, 5, 3, 2, 6, 7, 5, 4, 8, 9};
    auto it = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(indices),
                          reinterpret_cast<const uint8_t*>(indices) + sizeof(indices));
    // The iterator stands on the low byte of the first index. Changing that byte turns 2 into 200,
    // well past the last valid index 13.
    ASSERT_NE(it, bytes.end());
    *it = 200;
    const std::string path = abctest::tempPath("bad_index.abc");
    abctest::writeBytes(path, bytes);
    // The archive is a temporary that is gone after this statement; the mesh object keeps the
    // underlying reader alive for the calls below.
    IPolyMesh cube(IArchive(path).getTop(), "cube");
    // Opening the mesh does not look at the indices, so the error comes with the expansion. The
    // unexpanded form stays readable and still returns all 24 indices, the bad one included.
    EXPECT_THROW(cube.getSchema().getUVsParam().getExpandedValue(), Exception);
    EXPECT_EQ(cube.getSchema().getUVsParam().getIndexedValue().getIndices()->size(), 24u);
}

// Every truncation of a valid archive fails cleanly.
TEST_F(Malformed, EveryTruncation)
{
    const std::vector<uint8_t> good = abctest::readBytes(abctest::fixture("triangle_static.abc"));
    // Starts with an empty file and stops one byte short of the full one, which would read without
    // error. The text of the error is left open, since it depends on where the cut falls.
    for (size_t n = 0; n < good.size(); ++n)
    {
        const std::string error = readDamaged(std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
        EXPECT_NE(error, "") << "truncated to " << n << " bytes";
    }
}

// Every single damaged byte of two archives either reads or fails with an
// Exception; the sanitizer build catches any read outside the file.
TEST_F(Malformed, EveryDamagedByte)
{
    for (const char* f : {"triangle_static.abc", "mesh_static.abc", "xform_anim.abc"})
    {
        const std::vector<uint8_t> good = abctest::readBytes(abctest::fixture(f));
        for (size_t i = 0; i < good.size(); ++i)
            for (uint8_t change : {uint8_t(0xff), uint8_t(0x80), uint8_t(0x01)})
            {
                std::vector<uint8_t> bytes = good;
                // Three different kinds of damage: 0xff flips all bits, 0x80 flips the top bit and
                // 0x01 stands for adding one. A byte 0x0f becomes 0xf0, 0x8f and 0x10; adding one
                // to 0xff wraps to 0.
                bytes[i] = change == 0x01 ? uint8_t(bytes[i] + 1) : uint8_t(bytes[i] ^ change);
                // The result is ignored because both outcomes are right: a changed coordinate is
                // still a valid number, while a changed offset usually is not.
                readDamaged(bytes);
            }
    }
}

// Archives of Alembic's HDF5 back end are named as such, with or without a
// user block in front of the HDF5 signature.
TEST(ForeignArchives, HdfArchiveIsNamed)
{
    const std::vector<uint8_t> signature = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    // HDF5 allows its signature at 0, 512, 1024, 2048 and further doublings. These three cover no
    // user block, the smallest one and a larger one.
    for (size_t at : {size_t(0), size_t(512), size_t(2048)})
    {
        std::vector<uint8_t> bytes(at + 4096, 0);
        std::copy(signature.begin(), signature.end(), bytes.begin() + long(at));
        const std::string path = abctest::tempPath("hdf" + std::to_string(at) + ".abc");
        abctest::writeBytes(path, bytes);
        // The factory reports a file it cannot open through an invalid archive and its message,
        // not by throwing, so no try block is needed.
        const IArchive archive = IFactory().getArchive(path);
        EXPECT_FALSE(archive.valid());
        EXPECT_NE(archive.getErrorMessage().find("uses the HDF5 back end; only Ogawa archives are read"),
                  std::string::npos)
            << at << ": " << archive.getErrorMessage();
    }
    // Plain text is still just not an Ogawa file.
    const std::string text = abctest::tempPath("text.abc");
    // 600 bytes reach past offset 512, so the search for a signature behind a user block has data
    // to look at and must still find nothing.
    abctest::writeBytes(text, std::vector<uint8_t>(600, 'x'));
    const IArchive archive = IFactory().getArchive(text);
    EXPECT_EQ(archive.getErrorMessage(), "Could not open as Ogawa file: text.abc");
}
