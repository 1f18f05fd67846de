#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

namespace ZK
{
class GeoObject;

// The attributes of generated fibres, as Grow writes them and every later
// node reads them: per strand "Pundef", "numVertices", "id", "length", "N",
// "Nundef", "s", "t", "rootID", "motion_offset", "motion_rotation" (nine per
// strand) and "faceindex"; per vertex "P" and "strandu". "P" and "N" are keyed
// by time; "rootID", the placement and "faceindex" are hidden.
//
// The one list of them: adding, naming and resolving all go through it.
namespace FibreSchema
{

// Whether name is one of the fibre attributes.
bool contains(std::string const& name);

// The attribute flags a fibre attribute of that name carries (hidden or not);
// 0 for any other name.
int flags(std::string const& name);

// Adds every fibre attribute to object, sized for the given strand and vertex
// counts (replacing attributes of the same names). With unset true the
// vector attributes are left unwritten, for a caller that fills every element.
// With numbersLater true the number attributes (int and float) are added with
// no elements, for addNumbers to size.
void add(GeoObject& object, std::size_t strands, std::size_t vertices, bool unset = false,
         bool numbersLater = false);

// Sizes the number attributes that add left empty, each array on a thread
// of its own, for a caller that writes every element: a new array comes out
// zero, one kept from an earlier evaluation as it was left. The attribute
// map is only read: another thread may write the vector attributes
// meanwhile. Zeroing a new large array is one thread's work, so the caller
// overlaps it with writing the vectors.
void addNumbers(GeoObject const& object, std::size_t strands, std::size_t vertices);

// The stored arrays of an object made by add, resolved once, for writing.
struct Arrays
{
    std::vector<Imath::V3f>* P = nullptr;
    std::vector<Imath::V3f>* Pundef = nullptr;
    std::vector<int>* numVertices = nullptr;
    std::vector<float>* id = nullptr;
    std::vector<float>* strandu = nullptr;
    std::vector<float>* length = nullptr;
    std::vector<Imath::V3f>* N = nullptr;
    std::vector<Imath::V3f>* Nundef = nullptr;
    std::vector<float>* s = nullptr;
    std::vector<float>* t = nullptr;
    std::vector<int>* rootID = nullptr;
    std::vector<Imath::V3f>* offset = nullptr;
    std::vector<float>* rotation = nullptr;
    std::vector<float>* faceindex = nullptr;

    // Null pointers for an object that lacks any of them.
    explicit Arrays(GeoObject const& object);
    bool complete() const;
};

} // namespace FibreSchema
} // namespace ZK
