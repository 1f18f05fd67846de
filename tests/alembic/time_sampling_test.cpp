// Sample lookups of the three kinds of time sampling, with the values the
// reference implementation computes for the fixtures' samplings.
#include "AlembicTestUtil.h"

#include <cfloat>
#include <cmath>

using namespace Alembic::AbcGeom;

namespace {

// One row of the lookup table: a time and the indices expected for it when the sampling holds
// three samples.
struct LookupCase
{
    const char* sampling;
    chrono_t time;
    index_t floor;
    index_t ceil;
    // Also the index expected from a selector built from a time alone, since nearest is its
    // default.
    index_t near;
};

// Any name other than the first two falls through to the acyclic sampling.
TimeSamplingPtr sampling(const std::string& name)
{
    if (name == "uniform")  // 1/24 s from 1/24 (xform_anim.abc)
        return std::make_shared<TimeSampling>(1.0 / 24.0, 1.0 / 24.0);
    if (name == "cyclic")  // 1.0 and 1.25 in cycles of 1 s (curves.abc)
        return std::make_shared<TimeSampling>(TimeSamplingType(2, 1.0), std::vector<chrono_t>{1.0, 1.25});
    // An acyclic sampling lists the time of every sample, so the three times here match the count
    // of 3 that the lookups pass.
    return std::make_shared<TimeSampling>(TimeSamplingType(TimeSamplingType::kAcyclic),
                                          std::vector<chrono_t>{1.0, 1.5, 3.25});
}

class SampleLookup : public ::testing::TestWithParam<LookupCase>
{
};

}  // namespace

// Asks the sampling directly and through ISampleSelector, which must agree for all three kinds of
// lookup.
TEST_P(SampleLookup, FloorCeilNear)
{
    const LookupCase& c = GetParam();
    const TimeSamplingPtr ts = sampling(c.sampling);
    EXPECT_EQ(ts->getFloorIndex(c.time, 3).first, c.floor);
    EXPECT_EQ(ts->getCeilIndex(c.time, 3).first, c.ceil);
    EXPECT_EQ(ts->getNearIndex(c.time, 3).first, c.near);
    EXPECT_EQ(ISampleSelector(c.time).getIndex(ts, 3), c.near);
    EXPECT_EQ(ISampleSelector(c.time, ISampleSelector::kFloorIndex).getIndex(ts, 3), c.floor);
    EXPECT_EQ(ISampleSelector(c.time, ISampleSelector::kCeilIndex).getIndex(ts, 3), c.ceil);
    // The second half of the pair is the time of the sample found, not the time asked for.
    EXPECT_EQ(ts->getFloorIndex(c.time, 3).second, ts->getSampleTime(c.floor));
}

// With three samples the uniform times are about 0.0417, 0.0833 and 0.125, the cyclic ones 1.0,
// 1.25 and 2.0. For example, cyclic 1.6 lies 0.35 after sample 1 and 0.4 before sample 2, so
// nearest is 1, while 1.7 is nearer to 2. Times outside the range clamp to the first or last
// sample. 0.0833333 and 1.499995 fall just short of a sample and still count as hitting it, so
// their floor is that sample and not the one before.
const LookupCase kLookupCases[] = {
    {"uniform", 0.0, 0, 0, 0},       {"uniform", 0.05, 0, 1, 0},    {"uniform", 0.07, 0, 1, 1},
    {"uniform", 0.0833333, 1, 1, 1}, {"uniform", 0.1, 1, 2, 1},     {"uniform", 1.0, 2, 2, 2},
    {"cyclic", 0.5, 0, 0, 0},        {"cyclic", 1.1, 0, 1, 0},      {"cyclic", 1.2, 0, 1, 1},
    {"cyclic", 1.6, 1, 2, 1},        {"cyclic", 1.7, 1, 2, 2},      {"cyclic", 1.9, 1, 2, 2},
    {"cyclic", 2.0, 2, 2, 2},        {"cyclic", 2.5, 2, 2, 2},      {"acyclic", 0.5, 0, 0, 0},
    {"acyclic", 1.2, 0, 1, 0},       {"acyclic", 1.3, 0, 1, 1},     {"acyclic", 1.499995, 1, 1, 1},
    {"acyclic", 2.0, 1, 2, 1},       {"acyclic", 3.0, 1, 2, 2},     {"acyclic", 10.0, 2, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Alembic, SampleLookup, ::testing::ValuesIn(kLookupCases));

TEST(TimeSampling, SampleTimesOfEachKind)
{
    EXPECT_DOUBLE_EQ(sampling("uniform")->getSampleTime(4), 5.0 / 24.0);
    // Two samples per cycle put index 3 in the second cycle at its second time, 1.25 + 1 = 2.25;
    // index 4 opens the third cycle, 1.0 + 2 = 3.0.
    EXPECT_DOUBLE_EQ(sampling("cyclic")->getSampleTime(3), 2.25);
    EXPECT_DOUBLE_EQ(sampling("cyclic")->getSampleTime(4), 3.0);
    EXPECT_DOUBLE_EQ(sampling("acyclic")->getSampleTime(1), 1.5);
    // A default sampling is uniform, starts at 0 and steps by 1, so a sample's time equals its
    // index.
    const TimeSampling identity;
    EXPECT_TRUE(identity.getTimeSamplingType().isUniform());
    EXPECT_DOUBLE_EQ(identity.getSampleTime(7), 7.0);
    EXPECT_EQ(TimeSamplingType(TimeSamplingType::kAcyclic).getTimePerCycle(), DBL_MAX / 32.0);
}

TEST(TimeSampling, NoSamplesAndIndexClamping)
{
    const TimeSamplingPtr ts = sampling("uniform");
    // Without samples every lookup answers index 0, and the floor lookup pairs it with time 0.0,
    // whatever time was asked for.
    EXPECT_EQ(ts->getFloorIndex(5.0, 0), std::make_pair(index_t(0), 0.0));
    EXPECT_EQ(ts->getCeilIndex(5.0, 0).first, 0);
    EXPECT_EQ(ts->getNearIndex(5.0, 0).first, 0);
    // Selecting by index clamps to the existing samples 0 to 2 instead of failing.
    EXPECT_EQ(ISampleSelector(index_t(9)).getIndex(ts, 3), 2);
    EXPECT_EQ(ISampleSelector(index_t(-4)).getIndex(ts, 3), 0);
    EXPECT_EQ(ts->getFloorIndex(std::nan(""), 3).first, 0);
}

TEST(TimeSampling, RejectsInvalidDefinitions)
{
    EXPECT_THROW(TimeSamplingType(0.0), Exception);
    EXPECT_THROW(TimeSamplingType(-1.0), Exception);
    EXPECT_THROW(TimeSamplingType(std::numeric_limits<double>::infinity()), Exception);
    EXPECT_THROW(TimeSamplingType(0u, 1.0), Exception);
    try
    {
        TimeSamplingType t(-0.5);
        FAIL();
    }
    catch (const Exception& e)
    {
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the printed number open.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid Time Sampling Type, time per cycle: ", 0), 0u);
    }
    // The type and its times must fit together: two samples per cycle need two times, these may
    // not span more than the cycle (1.0 to 2.5 is 1.5 s in a 1 s cycle), and acyclic times must be
    // present and may not decrease.
    EXPECT_THROW(TimeSampling(TimeSamplingType(2, 1.0), {1.0}), Exception);
    EXPECT_THROW(TimeSampling(TimeSamplingType(2, 1.0), {1.0, 2.5}), Exception);
    EXPECT_THROW(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), {2.0, 1.0}), Exception);
    EXPECT_THROW(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), {}), Exception);
}
