/*
 * Pins down which texts parseVectorType reads as a bracketed triple of numbers and what it answers
 * for the rest. Two parameterized suites list accepted and refused texts, and single tests cover
 * an embedded zero byte, numbers beyond the float range and calls from several threads.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <thread>
#include <vector>

#include "framework/zkVectorTypeParser.h"

namespace
{

struct VectorCase
{
    std::string text;
    Imath::V3f expected;
};

class VectorGrammarAccepts : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorGrammarAccepts, ReadsTheThreeNumbers)
{
    EXPECT_EQ(ZK::parseVectorType(GetParam().text), GetParam().expected) << GetParam().text;
}

// The comparison is exact, so the text 0.1 must come out as the very float the literal 0.1f gives.
// Leading zeros do not mean octal: 007 is 7.
INSTANTIATE_TEST_SUITE_P(
    Texts, VectorGrammarAccepts,
    ::testing::Values(VectorCase{"[1, 2, 3]", {1, 2, 3}},
                      VectorCase{"[1.00, 0.50, 0.00]", {1, 0.5f, 0}},
                      VectorCase{" \t[ -1 ,2,3 ]\t ", {-1, 2, 3}},
                      VectorCase{"[1,0.5,0]", {1, 0.5f, 0}},
                      VectorCase{"[-0.25, -10.125, 007]", {-0.25f, -10.125f, 7}},
                      VectorCase{"[0.1, 0.2, 0.3]", {0.1f, 0.2f, 0.3f}}
                      ));

class VectorGrammarRefuses : public ::testing::TestWithParam<std::string> {};

TEST_P(VectorGrammarRefuses, AnswersZero)
{
    EXPECT_EQ(ZK::parseVectorType(GetParam()), Imath::V3f(0.0f)) << GetParam();
}

// Many of these miss the grammar narrowly: a plus sign, a digit missing on one side of the point,
// an exponent, or a newline where spaces and tabs would pass. A refusal shows only as the zero
// vector.
INSTANTIATE_TEST_SUITE_P(
    Texts, VectorGrammarRefuses,
    ::testing::Values("[+1, 2, 3]", "[.5, 1, 1]", "[1., 2, 3]", "[1e-05, 0, 0]", "[1, 2]",
                      "[1, 2, 3, 4]", "[1, 2, 3] more", "[- 1, 2, 3]", "[$s, $t, 0]",
                      "\n[1, 2, 3]", "[1, 2, 3]\n", "[1,\n2, 3]", "", "[]", "1, 2, 3",
                      "[1 2, 3]", "[1, 2, 3", "[1.5.5, 2, 3]", "[1, 2, 3]]", "[1 .5, 2, 3]"));

TEST(VectorGrammar, IgnoresTextAfterAZeroByte)
{
    std::string text = "[4, 5, 6]";
    text.push_back('\0');
    text += " trailing words";
    EXPECT_EQ(ZK::parseVectorType(text), Imath::V3f(4, 5, 6));
}

TEST(VectorGrammar, HugeNumbersSaturate)
{
    // The first number is 1e50, above FLT_MAX, and has to be clamped instead of becoming infinity.
    // The second is -1e-62, too small for a float, and compares equal to zero whichever sign it
    // keeps.
    Imath::V3f const v = ZK::parseVectorType("[1" + std::string(50, '0') + ", -0.0" +
                                             std::string(60, '0') + "1, 2]");
    EXPECT_EQ(v.x, FLT_MAX);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 2.0f);
}

TEST(VectorGrammar, ParsesFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread increments only its own slot and the vector is not resized while they run, so no
    // lock is needed; the slots are read after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i)
            {
                Imath::V3f const expected(float(t), float(i), -1.5f);
                std::string const text =
                    "[" + std::to_string(t) + ", " + std::to_string(i) + ", -1.5]";
                if (ZK::parseVectorType(text) != expected)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
