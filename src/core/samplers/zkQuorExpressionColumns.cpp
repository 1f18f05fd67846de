/*
 * Turns an expression tree into a flat list of steps, each writing doubles into columns of one
 * scratch buffer, and runs that list over many elements in blocks of 256. Builder walks the tree
 * depth first, so a step reads only columns that earlier steps have written, and leaves in
 * m_result where the answer lies. finish sizes the buffers once the columns are counted, so it has
 * to come before evaluate. evaluate settles how each variable is read, then run replays the steps
 * for each block and converts to float at the end. Scratch and per-call tables are members, so two
 * threads cannot evaluate one object at once.
 */
#include "samplers/zkQuorExpressionColumns.h"

#include <algorithm>

#include <KSeExpr/ExprNode.h>

#include "framework/zkQuorParameterExpr.h"

namespace ZK
{

namespace
{

// Elements a pass: the columns of a few operations stay in the first cache.
constexpr int kChunk = 256;

// A sum and a product as the library answers them where both operands are
// NaN: the first operand's. The processor answers the NaN of the operand it
// is given first, and a compiler may give either first where the operation
// is commutative.
inline double sum(double a, double b)
{
    double const r = a + b;
    // Only a NaN differs from itself. Adding 0.0 leaves a as the sole NaN operand, so its NaN
    // comes back whatever b holds; where only b is NaN, r already carries it. A build that assumes
    // no NaN exists would drop this test.
    return a != a ? a + 0.0 : r;
}

inline double product(double a, double b)
{
    double const r = a * b;
    // Multiplying by 1.0 plays the part that adding 0.0 plays in sum.
    return a != a ? a * 1.0 : r;
}

} // namespace

// Appends to the object under construction while it walks, so a refusal half way leaves steps and
// columns behind. build drops the whole object then, and nothing is undone.
struct ExpressionColumns::Builder
{
    ExpressionColumns& columns;

    // Lets one part serve all components: in [1, 2, 3] * 2 the right operand gives parts[0] for c
    // = 0, 1 and 2.
    static Part const& component(Value const& value, int c) { return value.parts[value.width == 1 ? 0 : c]; }

    // A column is kept as a number, not a pointer, because the scratch has no memory until finish.
    int newColumn() { return columns.m_columns++; }

    // The library's own arithmetic, for constant operands.
    static double apply(Kind kind, double a, double b)
    {
        switch (kind)
        {
        case Kind::Add: return sum(a, b);
        case Kind::Subtract: return a - b;
        case Kind::Multiply: return product(a, b);
        case Kind::Divide: return a / b;
        case Kind::Negate: return -a;
        default: return 0.0;
        }
    }

    // Adds the steps for node and its children, children first, and describes the result in out.
    // On false, out may be partly filled and must not be used.
    bool value(KSeExpr::ExprNode const* node, Value& out)
    {
        KSeExpr::ExprType const& type = node->type();
        if (!type.isFP() || (type.dim() != 1 && type.dim() != 3))
            return false;
        if (auto const* number = dynamic_cast<KSeExpr::ExprNumNode const*>(node))
        {
            if (type.dim() != 1)
                return false;
            out = Value();
            // A fresh Value is already a constant of width 1, so the number is all there is to
            // set.
            out.parts[0].value = number->value();
            return true;
        }
        if (auto const* reference = dynamic_cast<KSeExpr::ExprVarNode const*>(node))
            return variable(*reference, out);
        if (auto const* unary = dynamic_cast<KSeExpr::ExprUnaryOpNode const*>(node))
        {
            Value operand;
            if (unary->_op != '-' || unary->numChildren() != 1 || !value(unary->child(0), operand))
                return false;
            out = Value();
            out.width = operand.width;
            for (int c = 0; c < operand.width; ++c)
                out.parts[c] = operation(Kind::Negate, operand.parts[c], Part());
            return true;
        }
        if (auto const* binary = dynamic_cast<KSeExpr::ExprBinaryOpNode const*>(node))
        {
            Kind kind;
            switch (binary->_op)
            {
            case '+': kind = Kind::Add; break;
            case '-': kind = Kind::Subtract; break;
            case '*': kind = Kind::Multiply; break;
            case '/': kind = Kind::Divide; break;
            default: return false;
            }
            Value left, right;
            if (binary->numChildren() != 2 || !value(binary->child(0), left) || !value(binary->child(1), right))
                return false;
            out = Value();
            // A single component spreads over three. With three-component variables, $P * 2 + $N
            // loads P into columns 0 to 2, multiplies into 3 to 5, loads N into 6 to 8 and adds
            // into 9 to 11: twelve columns.
            out.width = std::max(left.width, right.width);
            for (int c = 0; c < out.width; ++c)
                out.parts[c] = operation(kind, component(left, c), component(right, c));
            return true;
        }
        if (auto const* vector = dynamic_cast<KSeExpr::ExprVecNode const*>(node))
        {
            // Each component is the first of its own expression's.
            if (vector->numChildren() != 3 || type.dim() != 3)
                return false;
            out = Value();
            out.width = 3;
            for (int c = 0; c < 3; ++c)
            {
                Value element;
                if (!value(vector->child(c), element))
                    return false;
                out.parts[c] = element.parts[0];
            }
            return true;
        }
        return false;
    }

    bool variable(KSeExpr::ExprVarNode const& reference, Value& out)
    {
        if (reference.localVar())
            return false;
        // Only this variable type offers the followed index and the column reads that evaluate and
        // run rely on. The pointer is kept without ownership, so the variable must outlive the
        // columns.
        auto* const variable =
            dynamic_cast<zkQuorAttrVar*>(const_cast<KSeExpr::ExprVarRef*>(reference.var()));
        if (!variable)
            return false;
        load(variable, out);
        return true;
    }

    void load(zkQuorAttrVar* variable, Value& out)
    {
        out = Value();
        // run derives the width by this same rule; if the two differed, a load would write into
        // columns of other steps.
        out.width = variable->width() == 1 ? 1 : 3;
        // A variable read twice is loaded once.
        for (Step const& step : columns.m_steps)
            if (step.kind == Kind::Load && columns.m_variables[static_cast<std::size_t>(step.variable)] == variable)
            {
                // Sharing is sound because each column is written by one step only, so loaded
                // values stay intact for the whole block.
                for (int c = 0; c < out.width; ++c)
                    out.parts[c] = Part{false, 0.0, step.column + c};
                return;
            }
        // The column and the variable index are both taken before the counts below grow, so they
        // name the entries about to be added.
        Step const step{Kind::Load, columns.m_columns, Part(), Part(), static_cast<int>(columns.m_variables.size())};
        columns.m_variables.push_back(variable);
        columns.m_columns += out.width;
        columns.m_steps.push_back(step);
        for (int c = 0; c < out.width; ++c)
            out.parts[c] = Part{false, 0.0, step.column + c};
    }

    Part operation(Kind kind, Part const& left, Part const& right)
    {
        // Two constants fold at build time: 2 * 3 becomes 6 and adds no step. One constant is not
        // enough, even in $u * 0, since a NaN or negative u does not give plain 0.
        if (left.constant && (right.constant || kind == Kind::Negate))
            return Part{true, apply(kind, left.value, right.value), -1};
        Part result{false, 0.0, newColumn()};
        columns.m_steps.push_back(Step{kind, result.column, left, right, -1});
        return result;
    }
};

std::unique_ptr<ExpressionColumns> ExpressionColumns::build(zkQuorParameterExpr const& expression)
{
    KSeExpr::ExprNode const* const tree = expression.preparedTree();
    auto const* const module = dynamic_cast<KSeExpr::ExprModuleNode const*>(tree);
    // A null tree fails the cast as well and ends here.
    if (!module || module->numChildren() != 1)
        return nullptr;
    int const dim = expression.returnType().dim();
    if (!expression.returnType().isFP() || (dim != 1 && dim != 3))
        return nullptr;
    std::unique_ptr<ExpressionColumns> columns(new ExpressionColumns());
    Builder builder{*columns};
    if (!builder.value(module->child(0), columns->m_result))
        return nullptr;
    columns->finish(dim);
    return columns;
}

std::unique_ptr<ExpressionColumns> ExpressionColumns::ofVariable(zkQuorAttrVar* variable, int dim)
{
    if (!variable || (dim != 1 && dim != 3))
        return nullptr;
    std::unique_ptr<ExpressionColumns> columns(new ExpressionColumns());
    Builder builder{*columns};
    // No tree is needed: the plan is a single load.
    builder.load(variable, columns->m_result);
    columns->finish(dim);
    return columns;
}

void ExpressionColumns::finish(int dim)
{
    m_resultWidth = dim;
    // Widened before multiplying, so the product is not computed in int.
    m_scratch.resize(static_cast<std::size_t>(m_columns) * kChunk);
    m_fixed.resize(3 * m_variables.size());
}

ExpressionColumns::~ExpressionColumns() = default;

bool ExpressionColumns::evaluate(int const* const* cells, IndexSequence const* sequences, int cellCount, int count,
                                 Imath::V3f* out)
{
    // No elements is a success that writes nothing; a negative count is refused.
    if (count <= 0)
        return count == 0;
    // Everything is checked before the first element is written.
    m_at.assign(m_variables.size(), IndexSequence());
    m_isFixed.assign(m_variables.size(), 0);
    for (std::size_t k = 0; k < m_variables.size(); ++k)
    {
        zkQuorAttrVar* const variable = m_variables[k];
        // Asked on every call, because a variable can be set to follow another cell between calls.
        int const* const cell = variable->followedIndex();
        if (!cell)
        {
            // Read once per call; run then copies the value down the column in each block.
            variable->eval(&m_fixed[3 * k]);
            m_isFixed[k] = 1;
            continue;
        }
        int j = 0;
        // Cells are matched by address, not by the index they hold.
        while (j < cellCount && cells[j] != cell)
            ++j;
        // Tested for the full count, so no later block can fail after out has been partly written.
        if (j == cellCount || !variable->covers(sequences[j], count))
            return false;
        m_at[k] = sequences[j];
    }
    // A count of 600 runs as blocks of 256, 256 and 88, starting at 0, 256 and 512.
    for (int first = 0; first < count; first += kChunk)
        run(first, std::min(kChunk, count - first), m_at, out + first);
    return true;
}

void ExpressionColumns::run(int first, int count, std::vector<IndexSequence> const& at, Imath::V3f* out)
{
    double* const scratch = m_scratch.data();
    // Columns lie kChunk apart even when the last block is shorter.
    auto const column = [scratch](int c) { return scratch + static_cast<std::size_t>(c) * kChunk; };
    std::size_t const n = static_cast<std::size_t>(count);
    for (Step const& step : m_steps)
    {
        double* const result = column(step.column);
        if (step.kind == Kind::Load)
        {
            std::size_t const k = static_cast<std::size_t>(step.variable);
            zkQuorAttrVar const* const variable = m_variables[k];
            int const width = variable->width() == 1 ? 1 : 3;
            IndexSequence const& sequence = at[k];
            if (m_isFixed[k])
            {
                for (int c = 0; c < width; ++c)
                    std::fill_n(column(step.column + c), n, m_fixed[3 * k + static_cast<std::size_t>(c)]);
                continue;
            }
            // Moves the sequence on to this block: from 10 in steps of 2, the block at 256 starts
            // at 10 + 512 = 522. A list is advanced by the same number of elements.
            IndexSequence const part{sequence.first + sequence.step * first, sequence.step,
                                     sequence.list ? sequence.list + first : nullptr};
            // For a single component all three targets are the same column, so none points into
            // another step's.
            double* const targets[3] = {column(step.column), column(step.column + (width > 1 ? 1 : 0)),
                                        column(step.column + (width > 1 ? 2 : 0))};
            variable->columnsAt(part, count, targets);
            continue;
        }
        Part const& left = step.left;
        Part const& right = step.right;
        if (step.kind == Kind::Negate)
        {
            double const* const a = column(left.column);
            for (std::size_t i = 0; i < n; ++i)
                result[i] = -a[i];
            continue;
        }
        // Column and column, column and constant, constant and column: the
        // operation itself in each.
        auto const over = [&](auto op) {
            if (!left.constant && !right.constant)
            {
                double const* const a = column(left.column);
                double const* const b = column(right.column);
                for (std::size_t i = 0; i < n; ++i)
                    result[i] = op(a[i], b[i]);
            }
            else if (right.constant)
            {
                double const* const a = column(left.column);
                double const b = right.value;
                for (std::size_t i = 0; i < n; ++i)
                    result[i] = op(a[i], b);
            }
            else
            {
                // Left is the constant here: operation folds constant pairs, so no step has two.
                // Operand order is kept, which matters to subtraction, division and the choice of
                // NaN.
                double const a = left.value;
                double const* const b = column(right.column);
                for (std::size_t i = 0; i < n; ++i)
                    result[i] = op(a, b[i]);
            }
        };
        switch (step.kind)
        {
        case Kind::Add: over([](double a, double b) { return sum(a, b); }); break;
        case Kind::Subtract: over([](double a, double b) { return a - b; }); break;
        case Kind::Multiply: over([](double a, double b) { return product(a, b); }); break;
        case Kind::Divide: over([](double a, double b) { return a / b; }); break;
        // Load and Negate have already moved on to the next step above.
        default: break;
        }
    }
    // The result as the expression reads it: below three components, the
    // first in all three; each component converted to float.
    for (int c = 0; c < 3; ++c)
    {
        // The width tested is the expression's own, set by finish, while component spreads a
        // one-part result over three.
        Part const& part = m_resultWidth < 3 ? m_result.parts[0] : Builder::component(m_result, c);
        if (part.constant)
        {
            float const value = static_cast<float>(part.value);
            for (std::size_t i = 0; i < n; ++i)
                out[i][c] = value;
        }
        else
        {
            double const* const values = column(part.column);
            // Rounding to float happens only here; the steps before it work in double.
            for (std::size_t i = 0; i < n; ++i)
                out[i][c] = static_cast<float>(values[i]);
        }
    }
}

} // namespace ZK
