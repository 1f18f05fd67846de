// A selection string taken apart: "vtx[2:5]" is one spec named "vtx" with
// one dimension whose index has the bounds 2 and 5.
#pragma once

#include <vector>

#include "MStatus.h"
#include "MString.h"

// The index range of one dimension. Whether a bound exists is stored apart from its number, so a
// bound of 0 differs from no bound.
class MAttributeIndex
{
public:
    MAttributeIndex() = default;
    MAttributeIndex(int lower, int upper) : m_hasLower(true), m_hasUpper(true), m_lower(lower), m_upper(upper) {}
    // A single index becomes a range with equal bounds: 3 gives lower 3 and upper 3.
    explicit MAttributeIndex(int index) : MAttributeIndex(index, index) {}

    bool hasLowerBound() const { return m_hasLower; }
    bool hasUpperBound() const { return m_hasUpper; }
    MStatus getLower(int& value) const
    {
        // Assigned before the check, so a missing bound still overwrites value, with 0, while the
        // call returns kFailure.
        value = m_lower;
        return m_hasLower ? MStatus::kSuccess : MStatus::kFailure;
    }
    MStatus getUpper(int& value) const
    {
        value = m_upper;
        return m_hasUpper ? MStatus::kSuccess : MStatus::kFailure;
    }

private:
    bool m_hasLower = false;
    bool m_hasUpper = false;
    int m_lower = 0;
    int m_upper = 0;
};

class MAttributeSpec
{
public:
    MAttributeSpec() = default;
    explicit MAttributeSpec(MString const& name) : m_name(name) {}

    MString name() const { return m_name; }
    int dimensions() const { return static_cast<int>(m_indices.size()); }
    // The dimension must lie between 0 and dimensions() - 1, since the vector access does not
    // check it.
    MAttributeIndex operator[](int dimension) const { return m_indices[static_cast<std::size_t>(dimension)]; }
    void addIndex(MAttributeIndex const& index) { m_indices.push_back(index); }

private:
    MString m_name;
    std::vector<MAttributeIndex> m_indices;
};

class MAttributeSpecArray
{
public:
    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    // Returns a copy, so calling addIndex on the result leaves the stored spec as it was. The
    // index must be below length().
    MAttributeSpec operator[](unsigned int index) const { return m_items[index]; }
    MStatus append(MAttributeSpec const& spec)
    {
        m_items.push_back(spec);
        return MStatus::kSuccess;
    }

private:
    std::vector<MAttributeSpec> m_items;
};
