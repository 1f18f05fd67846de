// The groom strand data type: its binary and text blocks against a block
// written byte by byte, round trips, and the refusal of damaged blocks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Imath/ImathVec.h>

#include <maya/MArgList.h>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaStrandData.h"

namespace
{

using Imath::V3f;

// Little-endian bytes of a block, field by field.
struct Bytes
{
    // The methods append to this string and return the object, so a block is written as one chain
    // in reading order.
    std::string data;

    // Shifting an unsigned copy puts the lowest byte first on any host and keeps negative numbers
    // well defined: 2 becomes 02 00 00 00 and -4 becomes FC FF FF FF.
    Bytes& i32(std::int32_t v)
    {
        for (int b = 0; b < 4; ++b)
            data.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xffu));
        return *this;
    }
    // Copies the bit pattern instead of converting the number, so NaN and infinity can be stored
    // as well. 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    Bytes& f32(float v)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return i32(static_cast<std::int32_t>(bits));
    }
    // A string is its length followed by its characters, with no terminator: "P" takes five bytes,
    // 01 00 00 00 50.
    Bytes& str(std::string const& s)
    {
        i32(static_cast<std::int32_t>(s.size()));
        data += s;
        return *this;
    }
};

// Two strands (2 and 3 vertices) with a painted per-strand value. The
// damaged forms leave one record out, store "numVertices" as floats, or give
// the second strand fewer vertices than "P" holds.
Bytes fixture(std::string const& without = std::string(), bool floatCounts = false, int secondCount = 3)
{
    Bytes b;
    // The attribute count drops to 3 when a record is left out, so the count still agrees with the
    // records that follow and the missing name is the one thing wrong with the block.
    b.str("ZKQS10").str("groom1").i32(without.empty() ? 4 : 3);
    if (without != "numVertices")
    {
        // A record is its name, a type code (0 for int, 1 for float, 2 for three floats), a second
        // code, the element count and then the values. With floatCounts the type code changes
        // along with the bytes, so the record itself stays well formed.
        b.str("numVertices").i32(floatCounts ? 1 : 0).i32(0).i32(2);
        if (floatCounts)
            b.f32(2.0f).f32(static_cast<float>(secondCount));
        else
            b.i32(2).i32(secondCount);
    }
    if (without == "P")
    {
        b.str("clumpWeight").i32(1).i32(0).i32(2).f32(0.1f).f32(3.5f);
        b.str("N").i32(2).i32(1).i32(2).f32(0).f32(1).f32(0).f32(0).f32(1).f32(0);
        return b;
    }
    // Five points are the 2 + 3 vertices of the two strands, stored strand after strand, which
    // makes 15 floats. Passing 2 as secondCount leaves the fifth point without a strand.
    b.str("P").i32(2).i32(1).i32(5);
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.25f})
        b.f32(v);
    b.str("clumpWeight").i32(1).i32(0).i32(2).f32(0.1f).f32(3.5f);
    if (without != "N")
        b.str("N").i32(2).i32(1).i32(2).f32(0).f32(1).f32(0).f32(0).f32(1).f32(0);
    return b;
}

// Reads into a new data object and passes the full size as the block's length. Callers that expect
// a failure pass a status or use a data object of their own.
std::shared_ptr<zkQuorStrandSystem> readBinary(std::string const& bytes, MStatus* status = nullptr)
{
    zkQuorMayaStrandData data;
    std::istringstream in(bytes);
    MStatus const s = data.readBinary(in, static_cast<unsigned int>(bytes.size()));
    if (status)
        *status = s;
    return data.getStrandSystem();
}

// Splits at any white space, so the line breaks the text writer inserts disappear and the reader
// sees a flat list of arguments.
MArgList tokens(std::string const& text)
{
    MArgList args;
    std::istringstream in(text);
    std::string token;
    while (in >> token)
        args.addArg(MString(token.c_str()));
    return args;
}

// Looks the attribute up in the object the system hands out, and gives an empty vector if there is
// no float attribute of that name.
std::vector<float> floatsOf(zkQuorStrandSystem& system, std::string const& name)
{
    auto const object = system.object(nullptr);
    auto const attribute = object->getAttributeAs<float>(name);
    if (!attribute)
        return {};
    return attribute->readable(attribute->time());
}

// A groom of n strands with awkward float values.
std::shared_ptr<zkQuorStrandSystem> makeSystem(int strands)
{
    auto object = std::make_shared<ZK::GeoObject>("groomShape1", ZK::GeometryType::Strands);
    auto counts = object->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, strands,
                                            ZK::AttributeTypes::Static);
    auto& n = counts->writable(counts->time());
    for (auto& c : n)
        c = 4;
    // Must hold four points for each strand, to match the count of 4 written for each above.
    auto points = object->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, strands * 4, ZK::AttributeTypes::Static);
    auto& p = points->writable(points->time());
    // The values need nearly all of a float's digits: 0.1 and 1/3 have no exact binary form, and
    // the steps of 1e-7 are tiny. Text written with too few digits would come back changed.
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = V3f(0.1f * static_cast<float>(i), 1.0f / 3.0f * static_cast<float>(i % 4), 1e-7f * static_cast<float>(i));
    auto normals = object->addAttribute<V3f>("N", ZK::AttributeTypes::Uniform, strands, ZK::AttributeTypes::Static);
    for (auto& v : normals->writable(normals->time()))
        v = V3f(0.0f, 1.0f, 0.0f);
    auto paint = object->addAttribute<float>("paintValue", ZK::AttributeTypes::Uniform, strands,
                                             ZK::AttributeTypes::Static);
    auto& v = paint->writable(paint->time());
    // Moves each value to the next float above it, so a rounded text form lands on a neighbour.
    // Strand 0 gets the smallest positive float, which the text must not turn into zero.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::nextafter(static_cast<float>(i) * 0.7f, 100.0f);
    return std::make_shared<zkQuorStrandSystem>(object);
}

// Every int and float of both objects' attributes, bit for bit.
void expectSameObjects(ZK::GeoObject const& a, ZK::GeoObject const& b)
{
    // Equal sizes, together with finding each of a's names in b below, mean that both hold the
    // same set of names. An assertion that fails in here leaves this helper but not the test that
    // called it.
    ASSERT_EQ(a.attributes().size(), b.attributes().size());
    for (auto const& [name, attribute] : a.attributes())
    {
        SCOPED_TRACE(name);
        auto const other = b.getAttribute(name);
        ASSERT_TRUE(other);
        // Equal types are needed before the branches below, which look the attribute up in b with
        // a's type and use the result without a check.
        ASSERT_EQ(attribute->type(), other->type());
        if (auto fa = a.getAttributeAs<float>(name))
        {
            auto const fb = b.getAttributeAs<float>(name);
            auto const& x = fa->readable(fa->time());
            auto const& y = fb->readable(fb->time());
            ASSERT_EQ(x.size(), y.size());
            // Comparing bytes tells 0.0 from -0.0 and accepts equal NaN patterns, which == on
            // floats would not do.
            EXPECT_EQ(0, std::memcmp(x.data(), y.data(), x.size() * sizeof(float)));
        }
        else if (auto va = a.getAttributeAs<V3f>(name))
        {
            auto const vb = b.getAttributeAs<V3f>(name);
            auto const& x = va->readable(va->time());
            auto const& y = vb->readable(vb->time());
            ASSERT_EQ(x.size(), y.size());
            EXPECT_EQ(0, std::memcmp(x.data(), y.data(), x.size() * sizeof(V3f)));
        }
        else if (auto ia = a.getAttributeAs<int>(name))
        {
            auto const ib = b.getAttributeAs<int>(name);
            EXPECT_EQ(ia->readable(ia->time()), ib->readable(ib->time()));
        }
    }
}

} // namespace

TEST(StrandData, ReadsABlockWrittenByteByByte)
{
    MStatus status;
    auto const system = readBinary(fixture().data, &status);
    ASSERT_EQ(status, MStatus::kSuccess);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->name, "groom1");
    ASSERT_EQ(system->strands.size(), 2u);
    ASSERT_EQ(system->strands[1].positions.size(), 3u);
    // The first strand takes points 0 and 1, so the last vertex of the second is point 4, the
    // final three floats of "P".
    EXPECT_EQ(system->strands[1].positions[2], V3f(1.0f, 1.0f, 0.25f));
    auto const paint = system->strandAttributes.getAttributeAs<float>("clumpWeight");
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->readable(paint->time()), (std::vector<float>{0.1f, 3.5f}));
}

TEST(StrandData, TextBlockWrittenByHandReadsLikeTheBinaryOne)
{
    // The same records as fixture() in the same order, with each string as a bare word because
    // text needs no length in front.
    MArgList const args = tokens("ZKQS10 groom1 4 numVertices 0 0 2 2 3 "
                                 "P 2 1 5 0 0 0 0 1 0 1 0 0 1 0.5 0 1 1 0.25 clumpWeight 1 0 2 0.1 3.5 "
                                 "N 2 1 2 0 1 0 0 1 0");
    zkQuorMayaStrandData data;
    unsigned int index = 0;
    ASSERT_EQ(data.readASCII(args, index), MStatus::kSuccess);
    // The reader moves index past what it used, so it must end just behind the last token. A
    // smaller value would mean that part of the block went unread.
    EXPECT_EQ(index, args.length());
    ASSERT_TRUE(data.getStrandSystem());
    auto const fromBinary = readBinary(fixture().data);
    expectSameObjects(*fromBinary->object(nullptr), *data.getStrandSystem()->object(nullptr));
}

TEST(StrandData, BinaryAndTextRoundTripsKeepEveryBit)
{
    // One strand is the case where per-strand and per-object counts coincide, and 50 strands give
    // more than 36 values, so the text breaks lines within a record.
    for (int strands : {1, 3, 50})
    {
        SCOPED_TRACE(strands);
        auto const system = makeSystem(strands);
        zkQuorMayaStrandData source;
        source.setStrandSystem(system);

        std::ostringstream binary;
        ASSERT_EQ(source.writeBinary(binary), MStatus::kSuccess);
        // The block opens with the magic's length, 6, in four bytes and then its characters. The
        // explicit length 10 is needed because the literal contains zero bytes, at which a plain C
        // string would end.
        EXPECT_EQ(binary.str().substr(0, 10), std::string("\x06\0\0\0ZKQS10", 10));
        auto const fromBinary = readBinary(binary.str());
        ASSERT_TRUE(fromBinary);
        expectSameObjects(*system->object(nullptr), *fromBinary->object(nullptr));

        std::ostringstream text;
        ASSERT_EQ(source.writeASCII(text), MStatus::kSuccess);
        MArgList const args = tokens(text.str());
        zkQuorMayaStrandData fromText;
        unsigned int index = 0;
        ASSERT_EQ(fromText.readASCII(args, index), MStatus::kSuccess);
        EXPECT_EQ(index, args.length());
        expectSameObjects(*system->object(nullptr), *fromText.getStrandSystem()->object(nullptr));
        EXPECT_EQ(floatsOf(*fromText.getStrandSystem(), "paintValue"), floatsOf(*system, "paintValue"));
    }
}

TEST(StrandData, AGroomOfOneStrandReadsBackWithItsValues)
{
    zkQuorMayaStrandData data;
    // One strand: its per-strand values come back as one value per object.
    data.setStrandSystem(makeSystem(1));
    std::ostringstream out;
    ASSERT_EQ(data.writeBinary(out), MStatus::kSuccess);
    std::istringstream in(out.str());
    zkQuorMayaStrandData back;
    ASSERT_EQ(back.readBinary(in, static_cast<unsigned int>(out.str().size())), MStatus::kSuccess);
    ASSERT_TRUE(back.getStrandSystem());
    EXPECT_EQ(back.getStrandSystem()->strands.size(), 1u);
    EXPECT_EQ(floatsOf(*back.getStrandSystem(), "paintValue"), floatsOf(*data.getStrandSystem(), "paintValue"));
}

TEST(StrandData, TextBreaksLinesAfterTheFirstAndEvery36thValue)
{
    auto const system = makeSystem(100);
    auto const values = system->strandAttributes.getAttributeAs<float>("paintValue");
    ASSERT_TRUE(values);
    auto& v = values->writable(values->time());
    // Each value equals its index, so the numbers around a line break show where it fell.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i);
    zkQuorMayaStrandData data;
    data.setStrandSystem(system);
    std::ostringstream out;
    ASSERT_EQ(data.writeASCII(out), MStatus::kSuccess);
    std::string const text = out.str();
    // The record's header: type code 1 for float, second code 0 and 100 elements. Searching from
    // here on keeps matches in earlier records out.
    std::size_t const at = text.find(" paintValue 1 0 100 ");
    ASSERT_NE(at, std::string::npos);
    std::string const record = text.substr(at);
    // A break follows each index divisible by 36, so for 100 values they come after 0, 36 and 72.
    // The first line therefore holds a single value and the next ones 36.
    EXPECT_NE(record.find(" 0 \n 1 "), std::string::npos);
    EXPECT_NE(record.find(" 36 \n 37 "), std::string::npos);
    EXPECT_NE(record.find(" 72 \n 73 "), std::string::npos);
    EXPECT_EQ(record.find(" 1 \n"), std::string::npos);
}

TEST(StrandData, DamagedBinaryBlocksAreRefusedAndTheHeldStrandsKept)
{
    Bytes const good = fixture();
    // Starting at byte 30 skips the header. The letter is found at byte 63; one byte for itself
    // and 12 for the type code, second code and count put the first float at byte 76.
    std::size_t const pOffset = good.data.find('P', 30) + 1 + 12;  // first float of "P"
    struct Case
    {
        char const* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"length 0", ""});
    for (std::size_t c = 0; c < 6; ++c)
    {
        std::string bad = good.data;
        // The first four bytes are the magic's length, so the characters start at 4. Flipping bit
        // 0x20 changes one of them and leaves the length valid: 'Z' becomes 'z'.
        bad[4 + c] = static_cast<char>(bad[4 + c] ^ 0x20);
        cases.push_back({"magic character", bad});
    }
    cases.push_back({"magic of another length", Bytes().str("ZKQS1").str("g").i32(0).data});
    // Cuts at 1, 4, 7 and so on fall both inside fields and between them. The bound keeps the
    // whole block out, since that one would be accepted.
    for (std::size_t cut = 1; cut < good.data.size(); cut += 3)
        cases.push_back({"short block", good.data.substr(0, cut)});
    cases.push_back({"attribute count beyond the data", Bytes().str("ZKQS10").str("g").i32(1000000).data});
    cases.push_back({"negative attribute count", Bytes().str("ZKQS10").str("g").i32(-1).data});
    cases.push_back({"name length beyond the data", Bytes().str("ZKQS10").i32(0x7fffffff).data});
    // 0x10000000 elements of 12 bytes come to 3,221,225,472 bytes, more than a signed 32-bit size
    // can hold, while the block carries just one float.
    cases.push_back({"element count beyond the data",
                     Bytes().str("ZKQS10").str("g").i32(1).str("P").i32(2).i32(1).i32(0x10000000).f32(1.0f).data});
    cases.push_back({"negative element count",
                     Bytes().str("ZKQS10").str("g").i32(1).str("w").i32(1).i32(0).i32(-4).data});
    // With zero elements there are no values to run short of, which leaves type code 3 as the
    // reason for refusal.
    cases.push_back({"unknown type code", Bytes().str("ZKQS10").str("g").i32(1).str("m").i32(3).i32(0).i32(0).data});
    std::string nan = good.data;
    float const quietNan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&nan[pOffset], &quietNan, 4);
    cases.push_back({"NaN position", nan});
    std::string inf = good.data;
    float const infinity = std::numeric_limits<float>::infinity();
    // Eight bytes on is the z of the first point, so this case damages a different component from
    // the NaN case, which overwrites x.
    std::memcpy(&inf[pOffset + 8], &infinity, 4);
    cases.push_back({"infinite position", inf});
    Bytes mismatch;
    mismatch.str("ZKQS10").str("g").i32(3);
    // The counts 5 and 7 ask for 12 points where "P" holds one. Each record is complete in itself,
    // so the mismatch shows only when the two are compared.
    mismatch.str("numVertices").i32(0).i32(0).i32(2).i32(5).i32(7);
    mismatch.str("P").i32(2).i32(0).i32(1).f32(0).f32(0).f32(0);
    mismatch.str("N").i32(2).i32(0).i32(2).f32(0).f32(1).f32(0).f32(0).f32(1).f32(0);
    cases.push_back({"vertex counts beyond the points", mismatch.data});
    // Two strands of 2 vertices use four of the five points, the opposite mismatch to the case
    // above.
    cases.push_back({"vertex counts short of the points", fixture("", false, 2).data});
    cases.push_back({"no numVertices", fixture("numVertices").data});
    cases.push_back({"no P", fixture("P").data});
    cases.push_back({"no N", fixture("N").data});
    cases.push_back({"numVertices stored as floats", fixture("", true).data});
    cases.push_back({"no attributes", Bytes().str("ZKQS10").str("groom1").i32(0).data});

    // The first point's x is 0.0f, four zero bytes. This ties the computed offset to the fixture,
    // whose layout the NaN and infinity cases depend on.
    ASSERT_EQ(std::memcmp(&good.data[pOffset], "\0\0\0\0", 4), 0);
    for (Case const& c : cases)
    {
        // Many cases share a label, so the size is added to tell one cut of the block from
        // another.
        SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
        zkQuorMayaStrandData data;
        auto const held = makeSystem(2);
        data.setStrandSystem(held);
        std::istringstream in(c.bytes);
        EXPECT_EQ(data.readBinary(in, static_cast<unsigned int>(c.bytes.size())), MStatus::kFailure);
        // Compares pointers: the very system set before must still be held, not an equal one
        // rebuilt from it.
        EXPECT_EQ(data.getStrandSystem(), held);
    }
}

TEST(StrandData, ReadsNoFurtherThanTheLengthItIsGiven)
{
    std::string const block = fixture().data;
    std::istringstream in(block + "trailing scene data");
    zkQuorMayaStrandData data;
    ASSERT_EQ(data.readBinary(in, static_cast<unsigned int>(block.size())), MStatus::kSuccess);
    std::string rest;
    // Whatever the reader left in the stream comes out here, so reading even one byte past the
    // given length would shorten it.
    std::getline(in, rest);
    EXPECT_EQ(rest, "trailing scene data");
    // A length shorter than the block is short data.
    std::istringstream cut(block);
    // The stream still holds the last byte, so this refusal comes from the length passed in and
    // not from the end of the stream.
    EXPECT_EQ(data.readBinary(cut, static_cast<unsigned int>(block.size() - 1)), MStatus::kFailure);
}

TEST(StrandData, DamagedTextBlocksAreRefusedAndTheHeldStrandsKept)
{
    // Besides wrong magics and missing tokens, some numbers parse but do not fit: 1e300 is a valid
    // double beyond a float's range, and 1e12 exceeds the largest 32-bit int, 2,147,483,647. The
    // last case asks for 9 vertices where "P" holds one.
    std::vector<std::string> const cases = {
        "ZKQS11 g 0",
        "zkqs10 g 0",
        "ZKQS10",
        "ZKQS10 g",
        "ZKQS10 g 2 w 1 0 1 0.5",
        "ZKQS10 g 1 w 1 0 3 0.5 0.25",
        "ZKQS10 g 1 w 1 0 2 0.5 nan",
        "ZKQS10 g 1 w 1 0 2 0.5 inf",
        "ZKQS10 g 1 w 1 0 2 0.5 1e300",
        "ZKQS10 g 1 w 1 0 2 0.5 text",
        "ZKQS10 g 1 w 1 0 -2",
        "ZKQS10 g 1 m 3 0 0",
        "ZKQS10 g 1 n 0 0 1 1e12",
        "ZKQS10 g 3 numVertices 0 0 1 9 P 2 0 1 0 0 0 N 2 0 1 0 1 0",
    };
    for (std::string const& text : cases)
    {
        SCOPED_TRACE(text);
        zkQuorMayaStrandData data;
        auto const held = makeSystem(2);
        data.setStrandSystem(held);
        MArgList const args = tokens(text);
        unsigned int index = 0;
        EXPECT_EQ(data.readASCII(args, index), MStatus::kFailure);
        EXPECT_EQ(data.getStrandSystem(), held);
    }
    zkQuorMayaStrandData data;
    unsigned int index = 0;
    // No arguments at all is a success that leaves the data without strands, unlike a binary block
    // of length 0, which is refused. It matches the text writer, which writes nothing for empty
    // data.
    EXPECT_EQ(data.readASCII(MArgList(), index), MStatus::kSuccess);
    EXPECT_FALSE(data.getStrandSystem());
}

TEST(StrandData, CopySharesTheStrandsOfStrandDataOnly)
{
    zkQuorMayaStrandData a;
    zkQuorMayaStrandData b;
    a.setStrandSystem(makeSystem(2));
    b.copy(a);
    // Both hold the same system after a copy, so a change to the strands through one is seen
    // through the other.
    EXPECT_EQ(a.getStrandSystem(), b.getStrandSystem());
    EXPECT_EQ(a.typeId().id(), 0x1158D9u);
    EXPECT_EQ(a.name(), MString("zkQuorMayaStrandData"));

    // A minimal data type with an id of its own, used to show that copying from a foreign type
    // leaves the held strands in place.
    struct Other : MPxData
    {
        void copy(MPxData const&) override {}
        MTypeId typeId() const override { return MTypeId(0x1158C6); }
        MString name() const override { return "other"; }
    } other;
    auto const held = b.getStrandSystem();
    b.copy(other);
    EXPECT_EQ(b.getStrandSystem(), held);

    // Data without strands writes successfully but produces no bytes in either form, not even the
    // magic.
    zkQuorMayaStrandData empty;
    std::ostringstream out;
    EXPECT_EQ(empty.writeBinary(out), MStatus::kSuccess);
    EXPECT_EQ(empty.writeASCII(out), MStatus::kSuccess);
    EXPECT_TRUE(out.str().empty());
}
