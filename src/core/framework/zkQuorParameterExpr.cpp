/*
 * Turns the text of a parameter into an expression that reads node and attribute values while it
 * is evaluated. Construction first screens the text for length and operator depth, and a refused
 * text never reaches the library. When the library prepares an accepted text, it asks resolveVar
 * for each name and gets pointers to variable objects held in shared tables. Evaluation then reads
 * whatever those objects hold, so callers must set local variables and move index cells
 * beforehand. Failures surface as a zero value, with the reasons available separately as texts.
 */
#include "framework/zkQuorParameterExpr.h"

#include "framework/zkQuorSample.h"

#include <algorithm>

namespace
{

KSeExpr::ExprType variableType()
{
    return KSeExpr::ExprType().FP(3).Varying();
}

// Any result of one or three components, of any lifetime. The lifetime must be
// given: a type without one prints as "lifetime_error" in the library's
// type-mismatch message.
KSeExpr::ExprType desiredType()
{
    return KSeExpr::ExprType().FP(3).Varying();
}

} // namespace

// The value starts at zero, so a variable read before it was ever positioned gives (0, 0, 0).
zkQuorAttrVar::zkQuorAttrVar() : KSeExpr::ExprVarRef(variableType()), m_value{0.0, 0.0, 0.0} {}

void zkQuorAttrVar::eval(double* result)
{
    // The element is fetched only when the cell's index differs from the last one fetched.
    // Changing the array's contents under an unchanged index is therefore not noticed until
    // followIndex is called again.
    if (m_follow && *m_follow != m_followed)
    {
        // The index is recorded even if setIndex then rejects it as out of range. The variable
        // keeps its earlier value, and the same bad index is not tried again on later reads.
        m_followed = *m_follow;
        setIndex(m_followed);
    }
    result[0] = m_value[0];
    result[1] = m_value[1];
    result[2] = m_value[2];
}

void zkQuorAttrVar::eval(char const**) {}

bool zkQuorAttrVar::covers(ZK::IndexSequence const& at, int count) const
{
    // An empty request is covered whatever the array's size, and a negative count never is.
    if (count <= 0)
        return count == 0;
    int const n = size();
    if (at.list)
    {
        // A list may be in any order, so its smallest and largest index decide for all of them.
        int low = at.list[0];
        int high = at.list[0];
        for (int i = 1; i < count; ++i)
        {
            low = std::min(low, at.list[i]);
            high = std::max(high, at.list[i]);
        }
        return low >= 0 && high < n;
    }
    // A stepped sequence runs in one direction, so checking its two ends is enough. With first 2,
    // step 3 and count 4 the last index is 11, which needs at least 12 elements. The sum is made
    // in long long because the product could overflow an int.
    long long const last = static_cast<long long>(at.first) + static_cast<long long>(at.step) * (count - 1);
    return at.first >= 0 && at.first < n && last >= 0 && last < n;
}

void zkQuorAttrVar::followIndex(int const* index)
{
    // Resetting the remembered index to -1 makes the next read fetch from the new cell, even if it
    // holds the same index as the old one.
    m_follow = index;
    m_followed = -1;
}

// The header declares these four instantiations extern, so other sources rely on the code emitted
// here. The two lists must stay the same, or linking can fail.
template class zkQuorAttrVarType<int>;
template class zkQuorAttrVarType<float>;
template class zkQuorAttrVarType<Imath::V3f>;
template class zkQuorAttrVarType<Imath::C3f>;

zkQuorLocalVar::zkQuorLocalVar() : KSeExpr::ExprVarRef(variableType()), m_value{0.0, 0.0, 0.0} {}

void zkQuorLocalVar::eval(double* result)
{
    result[0] = m_value[0];
    result[1] = m_value[1];
    result[2] = m_value[2];
}

void zkQuorLocalVar::eval(char const**) {}

// The refusal is worked out before delegating because the library base class is constructed first
// and must already receive either the text or its empty replacement.
zkQuorParameterExpr::zkQuorParameterExpr(std::string const& expression,
                                         std::shared_ptr<zkQuorParameterContext> const& context,
                                         zkQuorLocalVarMap* ownVariables)
    : zkQuorParameterExpr(expression, zkQuorExpressionRefusal(expression), context, ownVariables)
{
}

// A refused text is replaced by an empty one, which the library parses at no
// cost and finds invalid, so every use of the expression sees it as invalid.
zkQuorParameterExpr::zkQuorParameterExpr(std::string const& expression, std::string refusal,
                                         std::shared_ptr<zkQuorParameterContext> const& context,
                                         zkQuorLocalVarMap* ownVariables)
    : KSeExpr::Expression(refusal.empty() ? expression : std::string(), desiredType(),
                          KSeExpr::Expression::defaultEvaluationStrategy,
                          KSeExpr::Context::global()),
      m_refusal(std::move(refusal)), m_context(context), m_ownVariables(ownVariables)
{
}

zkQuorParameterExpr::~zkQuorParameterExpr() = default;

// The returned pointer still belongs to its table, so entries must not be removed or replaced
// while a prepared expression uses them. Null tells the library that the name is unknown, which
// makes the expression invalid.
KSeExpr::ExprVarRef* zkQuorParameterExpr::resolveVar(std::string const& name) const
{
    if (m_ownVariables)
    {
        auto const it = m_ownVariables->find(name);
        if (it != m_ownVariables->end())
            return it->second.get();
    }
    if (m_context)
    {
        if (zkQuorLocalVarMap* locals = m_context->localVariables())
        {
            auto const it = locals->find(name);
            if (it != locals->end())
                return it->second.get();
        }
        if (zkQuorAttrVarMap* variables = m_context->variables())
        {
            auto const it = variables->find(name);
            if (it != variables->end())
                return it->second.get();
        }
    }
    return nullptr;
}

Imath::V3f zkQuorParameterExpr::asVector() const
{
    if (!isValid())
        return Imath::V3f(0.0f);
    double const* result = evalFP();
    if (!result)
        return Imath::V3f(0.0f);
    // A one-component result has only result[0] to read. The expression "2" thus gives (2, 2, 2).
    if (returnType().dim() < 3)
        return Imath::V3f(static_cast<float>(result[0]));
    return Imath::V3f(static_cast<float>(result[0]), static_cast<float>(result[1]),
                      static_cast<float>(result[2]));
}

int zkQuorParameterExpr::asInt() const
{
    return ZK::QuorSample(asFloat()).asInt();
}

std::vector<std::string> zkQuorParameterExpr::errorTexts() const
{
    // The library was given an empty text in this case, so its own errors would say nothing about
    // the real cause.
    if (!m_refusal.empty())
        return {m_refusal};
    // Called for its side effect: it prepares the expression, which fills the error list read
    // below.
    isValid();
    std::vector<std::string> texts;
    for (auto const& error : getErrors())
        texts.push_back(zkQuorExpressionErrorText(error));
    return texts;
}

namespace
{

// Our own wording of the library's error codes; "%s" takes the error's
// arguments in order.
char const* errorFormat(KSeExpr::ErrorCode code)
{
    using namespace KSeExpr;
    switch (code)
    {
    case ErrorCode::None: return "No error";
    case ErrorCode::ExpectedStringOrFloatAnyD: return "Expected string or float[d]";
    case ErrorCode::ExpectedFloatAnyD: return "Expected float[d]";
    case ErrorCode::ExpectedFloatD: return "Expected float[%s]";
    case ErrorCode::TypeMismatch12: return "Type mismatch. First: %s Second: %s";
    case ErrorCode::ExpectedFloatOrFloat3: return "Expected float or float[3]";
    case ErrorCode::ArgumentTypeMismatch: return "Expected '%s' for argument, got '%s'";
    case ErrorCode::WrongNumberOfArguments: return "Wrong number of arguments, should be %s to %s";
    case ErrorCode::WrongNumberOfArgumentsMultiple3Plus1:
        return "Wrong number of arguments, should be a multiple of 3 plus 1";
    case ErrorCode::WrongNumberOfArguments1Plus: return "Wrong number of arguments, should be 1 or more";
    case ErrorCode::FirstArgumentNotString: return "First argument must be a string";
    case ErrorCode::IncompleteFormatSpecifier: return "Incomplete format specifier";
    case ErrorCode::UndeclaredVariable: return "No variable named '%s'";
    case ErrorCode::UndeclaredFunction: return "Function '%s' has no definition";
    case ErrorCode::BadAssignmentOperator: return "Assignment operation has bad type: %s";
    case ErrorCode::ConditionalTypesNotCompatible: return "Types of conditional are not compatible";
    case ErrorCode::InconsistentDefinition: return "Variable '%s' defined in conditionals inconsistently";
    case ErrorCode::FunctionTooFewArguments: return "Too few arguments for function '%s'";
    case ErrorCode::FunctionTooManyArguments: return "Too many arguments for function '%s'";
    case ErrorCode::ExpressionIncompatibleTypes:
        return "Expression generated type %s incompatible with desired type %s";
    case ErrorCode::SyntaxError: return "Syntax error near '%s'";
    case ErrorCode::UnexpectedEndOfExpression: return "Unexpected end of expression";
    case ErrorCode::UnexpectedEndOfFormatString: return "Unexpected end of format string";
    case ErrorCode::InvalidFormatString: return "Invalid format string, valid format types are %%i and %%f";
    case ErrorCode::WrongNumberOfArgumentsForFormatString:
        return "Wrong number of arguments for format string";
    case ErrorCode::Unknown: return "%s";
    }
    // Reached only by a code that matches no case, since the switch has no default.
    return "Unknown error";
}

} // namespace

std::string zkQuorExpressionErrorText(KSeExpr::Expression::Error const& error)
{
    // Arguments are inserted as they are: they may hold '%' themselves.
    std::string const format = errorFormat(error.error);
    std::string text;
    std::size_t argument = 0;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] == '%' && i + 1 < format.size())
        {
            char const next = format[++i];
            if (next == 's')
            {
                // A missing argument inserts nothing but is still counted, so later ones keep
                // their places. "should be %s to %s" with "1" and "3" becomes "should be 1 to 3".
                if (argument < error.ids.size())
                    text += error.ids[argument];
                ++argument;
                continue;
            }
            // Any other character after '%' stands for itself, so "%%i" comes out as "%i".
            text += next;
            continue;
        }
        text += format[i];
    }
    // The format of Unknown is just its argument, so without one the text would be empty.
    if (error.error == KSeExpr::ErrorCode::Unknown && text.empty())
        text = "Unknown error";
    return text;
}

std::string zkQuorExpressionRefusal(std::string const& text)
{
    if (text.size() > kQuorExpressionMaxLength)
        return "Expression is too long: " + std::to_string(text.size()) + " characters, at most " +
               std::to_string(kQuorExpressionMaxLength) + " are allowed";

    // Every operator may add a level to the parse tree. Statements of one
    // block are siblings, so the count restarts at each ';'; a block adds to
    // the statement that opens it ("if", "else", "def"). Commas separate
    // siblings (arguments, vector components) and add no level. Strings and
    // comments hold no operators. The count over-estimates the depth (a
    // two-character operator counts twice), never under-estimates it.
    std::vector<int> blockStarts;
    // The count to which each ';' of the current block returns. In "if (a) { b = 1+2; c = 3; }"
    // the '(' makes the count 1 and '{' makes it 2, the new start. The first statement reaches 4,
    // ';' returns to 2, and the second reaches 3, so the deepest is 4.
    int statementStart = 0;
    int count = 0;
    int deepest = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char const c = text[i];
        switch (c)
        {
        case '#':
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
            break;
        case '"':
        case '\'':
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. An unterminated string runs to the end of the text and ends the scan.
            while (i + 1 < text.size() && text[i + 1] != c)
                i += text[i + 1] == '\\' ? 2 : 1;
            ++i;
            break;
        case ';':
            count = statementStart;
            break;
        case '{':
            blockStarts.push_back(statementStart);
            statementStart = ++count;
            break;
        case '}':
            // The count stays at the block's level instead of dropping to the outer start, so an
            // "else" that follows adds to it. The next ';' outside the block brings it down.
            count = statementStart;
            // An unmatched '}' leaves the start as it is, since popping an empty vector is
            // undefined.
            if (!blockStarts.empty())
            {
                statementStart = blockStarts.back();
                blockStarts.pop_back();
            }
            break;
        case '+': case '-': case '*': case '/': case '%': case '^': case '!': case '~':
        case '<': case '>': case '=': case '&': case '|': case '?': case ':': case '(': case '[':
            deepest = std::max(deepest, ++count);
            break;
        default:
            break;
        }
    }
    // Exactly the maximum is still accepted.
    if (deepest > kQuorExpressionMaxOperators)
        return "Expression is too complex: " + std::to_string(deepest) +
               " operators in one statement, at most " + std::to_string(kQuorExpressionMaxOperators) +
               " are allowed; split it into statements with local variables";
    return std::string();
}
