// Text as the host hands it around.
#pragma once

#include <iosfwd>
#include <string>

// Wraps a std::string as a value type, so copies own their text. Null pointers given to the
// constructors, operators and set shown here are read as empty text, since std::string itself may
// not be built from null. MStatus and MStringArray are only declared here because their headers
// include this one.
class MStatus;
class MStringArray;

class MString
{
public:
    MString() = default;
    MString(char const* text) : m_text(text ? text : "") {}
    // Takes exactly length characters, embedded zeros included. The length must not be negative,
    // as the cast would turn -1 into a huge count, nor exceed what is readable at text.
    MString(char const* text, int length) : m_text(text ? std::string(text, static_cast<std::size_t>(length)) : "") {}
    MString(std::string const& text) : m_text(text) {}

    // The pointer belongs to this object and is valid until the text changes or the object goes.
    char const* asChar() const { return m_text.c_str(); }
    char const* asUTF8() const { return m_text.c_str(); }
    // Counts bytes: a letter that takes two bytes in UTF-8 adds 2, and numChars answers the same
    // number.
    unsigned int length() const { return static_cast<unsigned int>(m_text.size()); }
    unsigned int numChars() const { return length(); }
    bool isEmpty() const { return m_text.empty(); }

    MString& operator+=(MString const& other)
    {
        m_text += other.m_text;
        return *this;
    }
    MString& operator+=(char const* other)
    {
        m_text += other ? other : "";
        return *this;
    }
    MString& operator+=(int value);
    MString& operator+=(double value);
    MString operator+(MString const& other) const { return MString(m_text + other.m_text); }
    MString operator+(char const* other) const { return MString(m_text + (other ? other : "")); }
    bool operator==(MString const& other) const { return m_text == other.m_text; }
    bool operator!=(MString const& other) const { return m_text != other.m_text; }
    bool operator==(char const* other) const { return m_text == (other ? other : ""); }
    bool operator!=(char const* other) const { return !(*this == other); }
    bool operator<(MString const& other) const { return m_text < other.m_text; }

    MString& set(char const* text)
    {
        m_text = text ? text : "";
        return *this;
    }
    MString& set(double value);

    // Index of the first (last) occurrence of a character, -1 when absent.
    int index(char c) const;
    int rindex(char c) const;
    int indexW(MString const& text) const;
    // Characters from start to end, both included.
    MString substring(int start, int end) const;
    MString substringW(int start, int end) const { return substring(start, end); }
    MStatus split(char separator, MStringArray& pieces) const;
    MString toLowerCase() const;

    bool isInt() const;
    bool isDouble() const;
    int asInt() const;
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }

    std::string const& str() const { return m_text; }

private:
    std::string m_text;
};

// Lets a literal stand on the left of +, which the member operators cannot offer.
MString operator+(char const* left, MString const& right);
std::ostream& operator<<(std::ostream& stream, MString const& text);
