#pragma once

// The drawing theme of the editor. A theme supplies the editor's style sheet;
// the item views that draw the scene's items join it with the item classes.

#include <memory>

#include <QString>

namespace ZK
{

class QuorGraphEditorTheme
{
public:
    // The theme a new editor, scene and item start with.
    static std::shared_ptr<QuorGraphEditorTheme> Default;

    // The style sheet applied to the editor widget; empty for the base theme.
    virtual QString getStylesheet() const;

protected:
    ~QuorGraphEditorTheme() = default;
};

} // namespace ZK
