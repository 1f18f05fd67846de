#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <Imath/ImathColor.h>
#include <Imath/ImathVec.h>
#include <KSeExpr/Expression.h>

#include "framework/zkIndexSequence.h"
#include "framework/zkQuorVariables.h"

// Expression variables. Every variable is declared to the expression library
// as a varying three-component float; a single number is held in all three.

// A variable bound to one attribute (or graph variable), positioned on one
// element at a time.
//
// Positioning: setIndex(i) copies element i at once. A variable may instead
// follow an index cell (followIndex): it then fetches the element of the
// cell's current index only when an expression reads it, so moving a whole
// table of variables to the next element costs one store into the cell, and
// reading costs only as much as the variables an expression actually uses.
// A data block points its uniform variables at its uniform index and its
// vertex variables at its vertex index once, when it binds an object; moving
// to the next element is then a store of the index.
class zkQuorAttrVar : public KSeExpr::ExprVarRef
{
public:
    zkQuorAttrVar();
    ~zkQuorAttrVar() override = default;

    void eval(double* result) override;
    void eval(char const** result) override;

    // Number of elements of the bound attribute.
    virtual int size() const = 0;
    // Positions the variable on element i; an index outside [0, size) leaves
    // the value unchanged.
    virtual void setIndex(int i) = 0;

    // Makes the variable follow *index (null stops following). The cell must
    // outlive the variable or the next followIndex call.
    void followIndex(int const* index);
    // The index cell the variable follows; null when it follows none.
    int const* followedIndex() const { return m_follow; }

    // The values of the elements [first, first + count) as eval gives them,
    // each as three floats, read straight from the bound array; false (out
    // untouched) when the range is not inside the array.
    virtual bool valuesAt(int first, int count, Imath::V3f* out) const = 0;

    // How many distinct components eval gives: 1 for numbers (repeated in
    // all three), 3 for vectors and colours.
    virtual int width() const = 0;
    // Whether the indices at.at(0) .. at.at(count - 1) all lie inside [0, size()).
    bool covers(ZK::IndexSequence const& at, int count) const;
    // The values of the elements at.at(0) .. at.at(count - 1) as eval gives
    // them, in double precision: component c of the i-th at columns[c][i],
    // for c below width(). False (columns untouched) unless covers(at, count).
    virtual bool columnsAt(ZK::IndexSequence const& at, int count, double* const* columns) const = 0;

    Imath::V3d value() const { return Imath::V3d(m_value[0], m_value[1], m_value[2]); }

protected:
    double m_value[3];

private:
    int const* m_follow = nullptr;
    int m_followed = -1;
};

// The attribute variable over one element vector (int, float, Vec3<float> or
// Color3<float>). The vector is not owned: it must outlive the variable.
template <typename T>
class zkQuorAttrVarType : public zkQuorAttrVar
{
public:
    explicit zkQuorAttrVarType(std::vector<T> const* elements) : m_elements(elements) {}

    int size() const override { return m_elements ? static_cast<int>(m_elements->size()) : 0; }

    void setIndex(int i) override
    {
        if (i < 0 || i >= size())
            return;
        set((*m_elements)[static_cast<std::size_t>(i)], m_value);
    }

    bool valuesAt(int first, int count, Imath::V3f* out) const override
    {
        if (first < 0 || count < 0 || first > size() - count)
            return false;
        T const* const elements = m_elements->data() + first;
        for (int i = 0; i < count; ++i)
        {
            double value[3];
            set(elements[i], value);
            out[i] = Imath::V3f(static_cast<float>(value[0]), static_cast<float>(value[1]),
                                static_cast<float>(value[2]));
        }
        return true;
    }

    int width() const override { return std::is_arithmetic<T>::value ? 1 : 3; }

    bool columnsAt(ZK::IndexSequence const& at, int count, double* const* columns) const override
    {
        if (!covers(at, count))
            return false;
        T const* const elements = m_elements->data();
        if constexpr (std::is_arithmetic<T>::value)
        {
            double* const x = columns[0];
            if (at.list)
                for (int i = 0; i < count; ++i)
                    x[i] = static_cast<double>(elements[at.list[i]]);
            else
                for (int i = 0; i < count; ++i)
                    x[i] = static_cast<double>(elements[at.first + at.step * i]);
        }
        else
        {
            double* const x = columns[0];
            double* const y = columns[1];
            double* const z = columns[2];
            for (int i = 0; i < count; ++i)
            {
                T const& v = elements[at.at(i)];
                x[i] = v[0];
                y[i] = v[1];
                z[i] = v[2];
            }
        }
        return true;
    }

private:
    static void set(int v, double* value) { value[0] = value[1] = value[2] = static_cast<double>(v); }
    static void set(float v, double* value) { value[0] = value[1] = value[2] = static_cast<double>(v); }
    template <typename V>
    static void set(V const& v, double* value)
    {
        value[0] = v[0];
        value[1] = v[1];
        value[2] = v[2];
    }

    std::vector<T> const* m_elements;
};

extern template class zkQuorAttrVarType<int>;
extern template class zkQuorAttrVarType<float>;
extern template class zkQuorAttrVarType<Imath::V3f>;
extern template class zkQuorAttrVarType<Imath::C3f>;

// A value that a node or a sampler binding sets itself before it evaluates.
class zkQuorLocalVar : public KSeExpr::ExprVarRef
{
public:
    zkQuorLocalVar();
    ~zkQuorLocalVar() override = default;

    void eval(double* result) override;
    void eval(char const** result) override;

    void setFloat(float f) { m_value[0] = m_value[1] = m_value[2] = f; }
    void setVector(Imath::V3f const& v)
    {
        m_value[0] = v.x;
        m_value[1] = v.y;
        m_value[2] = v.z;
    }
    float getFloat() const { return static_cast<float>(m_value[0]); }
    Imath::V3f getVector() const
    {
        return Imath::V3f(static_cast<float>(m_value[0]), static_cast<float>(m_value[1]),
                          static_cast<float>(m_value[2]));
    }

private:
    double m_value[3];
};

// The variable tables of one evaluating thread: attribute and graph variables,
// and local variables. Neither table is owned; both must outlive the context
// and every expression compiled against it.
class zkQuorParameterContext
{
public:
    zkQuorParameterContext(zkQuorAttrVarMap* variables, zkQuorLocalVarMap* localVariables)
        : m_variables(variables), m_localVariables(localVariables)
    {
    }

    zkQuorAttrVarMap* variables() const { return m_variables; }
    zkQuorLocalVarMap* localVariables() const { return m_localVariables; }

private:
    zkQuorAttrVarMap* m_variables;
    zkQuorLocalVarMap* m_localVariables;
};

// The expression of a parameter. Variable names resolve, first match wins, in
// the expression's own variables, then the context's local variables, then the
// context's attribute and graph variables. Functions are the library's own.
class zkQuorParameterExpr : public KSeExpr::Expression
{
public:
    zkQuorParameterExpr(std::string const& expression,
                        std::shared_ptr<zkQuorParameterContext> const& context,
                        zkQuorLocalVarMap* ownVariables);
    ~zkQuorParameterExpr() override;

    KSeExpr::ExprVarRef* resolveVar(std::string const& name) const override;

    // The value at the variables' current elements; (0, 0, 0) when the
    // expression is not valid. A one-component result fills all three.
    Imath::V3f asVector() const;
    Imath::V3f asColor() const { return asVector(); }
    Imath::V3f asPoint() const { return asVector(); }
    float asFloat() const { return asVector().x; }
    int asInt() const;

    // The library's tree of the prepared expression; null when it is not valid.
    KSeExpr::ExprNode const* preparedTree() const { return isValid() ? _parseTree : nullptr; }

    // One text per error the library recorded while preparing the expression,
    // or the one reason a text too long or too complex was refused.
    std::vector<std::string> errorTexts() const;

private:
    zkQuorParameterExpr(std::string const& expression, std::string refusal,
                        std::shared_ptr<zkQuorParameterContext> const& context,
                        zkQuorLocalVarMap* ownVariables);

    std::string m_refusal;
    std::shared_ptr<zkQuorParameterContext> m_context;
    zkQuorLocalVarMap* m_ownVariables;
};

// The expression library parses, prepares and frees its parse tree
// recursively, one stack frame per level: a long chain of operators such as
// "1+1+...+1" would exhaust the stack of the evaluating thread. Texts longer
// than this many characters, or with more operators than this in one
// statement (counting every enclosing statement's operators too), are refused
// before the library sees them.
constexpr std::size_t kQuorExpressionMaxLength = 1u << 20;
constexpr int kQuorExpressionMaxOperators = 2000;

// Why the library must not be given this text (too long, or too deep in
// operators), or an empty string when it may.
std::string zkQuorExpressionRefusal(std::string const& text);

// The text of one error the expression library recorded, with its arguments
// filled in.
std::string zkQuorExpressionErrorText(KSeExpr::Expression::Error const& error);
