#pragma once

namespace ZK
{

// The indices one index cell of a data block takes over a range of elements:
// element i sits at first + step * i, or at list[i] where there is a list.
struct IndexSequence
{
    int first = 0;
    int step = 0;
    int const* list = nullptr;

    int at(int i) const { return list ? list[i] : first + step * i; }
};

} // namespace ZK
