// Viewport 2.0 drawing of user-interface items (text, circles, lines) by
// tools and overrides. The stand-in records every item with the drawing
// state it was made with, so that tests can read what was drawn.
#pragma once

#include <vector>

#include "MColor.h"
#include "MPoint.h"
#include "MPointArray.h"
#include "MString.h"
#include "MVector.h"

class MColorArray;
class MUintArray;
class MVectorArray;

namespace MHWRender
{

class MUIDrawManager
{
public:
    enum Selectability
    {
        kSelectable,
        kNonSelectable,
        kAutomatic
    };
    enum Primitive
    {
        kPoints,
        kLines,
        kLineStrip,
        kClosedLine,
        kTriangles,
        kTriStrip
    };
    enum TextAlignment
    {
        kLeft,
        kCenter,
        kRight
    };

    MUIDrawManager();

    void beginDrawable(Selectability selectability = kAutomatic, unsigned int selectionName = 0);
    void endDrawable();
    void beginDrawInXray();
    void endDrawInXray();

    void setColor(MColor const& color);
    void setLineWidth(float width);
    void setDepthPriority(unsigned int priority);

    void text2d(MPoint const& position, MString const& text, TextAlignment alignment = kLeft,
                int const* backgroundSize = nullptr, MColor const* backgroundColor = nullptr, bool dynamic = false);
    void text(MPoint const& position, MString const& text, TextAlignment alignment = kLeft,
              int const* backgroundSize = nullptr, MColor const* backgroundColor = nullptr, bool dynamic = false);
    void circle2d(MPoint const& center, double radius, bool filled = false);
    void circle(MPoint const& center, MVector const& normal, double radius, bool filled = false);
    void line(MPoint const& start, MPoint const& end);
    void mesh2d(Primitive mode, MPointArray const& position, MUintArray const* index = nullptr);
    void mesh(Primitive mode, MPointArray const& position, MVectorArray const* normal = nullptr,
              MColorArray const* color = nullptr, MUintArray const* index = nullptr,
              MPointArray const* texcoord = nullptr);

    // What was drawn (stand-in only).
    struct Item
    {
        enum Kind
        {
            Text2d,
            Text,
            Circle2d,
            Circle,
            Line,
            Mesh2d,
            Mesh
        };
        Kind kind = Text2d;
        int drawable = -1;           // index of the drawable it belongs to; -1 outside one
        Selectability selectability = kAutomatic;
        MColor color;
        float lineWidth = 1.0f;
        unsigned int depthPriority = 0;
        bool xray = false;
        MString text;
        TextAlignment alignment = kLeft;
        bool background = false;
        MPoint position;             // text position, circle centre, line start
        MVector normal;              // circle
        double radius = 0.0;
        bool filled = false;
        Primitive primitive = kLines;
        std::vector<MPoint> points;  // meshes; a line's two ends
    };
    std::vector<Item> const& items() const { return m_items; }
    int drawableCount() const { return m_drawables; }
    // The colour items get when none was set in their drawable.
    static MColor const defaultColor;

private:
    Item startItem(Item::Kind kind) const;
    void addText(Item::Kind kind, MPoint const& position, MString const& text, TextAlignment alignment,
                bool background);
    std::vector<Item> m_items;
    int m_drawables = 0;
    int m_current = -1;
    Selectability m_selectability = kAutomatic;
    MColor m_color;
    float m_lineWidth = 1.0f;
    unsigned int m_depthPriority = 0;
    bool m_xray = false;
};

} // namespace MHWRender
