// Frame patterns: which directives name the frame, how they print it, and
// what is refused before any formatting runs.
#include "foundation/zkFramePattern.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

// Two tables drive ZK::FramePattern, one of patterns it takes and one of patterns it refuses. A
// taken pattern reports how many arguments its conversions ask for and prints a path for a given
// frame. A refused one holds an error text and formats to an empty string. The refused patterns
// also go through formatFramePattern, which must come to the same verdict with the same error.
TEST(FramePattern, TakenPatternsPrintTheFrameAsPrintfDoes)
{
    struct Row
    {
        char const* pattern;
        int frame;
        char const* path;
        int arguments;
        // Rows that leave this out are read with Refused, where a second %d is an error.
        ZK::FramePattern::FurtherConversions further = ZK::FramePattern::FurtherConversions::Refused;
    };
    auto const printNothing = ZK::FramePattern::FurtherConversions::PrintNothing;
    // A width counts the sign as well: %04d prints -3 as "-003", and %5d prints -7 after three
    // blanks. %% takes no argument. However often %1% occurs it counts as one argument, while each
    // %d counts for itself, so "p.%1%.%1%.fur" reports 1 and "p.%d.%d.fur" reports 2.
    Row const rows[] = {
        {"fur.%04d.fur", 12, "fur.0012.fur", 1},
        {"fur.%04d.fur", -3, "fur.-003.fur", 1},
        {"fur.%d.fur", INT_MIN, "fur.-2147483648.fur", 1},
        {"fur.%1%.fur", 7, "fur.7.fur", 1},
        {"fur.%-4d|", 7, "fur.7   |", 1},
        {"fur.%+d", 7, "fur.+7", 1},
        {"fur.% 3d", 7, "fur.  7", 1},
        {"fur.%5d", -7, "fur.   -7", 1},
        {"100%%/fur.%d", 1, "100%/fur.1", 1},
        {"fur.fur", 9, "fur.fur", 0},
        {"100%%.fur", 9, "100%.fur", 0},
        {"", 9, "", 0},
        {"f.%0255d", 1, nullptr, 1},
        // Every %1% prints the frame.
        {"p.%1%.%1%.fur", 7, "p.7.7.fur", 1},
        // Read as printf reads them (renderer scenes, image sequences): one
        // frame for one argument, a second %d has none left and prints
        // nothing, whatever its width.
        {"p.%d.%d.fur", 1, "p.1..fur", 2, printNothing},
        {"p.%04d.%5d|", 7, "p.0007.|", 2, printNothing},
    };
    for (Row const& row : rows)
    {
        ZK::FramePattern const pattern(row.pattern, row.further);
        ASSERT_TRUE(pattern.valid()) << row.pattern << ": " << pattern.error();
        EXPECT_EQ(pattern.arguments(), row.arguments) << row.pattern;
        EXPECT_EQ(pattern.hasFrame(), row.arguments > 0) << row.pattern;
        // A null path marks the row with %0255d, the widest field allowed. Its text is built here:
        // 254 zeros and the digit 1 make 255 characters.
        if (row.path)
            EXPECT_EQ(pattern.format(row.frame), row.path) << row.pattern;
        else
            EXPECT_EQ(pattern.format(row.frame), "f." + std::string(254, '0') + "1");
    }
}

TEST(FramePattern, EverythingElseIsRefusedWithTheReason)
{
    struct Row
    {
        char const* pattern;
        char const* reason;
    };
    // Being valid for printf is not enough: %u, %.3d and %*d are refused as well, and the last
    // would read a further argument for its width. Widths go from 256, one past the limit, to a
    // number too large for 64 bits, whose digits must come back unchanged in the message and not
    // wrapped round to a small width.
    Row const rows[] = {
        {"p.%s.fur", "\"%s\" is not a frame conversion"},
        {"p.%x.fur", "\"%x\" is not a frame conversion"},
        {"p.%p.fur", "\"%p\" is not a frame conversion"},
        {"p.%f.fur", "\"%f\" is not a frame conversion"},
        {"p.%c.fur", "\"%c\" is not a frame conversion"},
        {"p.%u.fur", "\"%u\" is not a frame conversion"},
        {"p.%*d.fur", "\"%*d\" is not a frame conversion"},
        {"p.%.3d.fur", "\"%.3d\" is not a frame conversion"},
        {"p.%1$04d.fur", "\"%1$04d\" is not a frame conversion"},
        {"p.%2%.fur", "\"%2%\" is not a frame conversion"},
        {"p.%|04|.fur", "is not a frame conversion"},
        {"p.%", "a lone % at its end"},
        {"p.%010000000d.fur", "asks for a field of 10000000 characters; a frame field holds at most 255"},
        {"p.%2000000000d.fur", "asks for a field of 2000000000 characters"},
        {"p.%99999999999999999999d", "asks for a field of 99999999999999999999 characters"},
        {"p.%256d", "asks for a field of 256 characters"},
        {"p.%04d.%1%.fur", "it mixes %d with %1%"},
        {"p.%1%.%d.fur", "it mixes %d with %1%"},
        {"p.%d.%s.fur", "\"%s\" is not a frame conversion"},
        // The frame goes into one conversion: a second would print nothing.
        {"p.%d.%d.fur", "\"%d\" is a second frame conversion; the frame goes into one"},
        {"p.%04d.%5d|", "\"%5d\" is a second frame conversion"},
        {"%d%d", "\"%d\" is a second frame conversion"},
    };
    for (Row const& row : rows)
    {
        ZK::FramePattern const pattern(row.pattern);
        EXPECT_FALSE(pattern.valid()) << row.pattern;
        // Searching backwards from position 0 can succeed only at the very start, so the error has
        // to begin with the quoted pattern. The reason may then stand anywhere after it.
        EXPECT_EQ(pattern.error().rfind(std::string("frame pattern \"") + row.pattern + "\": ", 0), 0u)
            << pattern.error();
        EXPECT_NE(pattern.error().find(row.reason), std::string::npos) << pattern.error();
        EXPECT_EQ(pattern.format(1), "");

        // A recognisable value shows whether path was written to before the refusal.
        std::string path = "kept";
        std::string error;
        EXPECT_FALSE(ZK::formatFramePattern(row.pattern, 1, path, error)) << row.pattern;
        EXPECT_EQ(path, "kept");
        EXPECT_EQ(error, pattern.error());
    }
}

} // namespace
