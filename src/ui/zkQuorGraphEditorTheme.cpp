#include "zkQuorGraphEditorTheme.h"

namespace ZK
{

namespace
{
// The base theme, owned through the shared default pointer.
class BaseTheme final : public QuorGraphEditorTheme
{
};
} // namespace

std::shared_ptr<QuorGraphEditorTheme> QuorGraphEditorTheme::Default = std::make_shared<BaseTheme>();

QString QuorGraphEditorTheme::getStylesheet() const { return QString(); }

} // namespace ZK
