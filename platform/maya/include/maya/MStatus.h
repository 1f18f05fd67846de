// The status every host call answers with.
#pragma once

#include "MString.h"

// Carries the outcome of a host call as a code with an optional text. The implicit constructor
// from MStatusCode lets a function return a bare code, and callers test the result with bool,
// error() or a comparison. A default-made status counts as success until something assigns it.
class MStatus
{
public:
    enum MStatusCode
    {
        kSuccess = 0,
        kFailure,
        kInsufficientMemory,
        kInvalidParameter,
        kLicenseFailure,
        kUnknownParameter,
        kNotImplemented,
        kNotFound,
        kEndOfFile
    };

    MStatus() = default;
    MStatus(MStatusCode code) : m_code(code) {}
    MStatus(MStatusCode code, MString const& text) : m_code(code), m_text(text) {}

    // Equality looks at the codes alone: two kFailure statuses with different texts are equal.
    bool operator==(MStatus const& other) const { return m_code == other.m_code; }
    bool operator==(MStatusCode code) const { return m_code == code; }
    bool operator!=(MStatus const& other) const { return m_code != other.m_code; }
    bool operator!=(MStatusCode code) const { return m_code != code; }
    explicit operator bool() const { return m_code == kSuccess; }
    bool error() const { return m_code != kSuccess; }
    void clear() { m_code = kSuccess; }

    MStatusCode statusCode() const { return m_code; }
    MString errorString() const;
    // Writes the text and the status's own description to the host's error
    // output, as "text: description".
    void perror(char const* text) const;
    void perror(MString const& text) const { perror(text.asChar()); }

private:
    MStatusCode m_code = kSuccess;
    MString m_text;
};

// Evaluates its argument once, into _s, and returns early on a failure, so the enclosing function
// must return MStatus or a type made from it. The do-while makes the macro one statement, which
// keeps an if/else around it intact.
#define CHECK_MSTATUS_AND_RETURN_IT(_status)                                                                     \
    do                                                                                                         \
    {                                                                                                          \
        MStatus _s = (_status);                                                                                \
        if (_s != MStatus::kSuccess)                                                                           \
            return _s;                                                                                         \
    } while (0)
