// Pointer shapes a tool context shows over the views.
#pragma once

// A small value type: two cursors are equal exactly when their shapes are.
class MCursor
{
public:
    enum Shape
    {
        kDefault = 0,
        kPencil = 1
    };
    MCursor() = default;
    explicit MCursor(Shape shape) : m_shape(shape) {}
    bool operator==(MCursor const& other) const { return m_shape == other.m_shape; }
    bool operator!=(MCursor const& other) const { return m_shape != other.m_shape; }
    Shape shape() const { return m_shape; }

    // Defined elsewhere, so static initializers in other source files should not count on these
    // being constructed yet.
    static MCursor const defaultCursor;
    static MCursor const pencilCursor;

private:
    Shape m_shape = kDefault;
};
