// One pick of a render item: which of the item's primitives (its position in
// the item's index list for points) the pointer hit.
#pragma once

class MIntersection
{
public:
    MIntersection() = default;
    // Made by the host's selection for the primitive of that number.
    explicit MIntersection(int index) : m_index(index) {}

    int index() const { return m_index; }

private:
    int m_index = -1;
};
