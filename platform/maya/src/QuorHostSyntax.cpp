// Command arguments, syntax and argument parsing, command results, the
// global functions and selection lists.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MArgParser.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>
#include <maya/MSelectionList.h>
#include <maya/MSyntax.h>

#include "QuorHostScene.h"

namespace QuorHost
{
MStatus addComponentByName(std::string const& text, MSelectionList& list);
}

using QuorHost::report;

using QuorHost::Scene;

namespace
{


bool readBool(std::string const& text, bool& value)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "1" || lower == "true" || lower == "on" || lower == "yes")
        value = true;
    else if (lower == "0" || lower == "false" || lower == "off" || lower == "no")
        value = false;
    else
        return false;
    return true;
}

bool readInt(std::string const& text, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    long const v = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0')
        return false;
    value = static_cast<int>(v);
    return true;
}

bool readDouble(std::string const& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

std::string stripDash(std::string const& name)
{
    return !name.empty() && name[0] == '-' ? name.substr(1) : name;
}

// A word that starts with "-" and a letter is a flag; "-1" is a number.
bool isFlag(std::string const& word)
{
    return word.size() > 1 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
}

char const* typeName(MSyntax::MArgType type)
{
    switch (type)
    {
    case MSyntax::kBoolean:
        return "a boolean";
    case MSyntax::kLong:
    case MSyntax::kUnsigned:
        return "an integer";
    case MSyntax::kDouble:
    case MSyntax::kDistance:
    case MSyntax::kAngle:
    case MSyntax::kTime:
        return "a number";
    default:
        return "a string";
    }
}

bool fits(MSyntax::MArgType type, std::string const& text)
{
    bool b = false;
    int i = 0;
    double d = 0.0;
    switch (type)
    {
    case MSyntax::kBoolean:
        return readBool(text, b);
    case MSyntax::kLong:
        return readInt(text, i);
    case MSyntax::kUnsigned:
        return readInt(text, i) && i >= 0;
    case MSyntax::kDouble:
    case MSyntax::kDistance:
    case MSyntax::kAngle:
    case MSyntax::kTime:
        return readDouble(text, d);
    default:
        return true;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// MArgList

bool MArgList::asBool(unsigned int index, MStatus* status) const
{
    bool value = false;
    bool const ok = index < m_items.size() && readBool(m_items[index].str(), value);
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return value;
}

int MArgList::asInt(unsigned int index, MStatus* status) const
{
    int value = 0;
    bool const ok = index < m_items.size() && readInt(m_items[index].str(), value);
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return value;
}

double MArgList::asDouble(unsigned int index, MStatus* status) const
{
    double value = 0.0;
    bool const ok = index < m_items.size() && readDouble(m_items[index].str(), value);
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return ok ? value : 0.0;
}

MString MArgList::asString(unsigned int index, MStatus* status) const
{
    bool const ok = index < m_items.size();
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return ok ? m_items[index] : MString();
}

unsigned int MArgList::flagIndex(char const* shortFlag, char const* longFlag) const
{
    std::string const a = shortFlag ? stripDash(shortFlag) : std::string();
    std::string const b = longFlag ? stripDash(longFlag) : std::string();
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        std::string const& word = m_items[i].str();
        if (!isFlag(word))
            continue;
        std::string const name = word.substr(1);
        if ((!a.empty() && name == a) || (!b.empty() && name == b))
            return static_cast<unsigned int>(i);
    }
    return static_cast<unsigned int>(m_items.size());
}

MStatus MArgList::addArg(MString const& value)
{
    m_items.push_back(value);
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(int value)
{
    m_items.push_back(MString(std::to_string(value)));
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(double value)
{
    MString text;
    text.set(value);
    m_items.push_back(text);
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(bool value)
{
    m_items.push_back(MString(value ? "true" : "false"));
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// MSyntax

MStatus MSyntax::addFlag(char const* shortName, char const* longName, MArgType type1, MArgType type2,
                         MArgType type3, MArgType type4, MArgType type5, MArgType type6)
{
    Flag flag;
    flag.shortName = shortName ? stripDash(shortName) : std::string();
    flag.longName = longName ? stripDash(longName) : std::string();
    if (flag.shortName.empty() || flag.longName.empty())
        return MStatus(MStatus::kInvalidParameter, "A flag needs a short and a long name");
    // "-q" and "-e" belong to query and edit mode when the syntax has them.
    if (findFlag(flag.shortName) || findFlag(flag.longName) || (m_query && flag.shortName == "q") ||
        (m_edit && flag.shortName == "e"))
        return MStatus(MStatus::kInvalidParameter, "Flag -" + flag.shortName + " is already defined");
    for (MArgType type : {type1, type2, type3, type4, type5, type6})
    {
        if (type == kNoArg)
            break;
        flag.arguments.push_back(type);
    }
    m_flags.push_back(flag);
    return MStatus::kSuccess;
}

MStatus MSyntax::makeFlagMultiUse(char const* name)
{
    for (Flag& flag : m_flags)
        if (flag.shortName == stripDash(name) || flag.longName == stripDash(name))
        {
            flag.multiUse = true;
            return MStatus::kSuccess;
        }
    return MStatus::kInvalidParameter;
}

MStatus MSyntax::addArg(MArgType type)
{
    m_arguments.push_back(type);
    return MStatus::kSuccess;
}

MStatus MSyntax::setObjectType(MObjectFormat format, unsigned int minimumObjects, unsigned int maximumObjects)
{
    if (minimumObjects > maximumObjects)
        return MStatus::kInvalidParameter;
    m_objectFormat = format;
    m_minObjects = minimumObjects;
    m_maxObjects = maximumObjects;
    return MStatus::kSuccess;
}

MStatus MSyntax::setMinObjects(unsigned int count)
{
    m_minObjects = count;
    return MStatus::kSuccess;
}

MStatus MSyntax::setMaxObjects(unsigned int count)
{
    m_maxObjects = count;
    return MStatus::kSuccess;
}

MSyntax::Flag const* MSyntax::findFlag(std::string const& name) const
{
    std::string const bare = stripDash(name);
    for (Flag const& flag : m_flags)
        if (flag.shortName == bare || flag.longName == bare)
            return &flag;
    return nullptr;
}

// ---------------------------------------------------------------------------
// MArgParser

MArgParser::MArgParser(MSyntax const& syntax, MArgList const& argList, MStatus* status) : m_syntax(syntax)
{
    auto fail = [&](std::string const& text) {
        Scene::get().display(2, text);
        report(status, MStatus(MStatus::kInvalidParameter, text));
    };
    unsigned int const count = argList.length();
    unsigned int i = 0;
    while (i < count)
    {
        std::string const word = argList.asString(i).str();
        if (isFlag(word))
        {
            std::string const name = word.substr(1);
            if ((name == "q" || name == "query") && !m_syntax.findFlag(name))
            {
                if (!m_syntax.m_query)
                    {
                fail("Query flag is not supported by this command.");
                return;
            }
                m_query = true;
                ++i;
                continue;
            }
            if ((name == "e" || name == "edit") && !m_syntax.findFlag(name))
            {
                if (!m_syntax.m_edit)
                    {
                fail("Edit flag is not supported by this command.");
                return;
            }
                m_edit = true;
                ++i;
                continue;
            }
            MSyntax::Flag const* flag = m_syntax.findFlag(name);
            if (!flag)
                {
                fail("Invalid flag '" + word + "'.");
                return;
            }
            // Find the flag in this parser's own copy of the syntax.
            FlagUse use{flag->longName, {}};
            if (!flag->multiUse &&
                std::any_of(m_uses.begin(), m_uses.end(), [&](FlagUse const& u) { return u.longName == flag->longName; }))
                {
                fail("Flag '-" + flag->longName + "' can only be used once.");
                return;
            }
            ++i;
            // In query mode the flag's values are not given.
            std::size_t const wanted = m_query ? 0 : flag->arguments.size();
            for (std::size_t a = 0; a < wanted; ++a, ++i)
            {
                if (i >= count)
                    {
                fail("Flag '-" + flag->longName + "' needs " + std::to_string(wanted) + " argument(s).");
                return;
            }
                std::string const value = argList.asString(i).str();
                if (!fits(flag->arguments[a], value))
                    {
                fail("Invalid argument " + std::to_string(a + 1) + " for flag '-" + flag->longName +
                                "': expected " + typeName(flag->arguments[a]) + ", got '" + value + "'.");
                return;
            }
                use.values.push_back(MString(value));
            }
            m_uses.push_back(use);
            continue;
        }
        std::string const value = word;
        if (m_arguments.size() < m_syntax.m_arguments.size())
        {
            MSyntax::MArgType const type = m_syntax.m_arguments[m_arguments.size()];
            if (!fits(type, value))
                {
                fail("Invalid argument " + std::to_string(m_arguments.size() + 1) + ": expected " +
                            typeName(type) + ", got '" + value + "'.");
                return;
            }
            m_arguments.push_back(MString(value));
        }
        else if (m_syntax.m_objectFormat != MSyntax::kNone)
            m_objects.push_back(MString(value));
        else
            {
                fail("Too many objects or values.");
                return;
            }
        ++i;
    }
    if (m_arguments.size() < m_syntax.m_arguments.size())
        {
                fail("Not enough objects or values.");
                return;
            }
    if (m_syntax.m_objectFormat != MSyntax::kNone)
    {
        bool const fromSelection = m_objects.empty() && m_syntax.m_selectionAsDefault;
        std::size_t const objects = fromSelection ? Scene::get().selection.size() : m_objects.size();
        if (objects < m_syntax.m_minObjects && !m_query)
            {
                fail("Not enough objects or values.");
                return;
            }
        if (objects > m_syntax.m_maxObjects)
            {
                fail("Too many objects or values.");
                return;
            }
    }
    report(status, MStatus::kSuccess);
}

MArgParser::FlagUse const* MArgParser::findUse(char const* flag, unsigned int use, MStatus* status) const
{
    MSyntax::Flag const* wanted = m_syntax.findFlag(flag ? flag : "");
    unsigned int seen = 0;
    for (FlagUse const& u : m_uses)
        if (wanted && u.longName == wanted->longName)
        {
            if (seen++ == use)
            {
                report(status, MStatus::kSuccess);
                return &u;
            }
        }
    report(status, MStatus(MStatus::kInvalidParameter, "The flag is not set"));
    return nullptr;
}

bool MArgParser::isFlagSet(char const* flag, MStatus* status) const
{
    MStatus ignored;
    bool const set = findUse(flag, 0, &ignored) != nullptr;
    report(status, m_syntax.findFlag(flag ? flag : "") ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return set;
}

unsigned int MArgParser::numberOfFlagUses(char const* flag) const
{
    MSyntax::Flag const* wanted = m_syntax.findFlag(flag ? flag : "");
    return static_cast<unsigned int>(std::count_if(m_uses.begin(), m_uses.end(), [&](FlagUse const& u) {
        return wanted && u.longName == wanted->longName;
    }));
}

namespace
{

MString const* valueAt(MArgParser::FlagUse const* use, unsigned int index)
{
    return use && index < use->values.size() ? &use->values[index] : nullptr;
}

} // namespace

MStatus MArgParser::getFlagArgument(char const* flag, unsigned int index, bool& value) const
{
    MString const* text = valueAt(findUse(flag, 0, nullptr), index);
    return text && readBool(text->str(), value) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MStatus MArgParser::getFlagArgument(char const* flag, unsigned int index, int& value) const
{
    MString const* text = valueAt(findUse(flag, 0, nullptr), index);
    return text && readInt(text->str(), value) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MStatus MArgParser::getFlagArgument(char const* flag, unsigned int index, unsigned int& value) const
{
    int v = 0;
    MStatus const status = getFlagArgument(flag, index, v);
    if (!status || v < 0)
        return MStatus::kInvalidParameter;
    value = static_cast<unsigned int>(v);
    return MStatus::kSuccess;
}

MStatus MArgParser::getFlagArgument(char const* flag, unsigned int index, double& value) const
{
    MString const* text = valueAt(findUse(flag, 0, nullptr), index);
    return text && readDouble(text->str(), value) ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MStatus MArgParser::getFlagArgument(char const* flag, unsigned int index, MString& value) const
{
    MString const* text = valueAt(findUse(flag, 0, nullptr), index);
    if (!text)
        return MStatus::kInvalidParameter;
    value = *text;
    return MStatus::kSuccess;
}

bool MArgParser::flagArgumentBool(char const* flag, unsigned int index, MStatus* status) const
{
    bool value = false;
    report(status, getFlagArgument(flag, index, value));
    return value;
}

int MArgParser::flagArgumentInt(char const* flag, unsigned int index, MStatus* status) const
{
    int value = 0;
    report(status, getFlagArgument(flag, index, value));
    return value;
}

double MArgParser::flagArgumentDouble(char const* flag, unsigned int index, MStatus* status) const
{
    double value = 0.0;
    report(status, getFlagArgument(flag, index, value));
    return value;
}

MString MArgParser::flagArgumentString(char const* flag, unsigned int index, MStatus* status) const
{
    MString value;
    report(status, getFlagArgument(flag, index, value));
    return value;
}

MStatus MArgParser::getFlagArgumentList(char const* flag, unsigned int use, MArgList& arguments) const
{
    MStatus status;
    FlagUse const* found = findUse(flag, use, &status);
    if (!found)
        return status;
    arguments = MArgList();
    for (MString const& value : found->values)
        arguments.addArg(value);
    return MStatus::kSuccess;
}

MStatus MArgParser::getCommandArgument(unsigned int index, int& value) const
{
    return index < m_arguments.size() && readInt(m_arguments[index].str(), value) ? MStatus::kSuccess
                                                                                   : MStatus::kInvalidParameter;
}

MStatus MArgParser::getCommandArgument(unsigned int index, double& value) const
{
    return index < m_arguments.size() && readDouble(m_arguments[index].str(), value) ? MStatus::kSuccess
                                                                                      : MStatus::kInvalidParameter;
}

MStatus MArgParser::getCommandArgument(unsigned int index, MString& value) const
{
    if (index >= m_arguments.size())
        return MStatus::kInvalidParameter;
    value = m_arguments[index];
    return MStatus::kSuccess;
}

MStatus MArgParser::getObjects(MStringArray& objects) const
{
    objects.clear();
    if (m_objects.empty() && m_syntax.m_selectionAsDefault)
    {
        for (QuorHost::NodePtr const& node : Scene::get().selection)
            objects.append(MString(node->name));
        return MStatus::kSuccess;
    }
    for (MString const& object : m_objects)
        objects.append(object);
    return MStatus::kSuccess;
}

MStatus MArgDatabase::getObjects(MSelectionList& list) const
{
    list.clear();
    MStringArray names;
    getObjects(names);
    for (unsigned int i = 0; i < names.length(); ++i)
    {
        MStatus const status = list.add(names[i]);
        if (!status)
        {
            Scene::get().display(2, "No object matches name: " + names[i].str());
            return status;
        }
    }
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Command results and display

MSyntax MPxCommand::syntax() const
{
    auto const found = Scene::get().commands.find(m_commandName.str());
    if (found == Scene::get().commands.end() || !found->second.syntax)
        return MSyntax();
    return found->second.syntax();
}

namespace
{

QuorHost::Result& current()
{
    return Scene::get().result;
}

std::string numberText(double value)
{
    MString text;
    text.set(value);
    return text.str();
}

} // namespace

void MPxCommand::setResult(bool value)
{
    current() = QuorHost::Result{QuorHost::Result::Int, {value ? "1" : "0"}};
}

void MPxCommand::setResult(int value)
{
    current() = QuorHost::Result{QuorHost::Result::Int, {std::to_string(value)}};
}

void MPxCommand::setResult(double value)
{
    current() = QuorHost::Result{QuorHost::Result::Double, {numberText(value)}};
}

void MPxCommand::setResult(MString const& value)
{
    current() = QuorHost::Result{QuorHost::Result::String, {value.str()}};
}

void MPxCommand::setResult(MStringArray const& value)
{
    current() = QuorHost::Result{QuorHost::Result::StringArray, {}};
    for (unsigned int i = 0; i < value.length(); ++i)
        current().values.push_back(value[i].str());
}

void MPxCommand::setResult(MIntArray const& value)
{
    current() = QuorHost::Result{QuorHost::Result::IntArray, {}};
    for (int v : QuorHost::Handles::items(value))
        current().values.push_back(std::to_string(v));
}

void MPxCommand::setResult(MDoubleArray const& value)
{
    current() = QuorHost::Result{QuorHost::Result::DoubleArray, {}};
    for (double v : QuorHost::Handles::items(value))
        current().values.push_back(numberText(v));
}

void MPxCommand::appendToResult(int value)
{
    if (current().type == QuorHost::Result::None)
        current().type = QuorHost::Result::IntArray;
    current().values.push_back(std::to_string(value));
}

void MPxCommand::appendToResult(double value)
{
    if (current().type == QuorHost::Result::None)
        current().type = QuorHost::Result::DoubleArray;
    current().values.push_back(numberText(value));
}

void MPxCommand::appendToResult(MString const& value)
{
    if (current().type == QuorHost::Result::None || current().type == QuorHost::Result::String)
        current().type = QuorHost::Result::StringArray;
    current().values.push_back(value.str());
}

void MPxCommand::clearResult()
{
    current() = QuorHost::Result();
}

bool MPxCommand::isCurrentResultArray()
{
    return current().isArray();
}

void MPxCommand::displayInfo(MString const& text)
{
    Scene::get().display(0, text.str());
}

void MPxCommand::displayWarning(MString const& text)
{
    Scene::get().display(1, text.str());
}

void MPxCommand::displayError(MString const& text)
{
    Scene::get().display(2, text.str());
}

// ---------------------------------------------------------------------------
// MGlobal

MGlobal::MMayaState MGlobal::mayaState(MStatus* status)
{
    report(status, MStatus::kSuccess);
    return static_cast<MMayaState>(Scene::get().mayaState);
}

MStatus MGlobal::executeCommand(MString const& command, bool, bool)
{
    QuorHost::Result result;
    return QuorHost::executeScript(command.str(), result);
}

MStatus MGlobal::executeCommand(MString const& command, MString& out, bool, bool)
{
    QuorHost::Result result;
    MStatus const status = QuorHost::executeScript(command.str(), result);
    out = MString(result.text());
    return status;
}

MStatus MGlobal::executeCommand(MString const& command, MStringArray& out, bool, bool)
{
    QuorHost::Result result;
    MStatus const status = QuorHost::executeScript(command.str(), result);
    out.clear();
    for (std::string const& value : result.values)
        out.append(MString(value));
    return status;
}

MStatus MGlobal::executeCommand(MString const& command, int& out, bool, bool)
{
    QuorHost::Result result;
    MStatus const status = QuorHost::executeScript(command.str(), result);
    if (status && (result.values.size() != 1 || !readInt(result.values[0], out)))
        return MStatus(MStatus::kInvalidParameter, "The result is no integer");
    return status;
}

MStatus MGlobal::executeCommand(MString const& command, double& out, bool, bool)
{
    QuorHost::Result result;
    MStatus const status = QuorHost::executeScript(command.str(), result);
    if (status && (result.values.size() != 1 || !readDouble(result.values[0], out)))
        return MStatus(MStatus::kInvalidParameter, "The result is no number");
    return status;
}

MString MGlobal::executeCommandStringResult(MString const& command, bool, bool, MStatus* status)
{
    MString out;
    report(status, executeCommand(command, out));
    return out;
}

MStatus MGlobal::sourceFile(MString const& fileName)
{
    return executeCommand(MString("source \"") + fileName + "\"");
}

void MGlobal::displayInfo(MString const& text)
{
    Scene::get().display(0, text.str());
}

void MGlobal::displayWarning(MString const& text)
{
    Scene::get().display(1, text.str());
}

void MGlobal::displayError(MString const& text)
{
    Scene::get().display(2, text.str());
}

MStatus MGlobal::getActiveSelectionList(MSelectionList& list, bool)
{
    list.clear();
    for (QuorHost::NodePtr const& node : Scene::get().selection)
        list.add(QuorHost::nodeObject(node));
    return MStatus::kSuccess;
}

MStatus MGlobal::setActiveSelectionList(MSelectionList const& list, ListAdjustment adjustment)
{
    Scene& scene = Scene::get();
    std::vector<QuorHost::NodePtr> nodes;
    for (MSelectionList::Item const& item : QuorHost::Handles::items(list))
        if (QuorHost::Handles::node(item.node) && QuorHost::Handles::node(item.node)->alive)
            nodes.push_back(QuorHost::Handles::node(item.node));
    auto& selection = scene.selection;
    auto contains = [&](QuorHost::NodePtr const& n) {
        return std::find(selection.begin(), selection.end(), n) != selection.end();
    };
    switch (adjustment)
    {
    case kReplaceList:
        selection.clear();
        for (auto const& n : nodes)
            if (!contains(n))
                selection.push_back(n);
        break;
    case kAddToList:
    case kAddToHeadOfList:
        for (auto const& n : nodes)
            if (!contains(n))
                selection.insert(adjustment == kAddToList ? selection.end() : selection.begin(), n);
        break;
    case kRemoveFromList:
        for (auto const& n : nodes)
            selection.erase(std::remove(selection.begin(), selection.end(), n), selection.end());
        break;
    case kXORWithList:
        for (auto const& n : nodes)
        {
            if (contains(n))
                selection.erase(std::remove(selection.begin(), selection.end(), n), selection.end());
            else
                selection.push_back(n);
        }
        break;
    }
    scene.fireEvent("SelectionChanged");
    return MStatus::kSuccess;
}

MStatus MGlobal::selectByName(MString const& name, ListAdjustment adjustment)
{
    MSelectionList list;
    MStatus const status = list.add(name);
    if (!status)
        return status;
    return setActiveSelectionList(list, adjustment);
}

MStatus MGlobal::getSelectionListByName(MString const& name, MSelectionList& list)
{
    list.clear();
    return list.add(name);
}

// ---------------------------------------------------------------------------
// MSelectionList

MStatus MSelectionList::add(MString const& name)
{
    std::string const text = name.str();
    if (text.find('.') != std::string::npos)
    {
        // Component names: faces and vertices of meshes ("plane.f[0:3]"),
        // and those of plug-in shapes ("shape.cv[1][0:3]"), which the shape reads.
        MStatus const meshNamed = QuorHost::addMeshComponentByName(text, *this);
        if (meshNamed.statusCode() != MStatus::kNotFound)
            return meshNamed;
        MStatus const named = QuorHost::addComponentByName(text, *this);
        if (named.statusCode() != MStatus::kNotFound)
            return named;
        MStatus status;
        MPlug const plug = QuorHost::plugByName(text, status);
        if (!status)
            return status;
        return add(plug);
    }
    QuorHost::NodePtr const node = Scene::get().findNode(text);
    if (!node)
        return MStatus(MStatus::kInvalidParameter, "No object matches name: " + text);
    return add(QuorHost::nodeObject(node));
}

MStatus MSelectionList::add(MObject const& node)
{
    if (!QuorHost::Handles::node(node) || !QuorHost::Handles::node(node)->alive)
        return MStatus::kInvalidParameter;
    if (!hasItem(node))
        m_items.push_back(Item{node, MPlug(), MObject()});
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(MDagPath const& path)
{
    return add(path.node());
}

MStatus MSelectionList::add(MPlug const& plug)
{
    if (plug.isNull())
        return MStatus::kInvalidParameter;
    m_items.push_back(Item{plug.node(), plug, MObject()});
    return MStatus::kSuccess;
}

MStatus MSelectionList::remove(unsigned int index)
{
    if (index >= m_items.size())
        return MStatus::kInvalidParameter;
    m_items.erase(m_items.begin() + index);
    return MStatus::kSuccess;
}

MStatus MSelectionList::clear()
{
    m_items.clear();
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& node) const
{
    if (index >= m_items.size())
        return MStatus::kInvalidParameter;
    node = m_items[index].node;
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const
{
    if (index >= m_items.size())
        return MStatus::kInvalidParameter;
    return MDagPath::getAPathTo(m_items[index].node, path);
}

MStatus MSelectionList::getPlug(unsigned int index, MPlug& plug) const
{
    if (index >= m_items.size() || m_items[index].plug.isNull())
        return MStatus::kInvalidParameter;
    plug = m_items[index].plug;
    return MStatus::kSuccess;
}

MStatus MSelectionList::getSelectionStrings(MStringArray& names) const
{
    names.clear();
    for (Item const& item : m_items)
        names.append(item.plug.isNull() ? MString(QuorHost::Handles::node(item.node)->name) : item.plug.name());
    return MStatus::kSuccess;
}

bool MSelectionList::hasItem(MObject const& node) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](Item const& item) { return item.node == node && item.plug.isNull(); });
}
