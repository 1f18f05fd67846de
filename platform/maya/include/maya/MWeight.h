/*
 * Pairs an influence with a seam value; neither is clamped.
 */
#pragma once

// A component element's soft-selection weight.
class MWeight
{
public:
    MWeight() = default;
    // Not explicit, so a plain float converts to a weight with seam 0.
    MWeight(float influence, float seam = 0.0f) : m_influence(influence), m_seam(seam) {}

    float influence() const { return m_influence; }
    float seam() const { return m_seam; }
    void setInfluence(float influence) { m_influence = influence; }
    void setSeam(float seam) { m_seam = seam; }

private:
    float m_influence = 1.0f;
    float m_seam = 0.0f;
};
