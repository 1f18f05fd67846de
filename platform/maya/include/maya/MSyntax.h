// The flags and arguments a command accepts.
#pragma once

#include "MObject.h"

#include <climits>
#include <string>
#include <vector>

#include "MStatus.h"

// Describes what a command line may hold: flags with their typed arguments, plain arguments, and a
// range of objects. A command fills one in through addFlag, addArg and setObjectType and returns
// it by value; MArgParser, a friend, then reads the private members to check a command line.
class MSyntax
{
public:
    enum MArgType
    {
        kInvalidArgType = 0,
        kNoArg,
        kBoolean,
        kLong,
        kDouble,
        kString,
        kUnsigned,
        kDistance,
        kAngle,
        kTime,
        kSelectionItem,
        kLastArgType
    };

    enum MObjectFormat
    {
        kInvalidObjectFormat = 0,
        kNone,
        kStringObjects,
        kSelectionList,
        kLastObjectFormat
    };

    MSyntax() = default;

    // Argument types are given from the left and the rest stay kNoArg: a flag with no types is a
    // bare switch, while two kLong types describe a flag followed by two integers.
    MStatus addFlag(char const* shortName, char const* longName, MArgType type1 = kNoArg, MArgType type2 = kNoArg,
                    MArgType type3 = kNoArg, MArgType type4 = kNoArg, MArgType type5 = kNoArg,
                    MArgType type6 = kNoArg);
    MStatus makeFlagMultiUse(char const* flag);
    MStatus addArg(MArgType type);
    // The default maximum is the largest unsigned value, so no count can exceed it.
    MStatus setObjectType(MObjectFormat format, unsigned int minimumObjects = 0,
                          unsigned int maximumObjects = UINT_MAX);
    MStatus setMinObjects(unsigned int count);
    MStatus setMaxObjects(unsigned int count);
    void useSelectionAsDefault(bool flag) { m_selectionAsDefault = flag; }
    void enableQuery(bool flag = true) { m_query = flag; }
    void enableEdit(bool flag = true) { m_edit = flag; }

    struct Flag
    {
        std::string shortName;   // without "-"
        std::string longName;
        std::vector<MArgType> arguments;
        bool multiUse = false;
    };
    // The flag of a short or long name given with or without "-"; null when unknown.
    Flag const* findFlag(std::string const& name) const;

private:
    // Read by the argument parser that checks a command line against the syntax.
    friend class MArgParser;
    // A friend named with its namespace must already be declared, so this line depends on the
    // MObject.h include above.
    friend struct QuorHost::Handles;
    std::vector<Flag> m_flags;
    std::vector<MArgType> m_arguments;
    MObjectFormat m_objectFormat = kNone;
    unsigned int m_minObjects = 0;
    unsigned int m_maxObjects = UINT_MAX;
    bool m_selectionAsDefault = false;
    bool m_query = false;
    bool m_edit = false;
};
