#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Names in ascending order, each once: a set that can be filled from a
// sorted list on several threads (an output may hold a million objects).
class zkQuorSortedNames
{
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    std::size_t size() const { return m_names.size(); }
    bool empty() const { return m_names.empty(); }
    std::size_t count(std::string const& name) const
    {
        return std::binary_search(m_names.begin(), m_names.end(), name) ? 1u : 0u;
    }
    const_iterator begin() const { return m_names.begin(); }
    const_iterator end() const { return m_names.end(); }
    // Adds one name unless it is there already.
    void insert(std::string const& name)
    {
        auto const at = std::lower_bound(m_names.begin(), m_names.end(), name);
        if (at == m_names.end() || *at != name)
            m_names.insert(at, name);
    }
    // Replaces the names by a list that is already ascending and unique.
    void assignSorted(std::vector<std::string> names) { m_names = std::move(names); }

private:
    std::vector<std::string> m_names;
};

// The evaluation record of one node for one run: what its output block held,
// how long the run took and whether it failed. Written by the thread that runs
// the node; read by the execution after its flow graph has finished.
struct zkQuorNodeInfo
{
    std::int64_t fibreCount = 0;
    std::int64_t featherCount = 0;
    std::int64_t braidCount = 0;
    std::int64_t particleCount = 0;
    float evaluationTime = 0.0f;   // seconds
    std::int32_t memoryUsage = 0;  // bytes of the graph container and the output block
    bool hasError = false;
    std::string errorMessage;
    // Per geometry type code 0 to 10: "name -> mapped name" of each exported attribute.
    std::array<std::set<std::string>, 11> mappings;
    std::set<std::string> attributes;
    std::set<std::string> localVariables;
    std::set<std::string> globalVariables;
    zkQuorSortedNames objects;
    std::set<std::string> strands;   // the output's groom strand system
    std::set<std::string> guides;    // the output's guide strand system
    std::string name;
    std::string type;
};
