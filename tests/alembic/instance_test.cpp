// Instances: an object that stands for another object of the archive is read
// as its target under its own name and path.
#include "AlembicTestUtil.h"

#include <gmock/gmock.h>

using namespace Alembic::AbcGeom;

namespace {

// An instance as the format lays it out: metadata "isInstance=1" and one
// scalar string property ".instanceSource" naming the target's path.
void addInstance(const OObject& parent, const std::string& name, const std::string& source)
{
    MetaData md;
    md.set("isInstance", "1");
    OObject instance(parent, name, md);
    OStringProperty(instance.getProperties(), ".instanceSource").set(source);
}

// /src/hair (curves of two strands), instances of it and of /src, and
// instances that cannot be read.
std::string writeInstances()
{
    const std::string path = abctest::tempPath("instances.abc");
    OArchive archive(path);
    OXform src(archive.getTop(), "src");
    OCurves hair(src, "hair");
    const std::vector<Imath::V3f> P{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<int32_t> counts{2, 2};
    hair.getSchema().set(OCurvesSchema::Sample(P3fArraySample(P), Int32ArraySample(counts)));
    OXform dst(archive.getTop(), "dst");
    addInstance(dst, "hair_instance", "/src/hair");
    addInstance(dst, "src_instance", "/src");
    // A path through an instance continues inside its target.
    addInstance(dst, "through", "/dst/src_instance/hair");
    addInstance(dst, "empty", "");
    addInstance(dst, "missing", "/src/nothing");
    addInstance(dst, "above", "/dst");
    addInstance(dst, "self", "/dst/self");
    // Two instances of each other's parents: each would hold the other.
    OObject a(archive.getTop(), "a");
    OObject b(archive.getTop(), "b");
    addInstance(a, "to_b", "/b");
    addInstance(b, "to_a", "/a");
    archive.close();
    return path;
}

}  // namespace

TEST(Instances, WrittenAsTheFormatLaysThemOut)
{
    const std::string tree = abctest::CanonicalTree(writeInstances()).str();
    // The object record carries the mark; its compound holds one scalar
    // string (POD 12, extent 1) of one constant sample on sampling 0: the
    // key, then "/src/hair" and its terminator.
    EXPECT_NE(tree.find("hair_instance|isInstance=1;"), std::string::npos);
    EXPECT_NE(tree.find("O(C(S(7d648fcd72a7cd47242001927d4d90522f7372632f6861697200 ) H:00001cc1,1,.instanceSource|;)"), std::string::npos) << tree;
}

TEST(Instances, ReadAsTheirTargetUnderTheirOwnPath)
{
    IArchive archive(writeInstances());
    IObject dst = archive.getTop().getChild("dst");

    IObject hair = dst.getChild("hair_instance");
    ASSERT_TRUE(hair.valid());
    EXPECT_EQ(hair.getName(), "hair_instance");
    EXPECT_EQ(hair.getFullName(), "/dst/hair_instance");
    EXPECT_TRUE(ICurves::matches(hair.getMetaData()));
    EXPECT_TRUE(ICurves::matches(dst.getChildHeader(0)));
    EXPECT_TRUE(hair.isInstanceRoot());
    EXPECT_EQ(hair.instanceSourcePath(), "/src/hair");
    EXPECT_EQ(hair.getParent().getFullName(), "/dst");
    ICurves curves(hair);
    ICurvesSchema::Sample sample;
    curves.getSchema().get(sample);
    ASSERT_TRUE(sample.getPositions());
    EXPECT_EQ(sample.getPositions()->size(), 4u);
    EXPECT_EQ((*sample.getPositions())[3], Imath::V3f(1, 1, 0));

    // An instance of a group shows the group's children under its own path.
    IObject group = dst.getChild("src_instance");
    EXPECT_TRUE(IXform::matches(group.getMetaData()));
    ASSERT_EQ(group.getNumChildren(), 1u);
    IObject inside = group.getChild(0);
    EXPECT_EQ(inside.getFullName(), "/dst/src_instance/hair");
    EXPECT_FALSE(inside.isInstanceRoot());
    EXPECT_EQ(inside.getParent().getFullName(), "/dst/src_instance");
    EXPECT_EQ(inside.getParent().getParent().getFullName(), "/dst");
    EXPECT_TRUE(ICurves::matches(inside.getMetaData()));

    IObject through = dst.getChild("through");
    EXPECT_TRUE(through.isInstanceRoot());
    EXPECT_TRUE(ICurves::matches(through.getMetaData()));
    EXPECT_EQ(through.getFullName(), "/dst/through");

    // The plain objects are untouched.
    EXPECT_FALSE(archive.getTop().getChild("src").getChild("hair").isInstanceRoot());
    EXPECT_EQ(archive.getTop().getChild("src").getChild("hair").instanceSourcePath(), "");
}

TEST(Instances, UnreadableTargetsLeaveTheInstanceAsItIs)
{
    IArchive archive(writeInstances());
    IObject dst = archive.getTop().getChild("dst");
    for (const char* name : {"empty", "missing", "above", "self"})
    {
        IObject broken = dst.getChild(name);
        ASSERT_TRUE(broken.valid()) << name;
        EXPECT_FALSE(broken.isInstanceRoot()) << name;
        EXPECT_FALSE(broken.instanceSourcePath().empty()) << name;
        EXPECT_EQ(broken.getFullName(), "/dst/" + std::string(name));
        EXPECT_EQ(broken.getMetaData().get("schema"), "") << name;
        EXPECT_EQ(broken.getNumChildren(), 0u) << name;
    }
    EXPECT_EQ(dst.getChild("missing").instanceSourcePath(), "/src/nothing");

    // /a/to_b shows /b, whose to_a would show /a again: the walk ends there.
    IObject toB = archive.getTop().getChild("a").getChild("to_b");
    EXPECT_TRUE(toB.isInstanceRoot());
    ASSERT_EQ(toB.getNumChildren(), 1u);
    IObject toA = toB.getChild(0);
    EXPECT_EQ(toA.getFullName(), "/a/to_b/to_a");
    EXPECT_FALSE(toA.isInstanceRoot());
    EXPECT_EQ(toA.instanceSourcePath(), "/a");
    EXPECT_EQ(toA.getNumChildren(), 0u);
}
