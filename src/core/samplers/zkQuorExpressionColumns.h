#pragma once

#include <memory>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkIndexSequence.h"

class zkQuorAttrVar;
class zkQuorParameterExpr;

namespace ZK
{

// An expression of numbers, attribute variables, the four arithmetic
// operations, negation and vectors of three ("[$u, $id * 0.0001, 1]",
// "$P * 2 + $N"), evaluated over many elements at once: each operation runs
// over a column of elements in double precision, the library's own operation
// on the same operands in the same order, so every value has the bits the
// library gives one element at a time. Built from the library's prepared
// tree; any other construct (calls, comparisons, conditions, subscripts,
// assignments, local variables) leaves it unbuilt. Belongs to one thread.
class ExpressionColumns
{
public:
    // The columns of the expression, or null where it holds anything else.
    static std::unique_ptr<ExpressionColumns> build(zkQuorParameterExpr const& expression);
    // The columns of an expression that is that one variable, of dim
    // components (below 3, the first fills all three); null for another dim.
    static std::unique_ptr<ExpressionColumns> ofVariable(zkQuorAttrVar* variable, int dim);
    ~ExpressionColumns();

    // The values at `count` elements, as the expression gives them: element
    // i with every variable that follows cells[k] at sequences[k].at(i); a
    // variable that follows no cell keeps its value. False (out untouched)
    // when a variable follows another cell or an index lies outside its
    // variable.
    bool evaluate(int const* const* cells, IndexSequence const* sequences, int cellCount, int count,
                  Imath::V3f* out);

private:
    ExpressionColumns() = default;
    struct Builder;

    // One component of a value: a constant, or a column of the scratch.
    struct Part
    {
        bool constant = true;
        double value = 0.0;
        int column = -1;
    };
    struct Value
    {
        int width = 1; // 1: the one part stands for all three components
        Part parts[3];
    };
    enum class Kind
    {
        Load,
        Add,
        Subtract,
        Multiply,
        Divide,
        Negate
    };
    struct Step
    {
        Kind kind;
        int column;   // the result (Load: the first of the variable's columns)
        Part left;    // the operands (Negate: left only)
        Part right;
        int variable; // Load: the variable's index
    };

    void finish(int dim);
    void run(int first, int count, std::vector<IndexSequence> const& at, Imath::V3f* out);

    std::vector<zkQuorAttrVar*> m_variables;
    std::vector<Step> m_steps;
    Value m_result;
    int m_resultWidth = 3; // the expression's own: below 3, the first component fills all three
    int m_columns = 0;
    std::vector<double> m_scratch;
    std::vector<IndexSequence> m_at;
    // The variables that follow no cell, and their values, three a variable.
    std::vector<char> m_isFixed;
    std::vector<double> m_fixed;
};

} // namespace ZK
