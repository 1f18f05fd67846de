#pragma once

// The editor's only way to a graph. A host implements this interface for one
// graph and binds it to the editor (QuorGraphEditor::setContext); the editor,
// its scene, items and inspectors read the description through it, edit it
// in place through its mutation interface, and tell the host when the graph
// must be evaluated again.
//
// Every editor operation asks isLoaded() first and does nothing while it is
// false (a host whose graph went away answers false). The remaining
// operations are asked only while isLoaded() is true. All calls come from
// the GUI thread.

#include <memory>
#include <string>

class QObject;
class zkQuorGraphStatistics;
class zkQuorTypeRegistry;

namespace ZK
{

class QuorGraphDescription;
class QuorGraphInputObjectListModel;
class QuorGraphMutation;
class QuorUserDataStore;

namespace QuorGraphDescriptionUtils
{
class Resolver;
}

class QuorGraphEditorContext
{
public:
    // Where the graph comes from, for the status bar.
    struct SourceInfo
    {
        int kind = 0;      // 1: read from a cache or groom file; 0: owned by a scene node
        std::string text;  // the file path (kind 1) or the graph owner's name (kind 0)
    };

    virtual ~QuorGraphEditorContext() = default;

    // A graph is present and usable.
    virtual bool isLoaded() const = 0;
    // The live description, edited in place; null when not loaded. Stays
    // valid, and the same object, while isLoaded() is true.
    virtual QuorGraphDescription* graphDescription() const = 0;
    // The edit interface over that same description; null when not loaded.
    virtual QuorGraphMutation* graphMutation() const = 0;
    // Never empty.
    virtual std::shared_ptr<zkQuorTypeRegistry> typeRegistry() const = 0;
    // Statistics of the latest evaluation; may be empty.
    virtual std::shared_ptr<zkQuorGraphStatistics> statistics() const = 0;
    virtual SourceInfo graphSourceInfo() const = 0;
    // The latest evaluation reported errors, and their text.
    virtual bool hasError() const = 0;
    virtual std::string errorString() const = 0;
    // Per-user data: configuration directories, presets, saved node colours.
    virtual std::shared_ptr<QuorUserDataStore> userData() const = 0;
    // Answers type information for elements of the description.
    virtual QuorGraphDescriptionUtils::Resolver* resolver() const = 0;
    // A new list of the graph's input object names, a Qt child of parent.
    virtual QuorGraphInputObjectListModel* createInputObjectListModel(QObject* parent) const = 0;
    // The description changed in a way that affects evaluation: the host
    // rebuilds its live graph from it and evaluates again.
    virtual void invalidate() const = 0;
    // The description changed in any way; the host may persist or publish it.
    virtual void notifyDescriptionChange() const = 0;
};

} // namespace ZK
