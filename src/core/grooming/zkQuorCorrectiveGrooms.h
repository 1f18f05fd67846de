// Corrective grooms: a groom marked as the correction of another groom (its
// target) pulls the target's strands towards its own, vertex by vertex, and
// blends the target's per-strand float attributes, with a weight per
// corrective and per strand ("corrective_weight").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class zkQuorStrandSystem;

namespace ZK
{
class GeoContainer;
template <typename T> class Attribute;
} // namespace ZK

// The blending record of one per-strand float attribute of a target groom.
struct zkQuorGroomAttributeCorrectiveContainer
{
    std::shared_ptr<ZK::Attribute<float>> target;   // the target's attribute
    std::shared_ptr<ZK::Attribute<float>> delta;    // one accumulated change per strand
    std::string name;
};

using zkQuorCorrectiveGroomMap = std::map<std::string, std::vector<std::shared_ptr<zkQuorStrandSystem>>>;
using zkQuorCorrectiveWeightMap = std::map<std::string, std::vector<float>>;

// Corrects every Strands object of the container that has correctives (keyed
// by the target's name) in place. A corrective that is missing or whose
// strand count differs from its target's is skipped with a logged error.
void zkQuorApplyCorrectiveGrooms(ZK::GeoContainer& container, zkQuorCorrectiveGroomMap& correctives,
                                 zkQuorCorrectiveWeightMap& weights);
