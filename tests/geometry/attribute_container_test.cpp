/*
 * Checks the container that maps names to typed attributes: adding, replacing and removing them,
 * and the operations that run over the whole map, such as listing, hashing, copying, merging
 * samples and counting memory. The container's sample time decides where an add stores its values
 * for dynamic attributes. Large arrays also pass through ArrayRecycler, which outlives the
 * containers, so the tests that depend on it empty it first.
 */
#include "geometry/zkAttributeContainer.h"

#include "foundation/zkArrayRecycler.h"
#include "foundation/zkMurmurHash.h"
#include "cancelled_evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>

using namespace ZK;
using namespace ZK::AttributeTypes;

TEST(AttributeContainer, DynamicAddReusesAttributeAndKeepsOtherSamples)
{
    AttributeContainer c;
    c.setSampleTime(1.0f);
    auto first = c.addAttribute<float>("length", Uniform, 2, Dynamic);
    first->writable(1.0f) = {1.0f, 2.0f};
    c.setSampleTime(2.0f);
    // An existing dynamic attribute of the same name and type is extended, not replaced. Five
    // zeros are stored at time 2, the sample at 1 keeps its two values, and the Constant passed
    // here is ignored in favour of the original Uniform.
    auto again = c.addAttribute<float>("length", Constant, 5, Dynamic);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->detailType(), Uniform);
    EXPECT_FLOAT_EQ(again->time(), 2.0f);
    EXPECT_EQ(again->readable(1.0f), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(again->readable(2.0f), std::vector<float>(5, 0.0f));
}

TEST(AttributeContainer, StaticAddReplacesAttribute)
{
    AttributeContainer c;
    auto old = c.addAttribute<int>("id", Uniform, 2, Static);
    old->writable(0.0f) = {7, 8};
    // The map now points to a new attribute, but the old object lives on through the caller's
    // pointer with 7 and 8 intact. Code holding such a pointer does not see the replacement.
    auto fresh = c.addAttribute<int>("id", Uniform, 3, Static);
    EXPECT_NE(old, fresh);
    EXPECT_EQ(fresh->readable(0.0f), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(old->readable(0.0f), (std::vector<int>{7, 8}));

    c.addAttribute<Imath::V3f>("x", Vertex, 1, Dynamic);
    // Being dynamic is not enough for reuse: a float request cannot extend a vector attribute, so
    // the name passes to a new attribute.
    auto asFloat = c.addAttribute<float>("x", Vertex, 1, Dynamic);
    EXPECT_EQ(c.getAttribute("x"), asFloat);
    EXPECT_EQ(c.getAttribute("x")->type(), Float);
}

TEST(AttributeContainer, AddCountsAndZeroElements)
{
    AttributeContainer c;
    EXPECT_TRUE(c.addAttribute<float>("e", Vertex, 0, Dynamic)->readable(0.0f).empty());
    // A count of zero still stores a sample, an empty one, and repeating the add at the same time
    // does not store a second.
    EXPECT_EQ(c.addAttribute<float>("e", Vertex, 0, Dynamic)->numSamples(), 1u);
    auto m = c.addAttribute<Imath::M44f>("m", Constant, 2, Static);
    ASSERT_EQ(m->readable(0.0f).size(), 2u);
    // A default constructed M44f is the identity, so the entries are zero only if the fill sets
    // them explicitly.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m->readable(0.0f)[1][i][j], 0.0f);
    // A negative count is reported, not thrown.
    auto neg = c.addAttribute<int>("neg", Vertex, -4, Static);
    ASSERT_TRUE(neg);
    EXPECT_TRUE(neg->readable(0.0f).empty());
}

// Arrays of several megabytes have their pages mapped ahead of the zero fill:
// they still come out all zero, with no spare capacity.
TEST(AttributeContainer, LargeNumberArraysComeOutZeroAndExactlySized)
{
    std::size_t const count = 3000017;
    auto const zeroAndExact = [count](auto const& values) {
        EXPECT_EQ(values.size(), count);
        EXPECT_EQ(values.capacity(), count);
        using Value = typename std::decay_t<decltype(values)>::value_type;
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](Value v) { return v == Value(0); }));
    };
    using Fill = AttributeContainer::Fill;
    // New arrays of ints and floats must read as zero under all three fills, even those that
    // promise less.
    for (Fill fill : {Fill::Zero, Fill::Unset, Fill::Overwritten})
    {
        SCOPED_TRACE(fill == Fill::Zero ? "zero" : fill == Fill::Unset ? "unset" : "overwritten");
        // New arrays, not ones kept from the iteration before.
        ArrayRecycler::releaseAll();
        AttributeContainer c;
        zeroAndExact(c.addAttribute<float>("f", Vertex, static_cast<int>(count), Static, fill)->readable(0.0f));
        auto const added = c.addAttributes({{"i", Int, Uniform, count, Static, fill, 0},
                                            {"g", Float, Uniform, count, Dynamic, fill, 0},
                                            {"v", Vector, Uniform, count, Static, fill, 0}});
        ASSERT_EQ(added.size(), 3u);
        // The results come in the order of the requests. These casts depend on that, as
        // static_pointer_cast checks nothing at run time.
        zeroAndExact(std::static_pointer_cast<Attribute<int>>(added[0])->readable(0.0f));
        zeroAndExact(std::static_pointer_cast<Attribute<float>>(added[1])->readable(0.0f));
        // Only the size is checked here, because a vector array that is left unset need not be
        // zero.
        EXPECT_EQ(c.getAttributeAs<Imath::V3f>("v")->readable(0.0f).size(), count);
        // Three number arrays at 4 bytes and one vector array at 12 make 24 bytes per element. The
        // sum is exact only when no array has spare capacity.
        EXPECT_EQ(c.memUsage(), count * (3 * sizeof(float) + sizeof(Imath::V3f)));
    }
}

// The large arrays of a container that goes away are taken by the next
// container's attributes of the same type and length: each comes out as a
// new one would, exactly sized, and zero unless it is a vector left unset or
// an array its new owner overwrites.
TEST(AttributeContainer, ReusedArraysComeOutAsNewOnes)
{
    using Fill = AttributeContainer::Fill;
    std::size_t const count = 1500007;
    // Where zero is false the content is left unchecked, since the fill makes no promise about it.
    struct Case
    {
        DataType type;
        Fill fill;
        bool zero;
    };
    Case const cases[] = {{Int, Fill::Zero, true},           {Int, Fill::Unset, true},
                          {Int, Fill::Overwritten, false},   {Float, Fill::Zero, true},
                          {Float, Fill::Unset, true},        {Float, Fill::Overwritten, false},
                          {Vector, Fill::Zero, true},        {Vector, Fill::Unset, false},
                          {Vector, Fill::Overwritten, false}};
    // The type of value selects T, and it has to agree with the DataType in the case because the
    // casts below are unchecked.
    auto const check = [&](auto value, Case const& c) {
        using T = decltype(value);
        // Starting from an empty recycler leaves the array released by the block below as the one
        // on offer, which makes the address comparison meaningful.
        ArrayRecycler::releaseAll();
        T const* buffer = nullptr;
        {
            // Both the container and the stale pointers must go out of scope before the array is
            // given back, hence the block.
            AttributeContainer old;
            auto const stale = old.addAttributes({{"a", c.type, Vertex, count, Static, Fill::Zero, 0}});
            auto& values = std::static_pointer_cast<Attribute<T>>(stale[0])->writable(0.0f);
            // Nonzero leftovers make a skipped zero fill visible.
            std::fill(values.begin(), values.end(), value);
            buffer = values.data();
        }
        AttributeContainer fresh;
        auto const added = fresh.addAttributes({{"b", c.type, Vertex, count, Static, c.fill, 0}});
        // The recycled array already belongs to "b", so this attribute needs another one. It also
        // takes the single add path with the same fill.
        auto const single = fresh.addAttribute<T>("c", Uniform, static_cast<int>(count), Static, c.fill);
        auto const& values = std::static_pointer_cast<Attribute<T>>(added[0])->readable(0.0f);
        // The old address is only compared, never read through, because its first owner is gone.
        EXPECT_EQ(values.data(), buffer);
        EXPECT_EQ(values.size(), count);
        EXPECT_EQ(values.capacity(), count);
        EXPECT_EQ(single->readable(0.0f).size(), count);
        if (c.zero)
            EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](T const& v) { return v == T(0); }));
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) +
                     (c.fill == Fill::Zero ? " zero" : c.fill == Fill::Unset ? " unset" : " overwritten"));
        if (c.type == Int)
            check(7, c);
        else if (c.type == Float)
            check(7.0f, c);
        else
            check(Imath::V3f(7.0f), c);
    }
}

TEST(AttributeContainer, ListsLeaveOutHiddenAttributesHashIncludesThem)
{
    AttributeContainer c;
    c.addAttribute<float>("b", Vertex, 1, Static);
    c.addAttribute<float>("a", Vertex, 1, Static);
    auto hidden = c.addAttribute<float>("h", Vertex, 1, Static);
    hidden->setFlags(Hidden);

    // The vector overload discards what it was given, while the set overload adds to it: "stale"
    // disappears and "keep" stays.
    std::vector<std::string> names{"stale"};
    c.attributeList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    std::set<std::string> set{"keep"};
    c.attributeList(set);
    EXPECT_EQ(set, (std::set<std::string>{"a", "b", "keep"}));

    MurmurHash before;
    c.hash(before);
    // Nothing but the hidden attribute changes between the two hashes, so a difference can come
    // only from it.
    hidden->writable(0.0f)[0] = 3.0f;
    MurmurHash after;
    c.hash(after);
    EXPECT_NE(before, after);
}

TEST(AttributeContainer, HashIndependentOfInsertionOrder)
{
    AttributeContainer one, two;
    one.addAttribute<float>("a", Vertex, 3, Static);
    one.addAttribute<int>("b", Vertex, 2, Static);
    two.addAttribute<int>("b", Vertex, 2, Static);
    two.addAttribute<float>("a", Vertex, 3, Static);
    MurmurHash h1, h2, none;
    one.hash(h1);
    two.hash(h2);
    EXPECT_EQ(h1, h2);
    AttributeContainer empty;
    MurmurHash he;
    // An empty container feeds nothing into the hash, which therefore still equals a newly
    // constructed one.
    empty.hash(he);
    EXPECT_EQ(he, none);
}

TEST(AttributeContainer, EmptyUpUntilAndSetSampleTimeTouchDynamicOnly)
{
    AttributeContainer c;
    auto d = c.addAttribute<Imath::V3f>("d", Vertex, 1, Dynamic);
    // The add has already stored a sample at the container's starting time. emptyUpUntil(2) must
    // drop that one and keep the sample at exactly 2, so its bound is exclusive.
    for (float t : {2.0f, 3.0f})
        d->writable(t) = {Imath::V3f(t)};
    auto s = c.addAttribute<float>("s", Vertex, 1, Static);
    s->setTime(9.0f);
    c.emptyUpUntil(2.0f);
    std::vector<float> times;
    d->getSampleTimes(times);
    EXPECT_EQ(times, (std::vector<float>{2.0f, 3.0f}));
    EXPECT_EQ(s->numSamples(), 1u);

    // The new time is handed on to dynamic attributes only; the 9 set by hand on the static one
    // survives.
    c.setSampleTime(5.0f);
    EXPECT_FLOAT_EQ(d->time(), 5.0f);
    EXPECT_FLOAT_EQ(s->time(), 9.0f);
    EXPECT_FLOAT_EQ(c.getSampleTime(), 5.0f);
}

TEST(AttributeContainer, CombineDynamicSamplesSkipsIntsAndMismatches)
{
    auto a = std::make_shared<AttributeContainer>();
    auto b = std::make_shared<AttributeContainer>();
    a->addAttribute<float>("f", Vertex, 1, Dynamic);
    a->addAttribute<int>("i", Vertex, 1, Dynamic);
    a->addAttribute<float>("typeDiffers", Vertex, 1, Dynamic);
    a->addAttribute<float>("temporalDiffers", Vertex, 1, Dynamic);
    // The time moves before b's attributes are added, so their samples fall on a different time
    // from those in a. At a shared time the counts would stay at 1 and a merge could not be seen.
    b->setSampleTime(1.0f);
    b->addAttribute<float>("f", Vertex, 1, Dynamic);
    b->addAttribute<int>("i", Vertex, 1, Dynamic);
    b->addAttribute<Imath::V3f>("typeDiffers", Vertex, 1, Dynamic);
    b->addAttribute<float>("temporalDiffers", Vertex, 1, Static);
    b->addAttribute<float>("onlyInB", Vertex, 1, Dynamic);

    // Attributes are paired by name and merged only if both are dynamic and of the same type,
    // which takes "f" from 1 sample to 2. Ints are skipped even when both conditions hold, and
    // names found only in b are not added.
    a->combineDynamicSamples(b);
    EXPECT_EQ(a->getAttributeAs<float>("f")->numSamples(), 2u);
    EXPECT_EQ(a->getAttributeAs<int>("i")->numSamples(), 1u);
    EXPECT_EQ(a->getAttributeAs<float>("typeDiffers")->numSamples(), 1u);
    EXPECT_EQ(a->getAttributeAs<float>("temporalDiffers")->numSamples(), 1u);
    EXPECT_FALSE(a->getAttribute("onlyInB"));
    // A null source must be accepted; the call only has to return.
    a->combineDynamicSamples(nullptr);
}

TEST(AttributeContainer, DeepCopy)
{
    auto src = std::make_shared<AttributeContainer>();
    src->setSampleTime(3.0f);
    src->setInterpolation(false);
    auto p = src->addAttribute<Imath::V3f>("P", Vertex, 2, Dynamic);
    p->setFlags(Hidden | FaceSet);
    src->addAttribute<int>("id", Uniform, 2, Static);

    auto copy = src->deepCopy(nullptr);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, src);
    EXPECT_FLOAT_EQ(copy->getSampleTime(), 3.0f);
    EXPECT_FALSE(copy->getInterpolation());
    auto cp = copy->getAttributeAs<Imath::V3f>("P");
    ASSERT_TRUE(cp);
    EXPECT_NE(cp, p);
    EXPECT_EQ(cp->flags(), Hidden | FaceSet);
    EXPECT_FLOAT_EQ(cp->time(), 3.0f);
    // Writing through the copy shows that the arrays are separate as well as the attribute
    // objects.
    cp->writable(3.0f)[0] = Imath::V3f(1, 2, 3);
    EXPECT_EQ(p->readable(3.0f)[0], Imath::V3f(0, 0, 0));
    MurmurHash h1, h2;
    src->hash(h1);
    // A second copy is hashed because the first was changed above.
    src->deepCopy(nullptr)->hash(h2);
    EXPECT_EQ(h1, h2);

    auto target = std::make_shared<AttributeContainer>();
    target->addAttribute<float>("P", Vertex, 7, Static);
    target->addAttribute<float>("keep", Vertex, 1, Static);
    // Copying into an existing container merges by name: the float "P" of 7 elements gives way to
    // the vector "P", while "keep" has no counterpart in the source and stays. The target itself
    // is returned.
    EXPECT_EQ(src->deepCopy(target), target);
    EXPECT_TRUE(target->getAttributeAs<Imath::V3f>("P"));
    EXPECT_TRUE(target->getAttribute("keep"));
}

// A copy or a content hash made by a node while a failing node elsewhere
// cancels the evaluation is kept (the hash keys caches of later evaluations):
// both cover every attribute, as they do outside an evaluation.
TEST(AttributeContainer, CopiesAndHashesWholeInACancelledEvaluation)
{
    AttributeContainer src;
    // Each attribute has its own name and first value, so leaving one out would change the hash.
    for (int i = 0; i < 64; ++i)
        src.addAttribute<float>("a" + std::to_string(i), Vertex, 3, Static)->writable(0.0f) = {float(i), 1.0f, 2.0f};
    MurmurHash expected;
    // The reference is taken outside an evaluation, where nothing can cut the work short.
    src.hashSideBySide(expected);

    MurmurHash hashed;
    std::shared_ptr<AttributeContainer> copy;
    ASSERT_TRUE(CancelledEvaluation::run([&] {
        src.hashSideBySide(hashed);
        copy = src.deepCopy(nullptr);
    }));
    EXPECT_EQ(hashed, expected);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->attributes().size(), src.attributes().size());
    MurmurHash copied;
    // Hashing the copy checks its contents, which the attribute count alone would not.
    copy->hashSideBySide(copied);
    EXPECT_EQ(copied, expected);
}

TEST(AttributeContainer, MemUsageSumsAttributes)
{
    AttributeContainer c;
    auto a = c.addAttribute<Imath::V3f>("P", Vertex, 10, Static);
    auto b = c.addAttribute<int>("id", Vertex, 10, Static);
    EXPECT_EQ(c.memUsage(), a->memUsage() + b->memUsage());
    // Ten vectors of 12 bytes and ten ints of 4 make at least 160 bytes. It is a lower bound
    // because spare capacity counts too.
    EXPECT_GE(c.memUsage(), 10 * (12u + 4u));
    c.empty();
    EXPECT_EQ(c.memUsage(), 0u);
    EXPECT_EQ(c.numAttributes(), 0u);
}

namespace
{

// An attribute of an element type the copies do not know.
struct ForeignAttribute : AttributeBase
{
    ForeignAttribute() : AttributeBase(Constant, Static) {}
    std::size_t memUsage() const override { return 0; }
    // This number must stay clear of the element types deepCopy handles, or the test would no
    // longer reach the error path.
    DataType type() const override { return static_cast<DataType>(7); }
    void hash(MurmurHash&) const override {}
    std::size_t numElements() const override { return 0; }
    void keepRuns(std::size_t, std::size_t, std::vector<std::size_t> const&) override {}
};

} // namespace

TEST(AttributeContainer, DeepCopySkipsUnknownElementTypesWithAnError)
{
    auto src = std::make_shared<AttributeContainer>();
    src->addAttribute("foreign", std::make_shared<ForeignAttribute>());
    src->addAttribute<float>("w", Vertex, 1, Static);
    // A null attribute is refused with a false result, and its name is not registered.
    EXPECT_FALSE(src->addAttribute("null", nullptr));
    EXPECT_FALSE(src->hasAttribute("null"));

    ::testing::internal::CaptureStderr();
    auto copy = src->deepCopy(nullptr);
    std::string const err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start of the text, so this is a prefix check.
    EXPECT_EQ(err.rfind("Error in Attribute Deep Copy, please report to ", 0), 0u) << err;
    EXPECT_EQ(err.substr(err.size() - 2), "!\n");
    EXPECT_FALSE(copy->getAttribute("foreign"));
    // The unknown attribute costs only itself: the others are still copied.
    EXPECT_TRUE(copy->getAttributeAs<float>("w"));
}

// The name map keeps its entries in name order whatever order they arrive in;
// lookups, replacements and removals at its ends and in its middle.
TEST(AttributeContainer, MapKeepsNamesInOrderThroughAddsAndRemovals)
{
    AttributeContainer container;
    std::vector<std::string> const arriving = {"P", "width", "N", "a", "id", "Pref", "z", "b", "P_2", "id"};
    // The element count is the position in the list plus one, so it tells which add made an
    // attribute. The first "id" would have 5 elements, the second has 10.
    for (std::size_t i = 0; i < arriving.size(); ++i)
        container.addAttribute<int>(arriving[i], AttributeTypes::Constant, static_cast<int>(i) + 1, AttributeTypes::Static);

    auto names = [&container] {
        std::vector<std::string> walked;
        for (auto const& entry : container.attributes())
            walked.push_back(entry.first);
        return walked;
    };
    // Names compare byte by byte: capitals come before small letters, and "P_2" before "Pref"
    // because the underscore sorts below r.
    EXPECT_EQ(names(), (std::vector<std::string>{"N", "P", "P_2", "Pref", "a", "b", "id", "width", "z"}));
    // The second "id" replaced the first.
    EXPECT_EQ(container.getAttributeAs<int>("id")->readable(0.0f).size(), 10u);

    struct Removal
    {
        char const* name;
        bool present;
    };
    // The removals take the first name, the last and one from the middle, then names that are not
    // there, among them the empty one and the "N" already removed. Those must leave the count
    // alone.
    for (Removal const& removal : {Removal{"N", true}, Removal{"z", true}, Removal{"P_2", true}, Removal{"missing", false},
                                   Removal{"", false}, Removal{"N", false}})
    {
        std::size_t const before = container.numAttributes();
        container.removeAttribute(removal.name);
        EXPECT_EQ(container.numAttributes(), before - (removal.present ? 1 : 0)) << removal.name;
        EXPECT_FALSE(container.hasAttribute(removal.name)) << removal.name;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"P", "Pref", "a", "b", "id", "width"}));
    for (std::string const& name : names())
        EXPECT_TRUE(container.getAttribute(name)) << name;
    // Both missing names would sort between stored ones, "Q" after "Pref" and "aa" after "a", so a
    // search that returns the nearest entry would fail here.
    EXPECT_FALSE(container.getAttribute("Q"));
    EXPECT_FALSE(container.getAttribute("aa"));
}
