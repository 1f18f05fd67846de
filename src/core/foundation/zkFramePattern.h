#pragma once

#include <string>
#include <vector>

namespace ZK
{

// A file name that names one file per frame: printf-style text whose integer
// conversion receives the frame number. Every reader of a frame pattern
// (renderer procedurals, the Reference node, the host's cache, Alembic and
// OBJ file names, the shape node's cache file) reads it here, so all of them
// take the same patterns and refuse the same ones with the same words.
//
// Taken, as Boost.Format reads them with the frame as the one argument:
//   %d, with the flags 0 - + and blank and a width  ("%d", "%04d", "%-6d")
//   %1%                                               (the frame, by position)
//   %%                                                (a percent sign)
// Every %1% prints the frame. The frame goes into one %d: a second one has
// no argument left and would print nothing ("p.%d.%d.fur" would name
// "p.7..fur"), so a pattern of several is refused, except by the readers
// whose patterns come from a renderer scene or an image sequence and that
// take the printf reading as it stands (FurtherConversions::PrintNothing).
// Refused: other conversions ("%s", "%x", "%f", "%c"), a width from an
// argument ("%*d"), a precision, other numbered arguments ("%1$04d", "%2%"),
// %d mixed with %1%, a lone "%", and a width above kMaxWidth.
class FramePattern
{
public:
    // No file-name component is longer, so no frame field needs to be.
    static constexpr int kMaxWidth = 255;

    // What a %d after the first means.
    enum class FurtherConversions
    {
        Refused,        // the pattern is refused
        PrintNothing    // it prints nothing, as printf would with no argument left
    };

    explicit FramePattern(std::string text, FurtherConversions further = FurtherConversions::Refused);

    std::string const& text() const { return m_text; }
    // Empty when the pattern is usable; otherwise why not, naming the pattern.
    std::string const& error() const { return m_error; }
    bool valid() const { return m_error.empty(); }
    // The number of arguments the pattern refers to: 0 without a conversion,
    // 1 for one %d or any number of %1%, n for n times %d (PrintNothing).
    int arguments() const { return m_arguments; }
    // True when the frame appears in the names.
    bool hasFrame() const { return m_arguments > 0; }

    // The file name of a frame. Only for a valid pattern; empty otherwise.
    std::string format(int frame) const;

private:
    struct Field
    {
        std::string before;   // literal text before the field ("%%" already made single)
        bool frame = false;   // the field prints the frame; otherwise nothing
        bool left = false;    // flag -
        bool zeros = false;   // flag 0
        bool plus = false;    // flag +
        bool blank = false;   // flag blank
        int width = 0;
    };

    std::string parse(FurtherConversions further);

    std::string m_text;
    std::string m_error;
    std::vector<Field> m_fields;
    std::string m_after;   // literal text after the last field
    int m_arguments = 0;
};

// The file name of frame `frame`, or false with `error` saying why the
// pattern cannot name it (`path` then stays as it was). A pattern without a
// conversion names the same file for every frame.
bool formatFramePattern(std::string const& pattern, int frame, std::string& path, std::string& error,
                        FramePattern::FurtherConversions further = FramePattern::FurtherConversions::Refused);

} // namespace ZK
