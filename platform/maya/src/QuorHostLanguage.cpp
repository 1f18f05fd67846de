// The command language: statements separated by ";", blocks in braces,
// "global proc" definitions with parameters, "if (...) ... else ...",
// "return", back-quoted command substitution, "$variables", quoted strings
// and "//" comments. Commands are user procedures, the built-ins below, or
// commands registered by plug-ins; their flags are parsed by syntax.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnSet.h>
#include <maya/MItMeshVertex.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

#include "QuorHostScene.h"

namespace QuorHost
{

namespace
{

// ---------------------------------------------------------------------------
// Tokens

struct Token
{
    enum Kind
    {
        Word,
        String,
        Backquote,
        Variable,
        Semicolon,
        LBrace,
        RBrace,
        LParen,
        RParen,
        Comma,
        End
    };
    Kind kind;
    std::string text;
};

bool tokenize(std::string const& text, std::vector<Token>& tokens, std::string& error)
{
    std::size_t i = 0;
    std::size_t const n = text.size();
    auto special = [](char c) {
        return c == ';' || c == '{' || c == '}' || c == '(' || c == ')' || c == '`' || c == '"' || c == ',';
    };
    while (i < n)
    {
        char const c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*')
        {
            std::size_t const close = text.find("*/", i + 2);
            if (close == std::string::npos)
            {
                error = "Unterminated comment.";
                return false;
            }
            i = close + 2;
            continue;
        }
        // Punctuation stands for itself, one character a token.
        static std::pair<char, Token::Kind> const punctuation[] = {{';', Token::Semicolon}, {'{', Token::LBrace},
                                                                   {'}', Token::RBrace},    {'(', Token::LParen},
                                                                   {')', Token::RParen},    {',', Token::Comma}};
        auto const mark = std::find_if(std::begin(punctuation), std::end(punctuation),
                                       [c](std::pair<char, Token::Kind> const& entry) { return entry.first == c; });
        if (mark != std::end(punctuation))
        {
            tokens.push_back({mark->second, std::string(1, c)});
            ++i;
            continue;
        }
        if (c == '"')
        {
            std::string value;
            ++i;
            bool closed = false;
            while (i < n)
            {
                char const d = text[i++];
                if (d == '"')
                {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < n)
                {
                    char const e = text[i++];
                    value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    continue;
                }
                value += d;
            }
            if (!closed)
            {
                error = "Unterminated string.";
                return false;
            }
            tokens.push_back({Token::String, value});
            continue;
        }
        if (c == '`')
        {
            std::size_t const close = text.find('`', i + 1);
            if (close == std::string::npos)
            {
                error = "Unterminated back-quoted command.";
                return false;
            }
            tokens.push_back({Token::Backquote, text.substr(i + 1, close - i - 1)});
            i = close + 1;
            continue;
        }
        std::size_t start = i;
        while (i < n && !std::isspace(static_cast<unsigned char>(text[i])) && !special(text[i]))
            ++i;
        std::string const word = text.substr(start, i - start);
        if (word.size() > 1 && word[0] == '$')
            tokens.push_back({Token::Variable, word.substr(1)});
        else
            tokens.push_back({Token::Word, word});
    }
    tokens.push_back({Token::End, ""});
    return true;
}

// ---------------------------------------------------------------------------
// Procedures and built-ins

struct Proc
{
    std::vector<std::string> parameters;
    std::vector<Token> body;
};

std::map<std::string, Proc>& procs()
{
    static std::map<std::string, Proc> table;
    return table;
}

using BuiltinFunction = std::function<MStatus(MArgDatabase const& args, Result& result)>;

struct Builtin
{
    MSyntax syntax;
    BuiltinFunction run;
};

std::map<std::string, Builtin>& builtins();

} // namespace

// Context commands and the tool built-ins (QuorHostTools.cpp).
bool isContextCommand(std::string const& name);
MStatus runContextCommand(std::string const& name, std::vector<std::string> const& values, Result& last);

namespace
{

MStatus fail(std::string const& text)
{
    Scene::get().display(2, text);
    return MStatus(MStatus::kFailure, text);
}

// Procedures and sourced scripts that call themselves end with an error
// instead of exhausting the stack.
int const kMaximumDepth = 200;
int g_depth = 0;

struct Nesting
{
    Nesting() { ++g_depth; }
    ~Nesting() { --g_depth; }
    Nesting(Nesting const&) = delete;
    Nesting& operator=(Nesting const&) = delete;
    bool tooDeep() const { return g_depth > kMaximumDepth; }
};

// ---------------------------------------------------------------------------
// The interpreter

class Interpreter
{
public:
    MStatus run(std::vector<Token> const& tokens, Result& last)
    {
        std::size_t pos = 0;
        while (tokens[pos].kind != Token::End)
        {
            MStatus const status = statement(tokens, pos, true, last);
            if (!status || m_returning)
                return status;
        }
        return MStatus::kSuccess;
    }

    bool m_returning = false;
    std::vector<std::map<std::string, std::string>> m_frames{{}};

private:
    MStatus statement(std::vector<Token> const& t, std::size_t& pos, bool execute, Result& last)
    {
        Token const& token = t[pos];
        if (token.kind == Token::Semicolon)
        {
            ++pos;
            return MStatus::kSuccess;
        }
        if (token.kind == Token::LBrace)
        {
            ++pos;
            while (t[pos].kind != Token::RBrace)
            {
                if (t[pos].kind == Token::End)
                    return fail("Syntax error: missing \"}\".");
                MStatus const status = statement(t, pos, execute, last);
                if (!status)
                    return status;
                if (m_returning && execute)
                {
                    skipBlockRest(t, pos);
                    return MStatus::kSuccess;
                }
            }
            ++pos;
            return MStatus::kSuccess;
        }
        if (token.kind == Token::Word && (token.text == "global" || token.text == "proc"))
            return procDefinition(t, pos, execute);
        if (token.kind == Token::Word && token.text == "if")
            return ifStatement(t, pos, execute, last);
        if (token.kind == Token::Word && token.text == "return")
        {
            ++pos;
            std::vector<std::string> values;
            MStatus const status = words(t, pos, execute, values);
            if (!status)
                return status;
            if (execute)
            {
                last = Result();
                if (!values.empty())
                    last = Result{Result::String, {values[0]}};
                m_returning = true;
            }
            return MStatus::kSuccess;
        }
        if (token.kind != Token::Word && token.kind != Token::Backquote)
            return fail("Syntax error near \"" + token.text + "\".");
        if (token.kind == Token::Word && t[pos + 1].kind == Token::LParen)
            return callStatement(t, pos, execute, last);
        std::vector<std::string> values;
        MStatus status = words(t, pos, execute, values);
        if (!status || !execute || values.empty())
            return status;
        std::string const name = values.front();
        values.erase(values.begin());
        return command(name, values, last);
    }

    void skipBlockRest(std::vector<Token> const& t, std::size_t& pos)
    {
        int depth = 1;
        while (t[pos].kind != Token::End && depth > 0)
        {
            if (t[pos].kind == Token::LBrace)
                ++depth;
            else if (t[pos].kind == Token::RBrace)
                --depth;
            ++pos;
        }
    }

    // The words of a command, up to ";", "}" or the end.
    MStatus words(std::vector<Token> const& t, std::size_t& pos, bool execute, std::vector<std::string>& values)
    {
        while (t[pos].kind != Token::Semicolon && t[pos].kind != Token::RBrace && t[pos].kind != Token::End)
        {
            Token const& token = t[pos++];
            if (token.kind == Token::LBrace || token.kind == Token::LParen || token.kind == Token::RParen ||
                token.kind == Token::Comma)
                return fail("Syntax error near \"" + token.text + "\".");
            MStatus const status = appendValue(token, execute, values);
            if (!status)
                return status;
        }
        if (t[pos].kind == Token::Semicolon)
            ++pos;
        return MStatus::kSuccess;
    }

    // Appends the token's value, when the words are run.
    MStatus appendValue(Token const& token, bool execute, std::vector<std::string>& values)
    {
        if (!execute)
            return MStatus::kSuccess;
        std::string value;
        MStatus const status = valueOf(token, value);
        if (status)
            values.push_back(value);
        return status;
    }

    // The call form: name(argument, argument, ...), then ";", "}" or the end.
    // Parenthesised words elsewhere are not part of this language.
    MStatus callStatement(std::vector<Token> const& t, std::size_t& pos, bool execute, Result& last)
    {
        std::size_t close = pos + 2;
        while (t[close].kind != Token::RParen && t[close].kind != Token::End)
            ++close;
        Token::Kind const after = t[close].kind == Token::End ? Token::End : t[close + 1].kind;
        if (after != Token::Semicolon && after != Token::RBrace && after != Token::End)
            return fail("Syntax error near \"(\".");
        std::string const name = t[pos].text;
        pos += 2;
        std::vector<std::string> values;
        bool expectValue = true;
        int count = 0;
        while (t[pos].kind != Token::RParen)
        {
            Token const& token = t[pos++];
            bool const isValue = token.kind == Token::Word || token.kind == Token::String ||
                                 token.kind == Token::Variable || token.kind == Token::Backquote;
            if (token.kind == Token::End || (isValue != expectValue) ||
                (!isValue && token.kind != Token::Comma))
                return fail("Syntax error in the call of " + name + ".");
            expectValue = !expectValue;
            count += isValue ? 1 : 0;
            MStatus const status = isValue ? appendValue(token, execute, values) : MStatus(MStatus::kSuccess);
            if (!status)
                return status;
        }
        if (expectValue && count > 0)
            return fail("Syntax error in the call of " + name + ".");
        ++pos;
        if (t[pos].kind == Token::Semicolon)
            ++pos;
        return execute ? command(name, values, last) : MStatus::kSuccess;
    }

    MStatus valueOf(Token const& token, std::string& value)
    {
        switch (token.kind)
        {
        case Token::Backquote:
        {
            Result inner;
            Interpreter nested;
            nested.m_frames = m_frames;
            std::vector<Token> tokens;
            std::string error;
            if (!tokenize(token.text, tokens, error))
                return fail(error);
            MStatus const status = nested.run(tokens, inner);
            value = inner.text();
            return status;
        }
        case Token::Variable:
        {
            auto const found = m_frames.back().find(token.text);
            if (found == m_frames.back().end())
                return fail("\"$" + token.text + "\" is an undeclared variable.");
            value = found->second;
            return MStatus::kSuccess;
        }
        default:
            value = token.text;
            return MStatus::kSuccess;
        }
    }

    MStatus procDefinition(std::vector<Token> const& t, std::size_t& pos, bool execute)
    {
        if (t[pos].text == "global")
            ++pos;
        if (t[pos].kind != Token::Word || t[pos].text != "proc")
            return fail("Syntax error: \"global\" must be followed by \"proc\".");
        ++pos;
        // An optional return type comes before the name.
        if (t[pos].kind == Token::Word && t[pos + 1].kind == Token::Word)
            ++pos;
        if (t[pos].kind != Token::Word || t[pos + 1].kind != Token::LParen)
            return fail("Syntax error in procedure definition.");
        std::string const name = t[pos].text;
        pos += 2;
        Proc proc;
        while (t[pos].kind != Token::RParen)
        {
            if (t[pos].kind == Token::End)
                return fail("Syntax error in the parameters of " + name + ".");
            if (t[pos].kind == Token::Variable)
                proc.parameters.push_back(t[pos].text);
            ++pos;
        }
        ++pos;
        if (t[pos].kind != Token::LBrace)
            return fail("Syntax error: the body of " + name + " must be in braces.");
        std::size_t const start = pos;
        ++pos;
        skipBlockRest(t, pos);
        proc.body.assign(t.begin() + static_cast<long>(start), t.begin() + static_cast<long>(pos));
        proc.body.push_back({Token::End, ""});
        if (execute)
            procs()[name] = proc;
        return MStatus::kSuccess;
    }

    MStatus condition(std::vector<Token> const& t, std::size_t& pos, bool execute, bool& truth)
    {
        if (t[pos].kind != Token::LParen)
            return fail("Syntax error: \"if\" needs a condition in parentheses.");
        ++pos;
        std::vector<Token> inside;
        int depth = 1;
        while (t[pos].kind != Token::End)
        {
            if (t[pos].kind == Token::LParen)
                ++depth;
            if (t[pos].kind == Token::RParen && --depth == 0)
                break;
            inside.push_back(t[pos++]);
        }
        if (t[pos].kind != Token::RParen)
            return fail("Syntax error: missing \")\".");
        ++pos;
        truth = false;
        if (!execute)
            return MStatus::kSuccess;
        bool negate = false;
        std::size_t i = 0;
        while (i < inside.size() && inside[i].kind == Token::Word && inside[i].text == "!")
        {
            negate = !negate;
            ++i;
        }
        if (i >= inside.size())
            return fail("Syntax error: empty condition.");
        std::string left;
        MStatus status = valueOf(inside[i++], left);
        if (!status)
            return status;
        if (i + 1 < inside.size() && inside[i].kind == Token::Word)
        {
            std::string const op = inside[i].text;
            std::string right;
            status = valueOf(inside[i + 1], right);
            if (!status)
                return status;
            char* endLeft = nullptr;
            char* endRight = nullptr;
            double const a = std::strtod(left.c_str(), &endLeft);
            double const b = std::strtod(right.c_str(), &endRight);
            bool const numbers = !left.empty() && !right.empty() && *endLeft == '\0' && *endRight == '\0';
            if (op == "==")
                truth = numbers ? a == b : left == right;
            else if (op == "!=")
                truth = numbers ? a != b : left != right;
            else if (op == "<" && numbers)
                truth = a < b;
            else if (op == ">" && numbers)
                truth = a > b;
            else if (op == "<=" && numbers)
                truth = a <= b;
            else if (op == ">=" && numbers)
                truth = a >= b;
            else
                return fail("Syntax error: cannot compare with \"" + op + "\".");
        }
        else
        {
            char* end = nullptr;
            double const number = std::strtod(left.c_str(), &end);
            truth = !left.empty() && *end == '\0' ? number != 0.0 : !left.empty();
        }
        truth = negate ? !truth : truth;
        return MStatus::kSuccess;
    }

    MStatus ifStatement(std::vector<Token> const& t, std::size_t& pos, bool execute, Result& last)
    {
        ++pos;
        bool truth = false;
        MStatus status = condition(t, pos, execute, truth);
        if (!status)
            return status;
        status = statement(t, pos, execute && truth, last);
        if (!status)
            return status;
        if (t[pos].kind == Token::Word && t[pos].text == "else")
        {
            ++pos;
            status = statement(t, pos, execute && !truth, last);
        }
        return status;
    }

    MStatus command(std::string const& name, std::vector<std::string> const& values, Result& last)
    {
        auto const proc = procs().find(name);
        if (proc != procs().end())
        {
            Proc const body = proc->second;
            Nesting const nesting;
            if (nesting.tooDeep())
                return fail("Procedure calls are nested too deeply in " + name + ".");
            if (values.size() != body.parameters.size())
                return fail("Wrong number of arguments on call to " + name + ".");
            Interpreter inner;
            for (std::size_t i = 0; i < values.size(); ++i)
                inner.m_frames.back()[body.parameters[i]] = values[i];
            last = Result();
            return inner.run(body.body, last);
        }
        MArgList args;
        for (std::string const& value : values)
            args.addArg(MString(value));
        Scene& scene = Scene::get();

        auto const builtin = builtins().find(name);
        if (builtin != builtins().end())
        {
            MStatus status;
            MArgDatabase parsed(builtin->second.syntax, args, &status);
            if (!status)
                return status;
            last = Result();
            return builtin->second.run(parsed, last);
        }

        auto const registered = scene.commands.find(name);
        if (registered == scene.commands.end() && isContextCommand(name))
            return runContextCommand(name, values, last);
        if (registered == scene.commands.end())
            return fail("Cannot find procedure \"" + name + "\".");
        CommandType const type = registered->second;
        if (type.syntax)
        {
            MStatus status;
            MArgParser check(type.syntax(), args, &status);
            if (!status)
                return status;
        }
        std::unique_ptr<MPxCommand> object(static_cast<MPxCommand*>(type.creator()));
        if (!object)
            return fail("The command " + name + " could not be created.");
        QuorHost::Handles::commandName(*object) = MString(name);
        std::string text = name;
        for (std::string const& value : values)
            text += " " + value;
        QuorHost::Handles::commandString(*object) = MString(text);
        scene.result = Result();
        std::size_t const errorsBefore = scene.errors.size();
        MStatus const status = object->doIt(args);
        last = scene.result;
        if (!status && scene.errors.size() == errorsBefore)
            scene.display(2, name + ": " + status.errorString().str());
        return status;
    }
};

// ---------------------------------------------------------------------------
// Built-in commands

std::string numberText(double value)
{
    MString text;
    text.set(value);
    return text.str();
}

MStatus plugArgument(MString const& name, MPlug& plug)
{
    MStatus status;
    plug = plugByName(name.str(), status);
    if (!status)
        return fail(status.errorString().str());
    return MStatus::kSuccess;
}

bool parseNumber(std::string const& text, Attribute const& attribute, double& value)
{
    if (attribute.kind == AttrKind::Enum)
        for (auto const& field : attribute.fields)
            if (field.first == text)
            {
                value = field.second;
                return true;
            }
    if (text == "true" || text == "on" || text == "yes")
    {
        value = 1.0;
        return true;
    }
    if (text == "false" || text == "off" || text == "no")
    {
        value = 0.0;
        return true;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

MStatus setAttrCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    MPlug plug;
    MStatus status = plugArgument(objects[0], plug);
    if (!status)
        return status;
    std::string const name = plugName(plug);
    Attribute const& attribute = *QuorHost::Handles::attribute(plug);
    if (!attribute.writable)
        return fail("setAttr: The attribute '" + name + "' cannot be written.");
    if (plug.isArray())
        return fail("setAttr: '" + name + "' is an array: set one of its elements.");
    Scene& scene = Scene::get();
    if (scene.incoming(*QuorHost::Handles::node(plug), PlugKey{QuorHost::Handles::attribute(plug).get(), QuorHost::Handles::index(plug)}))
        return fail("setAttr: The attribute '" + name + "' is locked or connected and cannot be modified.");
    std::vector<std::string> values;
    for (unsigned int i = 1; i < objects.length(); ++i)
        values.push_back(objects[i].str());

    MString typeText;
    if (args.isFlagSet("type"))
        args.getFlagArgument("type", 0, typeText);
    std::string const type = typeText.str();

    if (!type.empty() && type != "string" && type != "double3" && type != "float3" && type != "double2" &&
        type != "float2")
    {
        auto const data = scene.dataTypes.find(type);
        if (data == scene.dataTypes.end())
            return fail("setAttr: unknown data type \"" + type + "\".");
        if (attribute.kind == AttrKind::Typed ? attribute.pluginTypeId != data->second.id
                                              : attribute.kind != AttrKind::Generic)
            return fail("setAttr: '" + name + "' does not hold \"" + type + "\" data.");
        MFnPluginData fn;
        MObject object = fn.create(MTypeId(data->second.id), &status);
        if (!status)
            return fail("setAttr: " + status.errorString().str());
        MArgList list;
        for (std::string const& value : values)
            list.addArg(MString(value));
        unsigned int last = 0;
        status = fn.data()->readASCII(list, last);
        if (!status)
            return fail("setAttr: the value for '" + name + "' is not valid \"" + type + "\" data.");
        return plug.setValue(object);
    }
    if (attribute.holdsText())
    {
        if (type != "string")
            return fail("setAttr: '" + name + "' holds a string: give -type \"string\".");
        if (values.size() != 1)
            return fail("setAttr: '" + name + "' takes one string.");
        return plug.setValue(MString(values[0]));
    }
    if (attribute.isScalar())
    {
        if (values.size() != 1)
            return fail("setAttr: '" + name + "' takes one value.");
        double number = 0.0;
        if (!parseNumber(values[0], attribute, number))
            return fail("setAttr: '" + values[0] + "' is not a valid value for '" + name + "'.");
        return plug.setValue(number);
    }
    if (!attribute.children.empty() && attribute.kind == AttrKind::Numeric)
    {
        if (values.size() != attribute.children.size())
            return fail("setAttr: '" + name + "' takes " + std::to_string(attribute.children.size()) + " values.");
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            double number = 0.0;
            if (!parseNumber(values[i], *attribute.children[i], number))
                return fail("setAttr: '" + values[i] + "' is not a valid value for '" + name + "'.");
            status = plug.child(static_cast<unsigned int>(i)).setValue(number);
            if (!status)
                return fail("setAttr: " + status.errorString().str());
        }
        return MStatus::kSuccess;
    }
    return fail("setAttr: the value of '" + name + "' cannot be set from a script.");
}

MStatus getAttrCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    MPlug plug;
    MStatus status = plugArgument(objects[0], plug);
    if (!status)
        return status;
    std::string const name = plugName(plug);
    Attribute const& attribute = *QuorHost::Handles::attribute(plug);
    if (args.isFlagSet("size"))
    {
        if (!plug.isArray())
            return fail("getAttr: '" + name + "' is not an array.");
        result = Result{Result::Int, {std::to_string(plug.numElements())}};
        return MStatus::kSuccess;
    }
    if (plug.isArray())
        return fail("getAttr: '" + name + "' is an array: ask for one of its elements or its -size.");
    if (attribute.holdsText())
    {
        result = Result{Result::String, {plug.asString().str()}};
        return MStatus::kSuccess;
    }
    if (attribute.isScalar())
    {
        double const value = plug.asDouble(&status);
        bool const integral = attribute.kind == AttrKind::Enum ||
                              (attribute.kind == AttrKind::Numeric &&
                               attribute.numericType != MFnNumericData::kFloat &&
                               attribute.numericType != MFnNumericData::kDouble);
        result = integral ? Result{Result::Int, {std::to_string(static_cast<long long>(value))}}
                          : Result{Result::Double, {numberText(value)}};
        return status;
    }
    if (!attribute.children.empty() && attribute.kind == AttrKind::Numeric)
    {
        result = Result{Result::DoubleArray, {}};
        for (unsigned int i = 0; i < attribute.children.size(); ++i)
            result.values.push_back(numberText(plug.child(i).asDouble()));
        return MStatus::kSuccess;
    }
    MObject data;
    status = plug.getValue(data);
    if (!status)
        return fail("getAttr: " + status.errorString().str());
    if (QuorHost::Handles::data(data) && QuorHost::Handles::data(data)->user)
    {
        std::ostringstream text;
        if (!QuorHost::Handles::data(data)->user->writeASCII(text))
            return fail("getAttr: the data of '" + name + "' cannot be written as text.");
        std::string value = text.str();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        result = Result{Result::String, {value}};
        return MStatus::kSuccess;
    }
    if (data.isNull())
    {
        result = Result{Result::String, {}};
        return MStatus::kSuccess;
    }
    return fail("getAttr: the value of '" + name + "' cannot be shown as text.");
}

MStatus connectAttrCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    MPlug source;
    MPlug destination;
    MStatus status = plugArgument(objects[0], source);
    if (status)
        status = plugArgument(objects[1], destination);
    if (!status)
        return status;
    if (args.isFlagSet("nextAvailable") && destination.isArray())
    {
        std::vector<int> const used = Scene::get().elementIndices(*QuorHost::Handles::node(destination), QuorHost::Handles::attribute(destination).get());
        destination = destination.elementByLogicalIndex(used.empty() ? 0u : static_cast<unsigned int>(used.back() + 1));
    }
    status = Scene::get().connect(source, destination, args.isFlagSet("force"));
    if (!status)
        return fail("connectAttr: " + status.errorString().str());
    result = Result{Result::String, {"Connected " + plugName(source) + " to " + plugName(destination) + "."}};
    return MStatus::kSuccess;
}

MStatus disconnectAttrCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    MPlug source;
    MPlug destination;
    MStatus status = plugArgument(objects[0], source);
    if (status)
        status = plugArgument(objects[1], destination);
    if (!status)
        return status;
    status = Scene::get().disconnect(source, destination);
    if (!status)
        return fail("disconnectAttr: " + status.errorString().str());
    result = Result{Result::String,
                    {"Disconnected " + plugName(source) + " from " + plugName(destination) + "."}};
    return MStatus::kSuccess;
}

MStatus createNodeCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    MString name;
    MString parentName;
    args.getFlagArgument("name", 0, name);
    args.getFlagArgument("parent", 0, parentName);
    Scene& scene = Scene::get();
    NodePtr parent;
    if (!parentName.isEmpty())
    {
        parent = scene.findNode(parentName.str());
        if (!parent)
            return fail("createNode: No object matches name: " + parentName.str());
    }
    MStatus status;
    NodePtr const node = scene.createNode(objects[0].str(), name.str(), parent, status);
    if (!node)
        return fail("createNode: " + status.errorString().str());
    if (!args.isFlagSet("skipSelect"))
    {
        scene.selection = {node};
        scene.fireEvent("SelectionChanged");
    }
    result = Result{Result::String, {node->name}};
    return MStatus::kSuccess;
}

MStatus deleteCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    Scene& scene = Scene::get();
    std::vector<NodePtr> nodes;
    for (unsigned int i = 0; i < objects.length(); ++i)
    {
        NodePtr const node = scene.findNode(objects[i].str());
        if (!node)
            return fail("delete: No object matches name: " + objects[i].str());
        nodes.push_back(node);
    }
    std::size_t const selected = scene.selection.size();
    for (NodePtr const& node : nodes)
    {
        // Deleting a shape deletes the transform it leaves empty, as the host does.
        NodePtr const parent = node->parent.lock();
        scene.deleteNode(node);
        if (parent && parent->alive && parent->children.empty() && node->type->shape)
            scene.deleteNode(parent);
    }
    // Deleted nodes leave the selection, and the host says so once.
    if (scene.selection.size() != selected)
        scene.fireEvent("SelectionChanged");
    return MStatus::kSuccess;
}

MStatus selectCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    MSelectionList list;
    for (unsigned int i = 0; i < objects.length(); ++i)
        if (!list.add(objects[i]))
            return fail("select: No object matches name: " + objects[i].str());
    if (args.isFlagSet("clear"))
        return MGlobal::setActiveSelectionList(MSelectionList(), MGlobal::kReplaceList);
    MGlobal::ListAdjustment const adjustment = args.isFlagSet("add")        ? MGlobal::kAddToList
                                               : args.isFlagSet("deselect") ? MGlobal::kRemoveFromList
                                               : args.isFlagSet("toggle")   ? MGlobal::kXORWithList
                                                                            : MGlobal::kReplaceList;
    return MGlobal::setActiveSelectionList(list, adjustment);
}

MStatus currentTimeCommand(MArgDatabase const& args, Result& result)
{
    Scene& scene = Scene::get();
    MStringArray objects;
    args.getObjects(objects);
    if (args.isQuery())
    {
        result = Result{Result::Double, {numberText(scene.time())}};
        return MStatus::kSuccess;
    }
    if (objects.length() != 1)
        return fail("currentTime: give the new time.");
    char* end = nullptr;
    double const frames = std::strtod(objects[0].asChar(), &end);
    if (objects[0].isEmpty() || *end != '\0')
        return fail("currentTime: '" + objects[0].str() + "' is not a time.");
    scene.setTime(frames);
    result = Result{Result::Double, {numberText(frames)}};
    return MStatus::kSuccess;
}

std::string findScript(std::string const& name)
{
    auto readable = [](std::string const& path) { return std::ifstream(path).good(); };
    if (name.find('/') != std::string::npos)
        return readable(name) ? name : std::string();
    std::vector<std::string> folders = Scene::get().scriptPaths;
    if (char const* env = std::getenv("MAYA_SCRIPT_PATH"))
    {
        std::stringstream list(env);
        std::string folder;
        while (std::getline(list, folder, ':'))
            if (!folder.empty())
                folders.push_back(folder);
    }
    for (std::string const& folder : folders)
        for (std::string const& candidate : {folder + "/" + name, folder + "/" + name + ".mel"})
            if (readable(candidate))
                return candidate;
    return std::string();
}

MStatus sourceCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    std::string const path = findScript(objects[0].str());
    if (path.empty())
        return fail("Cannot find file \"" + objects[0].str() + "\" for source statement.");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return executeScript(text.str(), result);
}

MStatus existsCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    result = Result{Result::Int, {commandExists(objects[0].str()) ? "1" : "0"}};
    return MStatus::kSuccess;
}

MStatus printCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    std::string text;
    for (unsigned int i = 0; i < objects.length(); ++i)
        text += (i ? " " : "") + objects[i].str();
    std::cout << text << std::flush;
    return MStatus::kSuccess;
}

MStatus polyPlaneCommand(MArgDatabase const& args, Result& result)
{
    double width = 1.0;
    double height = 1.0;
    int sx = 10;
    int sy = 10;
    MString name("pPlane1");
    args.getFlagArgument("width", 0, width);
    args.getFlagArgument("height", 0, height);
    args.getFlagArgument("subdivisionsX", 0, sx);
    args.getFlagArgument("subdivisionsY", 0, sy);
    args.getFlagArgument("name", 0, name);
    if (sx < 1 || sy < 1 || width <= 0.0 || height <= 0.0)
        return fail("polyPlane: the size and the subdivisions must be positive.");
    // A grid in the XZ plane facing +Y, rows from +Z to -Z.
    MPointArray points;
    MFloatArray us;
    MFloatArray vs;
    for (int j = 0; j <= sy; ++j)
        for (int i = 0; i <= sx; ++i)
        {
            points.append(MPoint(-width / 2 + width * i / sx, 0.0, height / 2 - height * j / sy));
            us.append(static_cast<float>(i) / static_cast<float>(sx));
            vs.append(static_cast<float>(j) / static_cast<float>(sy));
        }
    MIntArray counts;
    MIntArray connects;
    for (int j = 0; j < sy; ++j)
        for (int i = 0; i < sx; ++i)
        {
            counts.append(4);
            for (int corner : {j * (sx + 1) + i, j * (sx + 1) + i + 1, (j + 1) * (sx + 1) + i + 1, (j + 1) * (sx + 1) + i})
                connects.append(corner);
        }
    Scene& scene = Scene::get();
    MStatus status;
    NodePtr const transform = scene.createNode("transform", name.str(), nullptr, status);
    if (!transform)
        return fail("polyPlane: " + status.errorString().str());
    NodePtr const shape = scene.createNode("mesh", transform->name + "Shape", transform, status);
    if (!shape)
        return fail("polyPlane: " + status.errorString().str());
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh mesh;
    mesh.create(static_cast<int>(points.length()), static_cast<int>(counts.length()), points, counts, connects, us,
                vs, data, &status);
    if (status)
        status = mesh.assignUVs(counts, connects);
    if (!status)
        return fail("polyPlane: " + status.errorString().str());
    MPlug out = makePlug(shape, shape->findAttribute("outMesh"));
    out.setValue(data);
    scene.selection = {transform};
    result = Result{Result::StringArray, {transform->name, shape->name}};
    return MStatus::kSuccess;
}

// curve -d 1 -p x y z -p x y z ... [-n name]: a linear curve under a new transform.
MStatus curveCommand(MArgDatabase const& args, Result& result)
{
    int degree = 1;
    args.getFlagArgument("degree", 0, degree);
    MString name("curve1");
    args.getFlagArgument("name", 0, name);
    MPointArray points;
    for (unsigned int use = 0; use < args.numberOfFlagUses("point"); ++use)
    {
        MArgList values;
        args.getFlagArgumentList("point", use, values);
        points.append(MPoint(values.asDouble(0), values.asDouble(1), values.asDouble(2)));
    }
    if (degree != 1 || points.length() < 2)
        return fail("curve: give degree 1 and at least two points.");
    MStatus status;
    NodePtr const transform = Scene::get().createNode("transform", name.str(), nullptr, status);
    if (!transform)
        return fail("curve: " + status.errorString().str());
    MFnNurbsCurve fn;
    fn.createWithEditPoints(points, 1, MFnNurbsCurve::kOpen, false, false, true, nodeObject(transform), &status);
    if (!status)
        return fail("curve: " + status.errorString().str());
    Scene::get().selection = {transform};
    result = Result{Result::String, {transform->name}};
    return MStatus::kSuccess;
}

// The set a -addElement, -remove or -query flag names.
MStatus namedSet(MArgDatabase const& args, char const* flag, NodePtr& set)
{
    MString name;
    args.getFlagArgument(flag, 0, name);
    set = Scene::get().findNode(name.str());
    if (!set || !set->type->isA("objectSet"))
        return fail("sets: no object set matches name: " + name.str());
    return MStatus::kSuccess;
}

// sets [-n name] [-em] [-fo | -v] objects: a new object set of the objects
// (faces only, vertices only); sets -add set objects and sets -rm set
// objects change its members; sets -q set lists them. Objects are nodes or
// components ("plane.f[0:3]").
MStatus setsCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    MSelectionList members;
    for (unsigned int i = 0; i < objects.length(); ++i)
    {
        MStatus const status = members.add(objects[i]);
        if (!status)
            return fail("sets: " + (status.errorString().isEmpty() ? "no object matches name: " + objects[i].str()
                                                                    : status.errorString().str()));
    }
    NodePtr set;
    if (args.isFlagSet("query"))
    {
        if (objects.length() != 1)
            return fail("sets: -query needs the set.");
        set = Scene::get().findNode(objects[0].str());
        if (!set || !set->type->isA("objectSet"))
            return fail("sets: no object set matches name: " + objects[0].str());
        result = Result{Result::StringArray, {}};
        for (SetMember const& member : set->setMembers)
            if (NodePtr const node = member.node.lock(); node && node->alive)
                for (std::string const& name : memberNames(member))
                    result.values.push_back(name);
        return MStatus::kSuccess;
    }
    bool const adding = args.isFlagSet("addElement");
    if (adding || args.isFlagSet("remove"))
    {
        MStatus status = namedSet(args, adding ? "addElement" : "remove", set);
        if (!status)
            return status;
        MFnSet fn(nodeObject(set));
        status = adding ? fn.addMembers(members) : fn.removeMembers(members);
        if (!status)
            return fail("sets: " + status.errorString().str());
        return MStatus::kSuccess;
    }
    if (args.isFlagSet("empty"))
        members.clear();
    MFnSet::Restriction const restriction = args.isFlagSet("facetsOnly") ? MFnSet::kFacetsOnly
                                            : args.isFlagSet("vertices") ? MFnSet::kVerticesOnly
                                                                         : MFnSet::kNone;
    MFnSet fn;
    MStatus status;
    MObject const made = fn.create(members, restriction, false, &status);
    if (!status)
    {
        if (!made.isNull())
            Scene::get().deleteNode(QuorHost::Handles::node(made));
        else if (!fn.object().isNull())
            Scene::get().deleteNode(QuorHost::Handles::node(fn.object()));
        return fail("sets: " + status.errorString().str());
    }
    MString name;
    if (args.getFlagArgument("name", 0, name) == MStatus::kSuccess && !name.isEmpty())
        fn.setName(name);
    result = Result{Result::String, {fn.name().str()}};
    return MStatus::kSuccess;
}

// The mesh shapes (with their components) that the objects name.
MStatus meshTargets(MStringArray const& objects, char const* command, std::vector<std::pair<NodePtr, MObject>>& targets)
{
    for (unsigned int i = 0; i < objects.length(); ++i)
    {
        MSelectionList list;
        MStatus const status = list.add(objects[i]);
        MDagPath path;
        MObject component;
        NodePtr mesh;
        if (status && list.getDagPath(0, path, component) == MStatus::kSuccess)
            mesh = meshShapeOf(QuorHost::Handles::node(path.node()));
        if (!mesh)
            return fail(std::string(command) + ": " + objects[i].str() + " is no mesh or mesh component.");
        targets.emplace_back(mesh, component);
    }
    if (targets.empty())
        return fail(std::string(command) + ": give a mesh or mesh components.");
    return MStatus::kSuccess;
}

// polyColorSet -create -colorSet name mesh (the new set becomes current);
// polyColorSet -currentColorSet -colorSet name mesh; polyColorSet -delete
// -colorSet name mesh; polyColorSet -query -allColorSets mesh.
MStatus polyColorSetCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    std::vector<std::pair<NodePtr, MObject>> targets;
    MStatus status = meshTargets(objects, "polyColorSet", targets);
    if (!status)
        return status;
    MString name;
    args.getFlagArgument("colorSet", 0, name);
    for (auto const& target : targets)
    {
        MFnMesh fn(nodeObject(target.first));
        if (args.isFlagSet("query"))
        {
            MStringArray names;
            fn.getColorSetNames(names);
            result = Result{Result::StringArray, {}};
            if (args.isFlagSet("allColorSets"))
                for (unsigned int i = 0; i < names.length(); ++i)
                    result.values.push_back(names[i].str());
            else if (args.isFlagSet("currentColorSet") && !fn.currentColorSetName().isEmpty())
                result.values.push_back(fn.currentColorSetName().str());
            continue;
        }
        if (args.isFlagSet("create"))
        {
            if (name.isEmpty())
                name = MString("colorSet") + MString(std::to_string(fn.numColorSets() + 1).c_str());
            fn.createColorSetWithName(name, nullptr, &status);
            if (status)
                status = fn.setCurrentColorSetName(name);
            result = Result{Result::StringArray, {name.str()}};
        }
        else if (args.isFlagSet("delete"))
            status = fn.deleteColorSet(name);
        else if (args.isFlagSet("currentColorSet"))
            status = fn.setCurrentColorSetName(name);
        else
            return fail("polyColorSet: give -create, -delete, -currentColorSet or -query -allColorSets.");
        if (!status)
            return fail("polyColorSet: " + status.errorString().str() + " on " + target.first->name + ".");
    }
    return MStatus::kSuccess;
}

// polyColorPerVertex [-rgb r g b] [-r r] [-g g] [-b b] [-a a] targets: the
// colour of every face-vertex of the vertices named ("plane.vtx[2]"), or of
// the whole mesh, in its current colour set. Channels not given keep the
// face-vertex's colour (0 for one without, alpha 1).
MStatus polyColorPerVertexCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    std::vector<std::pair<NodePtr, MObject>> targets;
    MStatus status = meshTargets(objects, "polyColorPerVertex", targets);
    if (!status)
        return status;
    for (auto const& target : targets)
    {
        MFnMesh fn(nodeObject(target.first));
        MDagPath path;
        MDagPath::getAPathTo(nodeObject(target.first), path);
        MItMeshVertex vertices(path, target.second, &status);
        if (!status)
            return fail("polyColorPerVertex: give vertices or whole meshes.");
        for (; !vertices.isDone(); vertices.next())
        {
            MColorArray current;
            vertices.getColors(current);
            MColor color(0.0f, 0.0f, 0.0f, 1.0f);
            if (current.length() > 0 && current[0].r >= 0.0f)
                color = current[0];
            if (args.isFlagSet("rgb"))
            {
                double r = 0.0, g = 0.0, b = 0.0;
                args.getFlagArgument("rgb", 0, r);
                args.getFlagArgument("rgb", 1, g);
                args.getFlagArgument("rgb", 2, b);
                color.r = static_cast<float>(r);
                color.g = static_cast<float>(g);
                color.b = static_cast<float>(b);
            }
            for (auto const& channel : {std::make_pair("red", &color.r), std::make_pair("green", &color.g),
                                        std::make_pair("blue", &color.b), std::make_pair("alpha", &color.a)})
                if (args.isFlagSet(channel.first))
                {
                    double value = 0.0;
                    args.getFlagArgument(channel.first, 0, value);
                    *channel.second = static_cast<float>(value);
                }
            status = fn.setVertexColor(color, vertices.index());
            if (!status)
                return fail("polyColorPerVertex: " + status.errorString().str());
        }
    }
    return MStatus::kSuccess;
}

// removeMultiInstance [-b on] "node.array[i]": removes the element.
MStatus removeMultiInstanceCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    MPlug plug;
    MStatus status = plugArgument(objects[0], plug);
    if (!status)
        return status;
    if (!plug.isElement())
        return fail("removeMultiInstance: '" + plugName(plug) + "' is no array element.");
    return Scene::get().removeElement(QuorHost::Handles::node(plug), QuorHost::Handles::attribute(plug).get(),
                                      QuorHost::Handles::index(plug));
}

MStatus renameCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    NodePtr const node = Scene::get().findNode(objects[0].str());
    if (!node)
        return fail("rename: No object matches name: " + objects[0].str());
    if (objects[1].isEmpty() || objects[1].index('.') >= 0 || objects[1].index('|') >= 0)
        return fail("rename: '" + objects[1].str() + "' is not a valid name.");
    Scene::get().renameNode(node, objects[1].str());
    result = Result{Result::String, {node->name}};
    return MStatus::kSuccess;
}

MStatus lsCommand(MArgDatabase const& args, Result& result)
{
    MString type;
    args.getFlagArgument("type", 0, type);
    bool const selected = args.isFlagSet("selection");
    result = Result{Result::StringArray, {}};
    Scene& scene = Scene::get();
    for (NodePtr const& node : selected ? scene.selection : scene.nodes())
        if (type.isEmpty() || node->type->isA(type.str()))
            result.values.push_back(node->name);
    return MStatus::kSuccess;
}

MStatus addAttrCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    MString longName;
    MString shortName;
    MString attributeType;
    MString dataType;
    args.getFlagArgument("longName", 0, longName);
    args.getFlagArgument("shortName", 0, shortName);
    args.getFlagArgument("attributeType", 0, attributeType);
    args.getFlagArgument("dataType", 0, dataType);
    if (longName.isEmpty())
        return fail("addAttr: give the attribute's -longName.");
    if (shortName.isEmpty())
        shortName = longName;
    double defaultValue = 0.0;
    args.getFlagArgument("defaultValue", 0, defaultValue);
    NodePtr const node = Scene::get().findNode(objects[0].str());
    if (!node)
        return fail("addAttr: No object matches name: " + objects[0].str());
    MObject attribute;
    MStatus status;
    if (!dataType.isEmpty())
    {
        if (dataType != "string")
            return fail("addAttr: unsupported data type \"" + dataType.str() + "\".");
        MFnTypedAttribute fn;
        attribute = fn.create(longName, shortName, MFnData::kString, MObject::kNullObj, &status);
    }
    else
    {
        std::string const at = attributeType.isEmpty() ? std::string("double") : attributeType.str();
        MFnNumericAttribute fn;
        if (at == "double" || at == "float" || at == "long" || at == "short" || at == "bool" || at == "int")
        {
            MFnNumericData::Type const type = at == "double"  ? MFnNumericData::kDouble
                                              : at == "float" ? MFnNumericData::kFloat
                                              : at == "bool"  ? MFnNumericData::kBoolean
                                              : at == "short" ? MFnNumericData::kShort
                                                              : MFnNumericData::kInt;
            attribute = fn.create(longName, shortName, type, defaultValue, &status);
            double limit = 0.0;
            if (args.getFlagArgument("minValue", 0, limit))
                fn.setMin(limit);
            if (args.getFlagArgument("maxValue", 0, limit))
                fn.setMax(limit);
        }
        else if (at == "double3" || at == "float3")
        {
            attribute = fn.createPoint(longName, shortName, &status);
            fn.setDefault(defaultValue);
        }
        else
            return fail("addAttr: unsupported attribute type \"" + at + "\".");
    }
    if (!status)
        return fail("addAttr: " + status.errorString().str());
    MFnAttribute(attribute).setKeyable(true);
    MFnDependencyNode fnNode(nodeObject(node));
    status = fnNode.addAttribute(attribute);
    if (!status)
        return fail("addAttr: " + status.errorString().str());
    return MStatus::kSuccess;
}

// A copy of one node: its own values (plug-in data copied through the data
// type's copy), then the plug-in node's copyInternalData.
NodePtr duplicateNode(NodePtr const& source, NodePtr const& parent, std::string const& name, MStatus& status)
{
    Scene& scene = Scene::get();
    NodePtr const copy = scene.createNode(source->type->name, name.empty() ? source->name : name, parent, status);
    if (!copy)
        return nullptr;
    for (AttributePtr const& attribute : source->dynamicAttributes)
    {
        MFnDependencyNode fn(nodeObject(copy));
        auto clone = std::make_shared<Attribute>(*attribute);
        clone->added = false;
        clone->children.clear();
        for (AttributePtr const& child : attribute->children)
        {
            auto childClone = std::make_shared<Attribute>(*child);
            childClone->parent = clone.get();
            clone->children.push_back(childClone);
        }
        fn.addAttribute(attributeObject(clone));
    }
    for (auto const& entry : source->values)
    {
        Attribute const* attribute = entry.first.attribute;
        PlugValue const& value = entry.second;
        if (!attribute->storable || !value.set || scene.incoming(*source, entry.first))
            continue;
        AttributePtr const target = copy->findAttribute(attribute->longName);
        if (!target)
            continue;
        PlugValue copied = value;
        if (value.data && value.data->user)
        {
            DataType const* type = scene.findDataType(value.data->userId);
            copied.data = std::make_shared<Data>(value.data->type);
            copied.data->userId = value.data->userId;
            copied.data->user = type ? static_cast<MPxData*>(type->creator()) : nullptr;
            if (!copied.data->user)
                continue;
            copied.data->user->copy(*value.data->user);
        }
        PlugValue& stored = scene.storage(*copy, PlugKey{target.get(), entry.first.index});
        stored = copied;
    }
    if (copy->user && source->user)
        copy->user->copyInternalData(source->user);
    return copy;
}

MStatus duplicateCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    MString name;
    args.getFlagArgument("name", 0, name);
    Scene& scene = Scene::get();
    NodePtr source = scene.findNode(objects[0].str());
    if (!source)
        return fail("duplicate: No object matches name: " + objects[0].str());
    // A shape is duplicated with its transform, as the host does.
    if (source->type->shape)
        if (NodePtr const parent = source->parent.lock())
            source = parent;
    MStatus status;
    NodePtr const copy = duplicateNode(source, source->parent.lock(), name.str(), status);
    if (!copy)
        return fail("duplicate: " + status.errorString().str());
    result = Result{Result::StringArray, {copy->name}};
    for (std::weak_ptr<Node> const& child : std::vector<std::weak_ptr<Node>>(source->children))
        if (NodePtr const locked = child.lock())
        {
            NodePtr const childCopy = duplicateNode(locked, copy, std::string(), status);
            if (!childCopy)
                return fail("duplicate: " + status.errorString().str());
            result.values.push_back(childCopy->name);
        }
    return MStatus::kSuccess;
}

MStatus loadPluginCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    std::string name;
    MStatus const status = loadPlugin(objects[0].str(), &name);
    if (!status)
        return fail("loadPlugin: " + status.errorString().str());
    result = Result{Result::String, {name}};
    return MStatus::kSuccess;
}

MStatus unloadPluginCommand(MArgDatabase const& args, Result&)
{
    MStringArray objects;
    args.getObjects(objects);
    MStatus const status = unloadPlugin(objects[0].str());
    if (!status)
        return fail("unloadPlugin: " + status.errorString().str());
    return MStatus::kSuccess;
}

// setKeyframe [-t time] [-v value] [-at attribute] objects: a key on each
// plug ("node.attribute", or the node with -at) at the time (the current one)
// with the value (the plug's own); answers the number of keys set.
MStatus setKeyframeCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    Scene& scene = Scene::get();
    double time = scene.time();
    if (args.isFlagSet("time"))
        args.getFlagArgument("time", 0, time);
    MString attribute;
    args.getFlagArgument("attribute", 0, attribute);
    int keyed = 0;
    for (unsigned int i = 0; i < objects.length(); ++i)
    {
        std::string name = objects[i].str();
        if (!attribute.isEmpty())
            name += "." + attribute.str();
        else if (name.find('.') == std::string::npos)
            return fail("setKeyframe: name the attribute of " + name + " with -at or as node.attribute.");
        MPlug plug;
        MStatus status = plugArgument(MString(name), plug);
        if (!status)
            return status;
        double value = 0.0;
        if (args.isFlagSet("value"))
            args.getFlagArgument("value", 0, value);
        else if (QuorHost::Handles::attribute(plug)->isScalar() && !plug.isArray())
            value = plug.asDouble();
        status = setKey(plug, time, value);
        if (!status)
            return fail("setKeyframe: " + plugName(plug) + " " + status.errorString().str() + ".");
        ++keyed;
    }
    result = Result{Result::Int, {std::to_string(keyed)}};
    return MStatus::kSuccess;
}

// file -new; file -rename path; file -save [-type "mayaAscii"|"mayaBinary"];
// file -open [-force] path. Without a type, a name ending in ".mb" is saved
// in the binary form and any other in the ASCII form.
MStatus fileCommand(MArgDatabase const& args, Result& result)
{
    MStringArray objects;
    args.getObjects(objects);
    Scene& scene = Scene::get();
    bool const force = args.isFlagSet("force");
    if (args.isFlagSet("new"))
    {
        newScene();
        setCurrentFile(std::string());
        return MStatus::kSuccess;
    }
    if (args.isFlagSet("rename"))
    {
        MString path;
        args.getFlagArgument("rename", 0, path);
        if (path.isEmpty())
            return fail("file: -rename needs a file name.");
        setCurrentFile(path.str());
        result = Result{Result::String, {path.str()}};
        return MStatus::kSuccess;
    }
    if (args.isFlagSet("save"))
    {
        std::string const path = currentFileName();
        if (path.empty())
            return fail("file: the scene has no name yet: give it one with file -rename.");
        MString type;
        args.getFlagArgument("type", 0, type);
        bool binary = path.size() > 3 && path.compare(path.size() - 3, 3, ".mb") == 0;
        if (type == "mayaBinary")
            binary = true;
        else if (type == "mayaAscii")
            binary = false;
        else if (!type.isEmpty())
            return fail("file: unknown file type \"" + type.str() + "\": use \"mayaAscii\" or \"mayaBinary\".");
        MStatus const status = saveScene(path, binary);
        if (!status)
            return fail("file: " + status.errorString().str());
        result = Result{Result::String, {path}};
        return MStatus::kSuccess;
    }
    if (args.isFlagSet("open"))
    {
        if (objects.length() != 1)
            return fail("file: -open needs the file to open.");
        bool const changed = std::any_of(scene.nodes().begin(), scene.nodes().end(),
                                         [](NodePtr const& node) { return node->type->name != "time"; });
        if (changed && !force)
            return fail("file: the scene holds unsaved changes: open with -force to discard them.");
        MStatus const status = openScene(objects[0].str());
        if (!status)
            return fail("file: " + status.errorString().str());
        result = Result{Result::String, {objects[0].str()}};
        return MStatus::kSuccess;
    }
    return fail("file: give -new, -rename, -save or -open.");
}

std::map<std::string, Builtin>& builtins()
{
    static std::map<std::string, Builtin> table = [] {
        std::map<std::string, Builtin> t;
        auto add = [&](std::string const& name, BuiltinFunction run, std::function<void(MSyntax&)> define) {
            Builtin builtin;
            builtin.run = std::move(run);
            define(builtin.syntax);
            t[name] = builtin;
        };
        add("setAttr", setAttrCommand, [](MSyntax& s) {
            s.addFlag("typ", "type", MSyntax::kString);
            s.setObjectType(MSyntax::kStringObjects, 1);
        });
        add("getAttr", getAttrCommand, [](MSyntax& s) {
            s.addFlag("s", "size");
            s.setObjectType(MSyntax::kStringObjects, 1, 1);
        });
        add("connectAttr", connectAttrCommand, [](MSyntax& s) {
            s.addFlag("f", "force");
            s.addFlag("na", "nextAvailable");
            s.setObjectType(MSyntax::kStringObjects, 2, 2);
        });
        add("disconnectAttr", disconnectAttrCommand,
            [](MSyntax& s) { s.setObjectType(MSyntax::kStringObjects, 2, 2); });
        add("createNode", createNodeCommand, [](MSyntax& s) {
            s.addFlag("n", "name", MSyntax::kString);
            s.addFlag("p", "parent", MSyntax::kString);
            s.addFlag("ss", "skipSelect");
            s.setObjectType(MSyntax::kStringObjects, 1, 1);
        });
        add("delete", deleteCommand, [](MSyntax& s) {
            s.setObjectType(MSyntax::kStringObjects, 1);
            s.useSelectionAsDefault(true);
        });
        add("select", selectCommand, [](MSyntax& s) {
            s.addFlag("r", "replace");
            s.addFlag("add", "add");
            s.addFlag("d", "deselect");
            s.addFlag("tgl", "toggle");
            s.addFlag("cl", "clear");
            s.setObjectType(MSyntax::kStringObjects);
        });
        add("currentTime", currentTimeCommand, [](MSyntax& s) {
            s.enableQuery(true);
            s.setObjectType(MSyntax::kStringObjects, 0, 1);
        });
        add("source", sourceCommand, [](MSyntax& s) { s.setObjectType(MSyntax::kStringObjects, 1, 1); });
        add("exists", existsCommand, [](MSyntax& s) { s.setObjectType(MSyntax::kStringObjects, 1, 1); });
        add("print", printCommand, [](MSyntax& s) { s.setObjectType(MSyntax::kStringObjects); });
        add("polyPlane", polyPlaneCommand, [](MSyntax& s) {
            s.addFlag("w", "width", MSyntax::kDouble);
            s.addFlag("h", "height", MSyntax::kDouble);
            s.addFlag("sx", "subdivisionsX", MSyntax::kLong);
            s.addFlag("sy", "subdivisionsY", MSyntax::kLong);
            s.addFlag("n", "name", MSyntax::kString);
            s.addFlag("ch", "constructionHistory", MSyntax::kBoolean);
        });
        add("curve", curveCommand, [](MSyntax& s) {
            s.addFlag("d", "degree", MSyntax::kLong);
            s.addFlag("p", "point", MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble);
            s.makeFlagMultiUse("point");
            s.addFlag("n", "name", MSyntax::kString);
        });
        add("sets", setsCommand, [](MSyntax& s) {
            s.addFlag("n", "name", MSyntax::kString);
            s.addFlag("em", "empty");
            s.addFlag("fo", "facetsOnly");
            s.addFlag("v", "vertices");
            s.addFlag("add", "addElement", MSyntax::kString);
            s.addFlag("rm", "remove", MSyntax::kString);
            s.addFlag("q", "query");
            s.setObjectType(MSyntax::kStringObjects);
        });
        add("polyColorSet", polyColorSetCommand, [](MSyntax& s) {
            s.addFlag("cr", "create");
            s.addFlag("d", "delete");
            s.addFlag("ccs", "currentColorSet");
            s.addFlag("cs", "colorSet", MSyntax::kString);
            s.addFlag("acs", "allColorSets");
            s.addFlag("q", "query");
            s.setObjectType(MSyntax::kStringObjects);
            s.useSelectionAsDefault(true);
        });
        add("polyColorPerVertex", polyColorPerVertexCommand, [](MSyntax& s) {
            s.addFlag("rgb", "colorRGB", MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble);
            s.addFlag("r", "red", MSyntax::kDouble);
            s.addFlag("g", "green", MSyntax::kDouble);
            s.addFlag("b", "blue", MSyntax::kDouble);
            s.addFlag("a", "alpha", MSyntax::kDouble);
            s.setObjectType(MSyntax::kStringObjects);
            s.useSelectionAsDefault(true);
        });
        add("removeMultiInstance", removeMultiInstanceCommand, [](MSyntax& s) {
            s.addFlag("b", "break", MSyntax::kBoolean);
            s.setObjectType(MSyntax::kStringObjects, 1, 1);
        });
        add("rename", renameCommand, [](MSyntax& s) { s.setObjectType(MSyntax::kStringObjects, 2, 2); });
        add("ls", lsCommand, [](MSyntax& s) {
            s.addFlag("typ", "type", MSyntax::kString);
            s.addFlag("sl", "selection");
        });
        add("addAttr", addAttrCommand, [](MSyntax& s) {
            s.addFlag("ln", "longName", MSyntax::kString);
            s.addFlag("sn", "shortName", MSyntax::kString);
            s.addFlag("at", "attributeType", MSyntax::kString);
            s.addFlag("dt", "dataType", MSyntax::kString);
            s.addFlag("dv", "defaultValue", MSyntax::kDouble);
            s.addFlag("min", "minValue", MSyntax::kDouble);
            s.addFlag("max", "maxValue", MSyntax::kDouble);
            s.setObjectType(MSyntax::kStringObjects, 1, 1);
            s.useSelectionAsDefault(true);
        });
        add("duplicate", duplicateCommand, [](MSyntax& s) {
            s.addFlag("n", "name", MSyntax::kString);
            s.setObjectType(MSyntax::kStringObjects, 1, 1);
        });
        add("loadPlugin", loadPluginCommand, [](MSyntax& s) { s.setObjectType(MSyntax::kStringObjects, 1, 1); });
        add("unloadPlugin", unloadPluginCommand,
            [](MSyntax& s) { s.setObjectType(MSyntax::kStringObjects, 1, 1); });
        add("setKeyframe", setKeyframeCommand, [](MSyntax& s) {
            s.addFlag("t", "time", MSyntax::kDouble);
            s.addFlag("v", "value", MSyntax::kDouble);
            s.addFlag("at", "attribute", MSyntax::kString);
            s.setObjectType(MSyntax::kStringObjects, 1);
        });
        add("file", fileCommand, [](MSyntax& s) {
            s.addFlag("new", "newFile");
            s.addFlag("f", "force");
            s.addFlag("rn", "rename", MSyntax::kString);
            s.addFlag("s", "save");
            s.addFlag("typ", "type", MSyntax::kString);
            s.addFlag("o", "open");
            s.setObjectType(MSyntax::kStringObjects, 0, 1);
        });
        return t;
    }();
    return table;
}

} // namespace

bool splitStatements(std::string const& text, std::vector<std::vector<std::string>>& statements, std::string& error)
{
    std::vector<Token> tokens;
    if (!tokenize(text, tokens, error))
        return false;
    statements.clear();
    std::vector<std::string> words;
    for (Token const& token : tokens)
    {
        if (token.kind == Token::Semicolon || token.kind == Token::End)
        {
            if (!words.empty())
                statements.push_back(std::move(words));
            words.clear();
            continue;
        }
        words.push_back(token.kind == Token::Variable    ? "$" + token.text
                        : token.kind == Token::Backquote ? "`" + token.text + "`"
                                                         : token.text);
    }
    return true;
}

bool commandExists(std::string const& name)
{
    return procs().count(name) || builtins().count(name) || Scene::get().commands.count(name) ||
           isContextCommand(name);
}

MStatus executeScript(std::string const& text, Result& result)
{
    Nesting const nesting;
    if (nesting.tooDeep())
        return fail("Scripts are nested too deeply.");
    std::vector<Token> tokens;
    std::string error;
    if (!tokenize(text, tokens, error))
        return fail(error);
    Interpreter interpreter;
    result = Result();
    MStatus const status = interpreter.run(tokens, result);
    Scene::get().result = result;
    return status;
}

} // namespace QuorHost
