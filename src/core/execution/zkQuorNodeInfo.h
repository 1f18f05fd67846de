#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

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
    std::set<std::string> objects;
    std::set<std::string> strands;   // the output's groom strand system
    std::set<std::string> guides;    // the output's guide strand system
    std::string name;
    std::string type;
};
