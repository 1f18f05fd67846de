// The user-interface draw manager records what tools and overrides draw.
#include <maya/MUIDrawManager.h>

namespace MHWRender
{

MColor const MUIDrawManager::defaultColor(1.0f, 1.0f, 1.0f, 1.0f);

MUIDrawManager::MUIDrawManager() : m_color(defaultColor) {}

// Takes the next number as the current drawable, so that items drawn until endDrawable carry it.
void MUIDrawManager::beginDrawable(Selectability selectability, unsigned int)
{
    // Every drawable starts from the default state.
    m_current = m_drawables++;
    m_selectability = selectability;
    m_color = defaultColor;
    m_lineWidth = 1.0f;
    m_depthPriority = 0;
}

void MUIDrawManager::endDrawable()
{
    // Items started outside a drawable are recorded with -1.
    m_current = -1;
}

void MUIDrawManager::beginDrawInXray()
{
    // A plain flag, not a depth count: after two begins a single end turns it off.
    m_xray = true;
}

void MUIDrawManager::endDrawInXray()
{
    m_xray = false;
}

void MUIDrawManager::setColor(MColor const& color)
{
    m_color = color;
}

void MUIDrawManager::setLineWidth(float width)
{
    m_lineWidth = width;
}

void MUIDrawManager::setDepthPriority(unsigned int priority)
{
    m_depthPriority = priority;
}

// Copies the current state into a new item, so a later setColor or setLineWidth does not change
// what is already recorded. The caller adds the geometry and appends the item to m_items; until
// then nothing is recorded.
MUIDrawManager::Item MUIDrawManager::startItem(Item::Kind kind) const
{
    Item item;
    item.kind = kind;
    item.drawable = m_current;
    item.selectability = m_selectability;
    item.color = m_color;
    item.lineWidth = m_lineWidth;
    item.depthPriority = m_depthPriority;
    item.xray = m_xray;
    return item;
}

// Serves text2d and text, which differ in the item kind alone.
void MUIDrawManager::addText(Item::Kind kind, MPoint const& position, MString const& text, TextAlignment alignment,
                            bool background)
{
    Item item = startItem(kind);
    item.position = position;
    item.text = text;
    item.alignment = alignment;
    item.background = background;
    m_items.push_back(item);
}

void MUIDrawManager::text2d(MPoint const& position, MString const& text, TextAlignment alignment,
                            int const* backgroundSize, MColor const* backgroundColor, bool)
{
    // Either pointer being given counts as a background; the size and colour themselves are not
    // kept.
    addText(Item::Text2d, position, text, alignment, backgroundSize || backgroundColor);
}

void MUIDrawManager::text(MPoint const& position, MString const& text, TextAlignment alignment,
                          int const* backgroundSize, MColor const* backgroundColor, bool)
{
    addText(Item::Text, position, text, alignment, backgroundSize || backgroundColor);
}

void MUIDrawManager::circle2d(MPoint const& center, double radius, bool filled)
{
    Item item = startItem(Item::Circle2d);
    item.position = center;
    item.radius = radius;
    item.filled = filled;
    m_items.push_back(item);
}

void MUIDrawManager::circle(MPoint const& center, MVector const& normal, double radius, bool filled)
{
    Item item = startItem(Item::Circle);
    item.position = center;
    item.normal = normal;
    item.radius = radius;
    item.filled = filled;
    m_items.push_back(item);
}

void MUIDrawManager::line(MPoint const& start, MPoint const& end)
{
    Item item = startItem(Item::Line);
    item.position = start;
    // The start is kept twice, as position and as first point, so a reader of position alone still
    // finds where the line begins.
    item.points = {start, end};
    m_items.push_back(item);
}

// Records the positions in the order given. The index array is ignored, so the item does not tell
// how an indexed mesh connects its points.
void MUIDrawManager::mesh2d(Primitive mode, MPointArray const& position, MUintArray const*)
{
    Item item = startItem(Item::Mesh2d);
    item.primitive = mode;
    for (unsigned int i = 0; i < position.length(); ++i)
        item.points.push_back(position[i]);
    m_items.push_back(item);
}

// Works as mesh2d does: normals, colours, indices and texture coordinates are not recorded.
void MUIDrawManager::mesh(Primitive mode, MPointArray const& position, MVectorArray const*, MColorArray const*,
                          MUintArray const*, MPointArray const*)
{
    Item item = startItem(Item::Mesh);
    item.primitive = mode;
    for (unsigned int i = 0; i < position.length(); ++i)
        item.points.push_back(position[i]);
    m_items.push_back(item);
}

} // namespace MHWRender
