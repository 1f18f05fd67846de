#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Names in ascending order, each once, read as views. An output may hold a
// million objects: the names are kept side by side in one block of text
// (no allocation per name) and filled from a sorted list on several threads.
class zkQuorSortedNames
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator(zkQuorSortedNames const* names, std::size_t index) : m_names(names), m_index(index) {}
        std::string_view operator*() const { return (*m_names)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_index = static_cast<std::size_t>(static_cast<difference_type>(m_index) + n);
            return *this;
        }
        difference_type operator-(const_iterator const& other) const
        {
            return static_cast<difference_type>(m_index) - static_cast<difference_type>(other.m_index);
        }
        bool operator==(const_iterator const& other) const { return m_index == other.m_index; }
        bool operator!=(const_iterator const& other) const { return m_index != other.m_index; }

    private:
        zkQuorSortedNames const* m_names;
        std::size_t m_index;
    };

    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view operator[](std::size_t i) const
    {
        std::size_t const begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_text.get() + begin, m_ends[i] - begin);
    }
    std::size_t count(std::string_view name) const
    {
        std::size_t low = 0;
        std::size_t high = size();
        while (low < high)
        {
            std::size_t const middle = low + (high - low) / 2;
            if ((*this)[middle] < name)
                low = middle + 1;
            else
                high = middle;
        }
        return low < size() && (*this)[low] == name ? 1u : 0u;
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Replaces the names by a block of text and the end of each name in it;
    // the names must be ascending and unique.
    void assignSorted(std::unique_ptr<char[]> text, std::vector<std::size_t> ends)
    {
        m_text = std::move(text);
        m_ends = std::move(ends);
    }

private:
    std::unique_ptr<char[]> m_text;
    std::vector<std::size_t> m_ends;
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
