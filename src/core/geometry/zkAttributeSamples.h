#pragma once

#include <atomic>
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

#include "foundation/zkArrayRecycler.h"
#include "foundation/zkObjectMemory.h"

namespace ZK
{

// The time samples of one attribute: (time, elements) pairs in the order they
// were stored, at most one per time. Attributes hold one sample, or a few for
// motion blur, and an object may carry a million one-value attributes, so
// the store is a chain of nodes headed by one pointer rather than a hash
// table: an empty store costs two words, each sample one node.
//
// Finding, walking and insert may run on many threads at once (readers that
// blend a new sample store it while others read); insert appends with a
// compare-and-swap and never moves a stored sample, so references to samples
// stay valid. unsafe_erase, clear, copying and assignment need the store to
// themselves.
template <typename Cont>
class AttributeSamples
{
public:
    using key_type = float;
    using mapped_type = Cont;
    using value_type = std::pair<float const, Cont>;
    using size_type = std::size_t;

private:
    struct Node
    {
        template <typename... Args>
        explicit Node(Args&&... args) : value(std::forward<Args>(args)...)
        {
        }
        value_type value;
        std::atomic<Node*> next{nullptr};
    };

    template <bool Const>
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AttributeSamples::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, value_type const&, value_type&>;
        using pointer = std::conditional_t<Const, value_type const*, value_type*>;

        Iterator() = default;
        explicit Iterator(Node* node) : m_node(node) {}
        // Any iterator converts to its read-only form.
        template <bool OtherConst, typename = std::enable_if_t<Const && !OtherConst>>
        Iterator(Iterator<OtherConst> const& other) : m_node(other.m_node)
        {
        }

        reference operator*() const { return m_node->value; }
        pointer operator->() const { return &m_node->value; }
        Iterator& operator++()
        {
            m_node = m_node->next.load(std::memory_order_acquire);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(Iterator const& a, Iterator const& b) { return a.m_node == b.m_node; }
        friend bool operator!=(Iterator const& a, Iterator const& b) { return a.m_node != b.m_node; }

    private:
        template <bool>
        friend class Iterator;
        Node* m_node = nullptr;
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    AttributeSamples() = default;
    AttributeSamples(AttributeSamples const& other)
    {
        for (value_type const& sample : other)
            appendNode(newNode(sample));
    }
    AttributeSamples& operator=(AttributeSamples const& other)
    {
        if (this != &other)
        {
            AttributeSamples copy(other);
            swap(copy);
        }
        return *this;
    }
    ~AttributeSamples() { clear(); }

    iterator begin() { return iterator(m_head.load(std::memory_order_acquire)); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(m_head.load(std::memory_order_acquire)); }
    const_iterator end() const { return const_iterator(); }

    size_type size() const { return m_size.load(std::memory_order_acquire); }
    bool empty() const { return m_head.load(std::memory_order_acquire) == nullptr; }

    iterator find(float key) { return iterator(findNode(key)); }
    const_iterator find(float key) const { return const_iterator(findNode(key)); }
    size_type count(float key) const { return findNode(key) ? 1u : 0u; }

    // Stores the sample unless one of the same time exists; answers the
    // stored sample of that time and whether it is the new one.
    std::pair<iterator, bool> insert(value_type const& sample) { return insertNode(newNode(sample)); }
    std::pair<iterator, bool> insert(value_type&& sample) { return insertNode(newNode(std::move(sample))); }
    template <typename Pair>
    std::pair<iterator, bool> insert(Pair&& sample)
    {
        return insertNode(newNode(std::forward<Pair>(sample)));
    }

    // Removes the sample of that time; answers how many were removed.
    size_type unsafe_erase(float key)
    {
        std::atomic<Node*>* link = &m_head;
        while (Node* node = link->load(std::memory_order_relaxed))
        {
            if (node->value.first == key)
            {
                link->store(node->next.load(std::memory_order_relaxed), std::memory_order_release);
                deleteNode(node);
                m_size.fetch_sub(1, std::memory_order_relaxed);
                return 1;
            }
            link = &node->next;
        }
        return 0;
    }

    void clear()
    {
        Node* node = m_head.exchange(nullptr, std::memory_order_acq_rel);
        while (node)
        {
            Node* const next = node->next.load(std::memory_order_relaxed);
            deleteNode(node);
            node = next;
        }
        m_size.store(0, std::memory_order_release);
    }

    void swap(AttributeSamples& other)
    {
        Node* const head = m_head.load(std::memory_order_relaxed);
        m_head.store(other.m_head.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.m_head.store(head, std::memory_order_relaxed);
        size_type const size = m_size.load(std::memory_order_relaxed);
        m_size.store(other.m_size.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.m_size.store(size, std::memory_order_relaxed);
    }

private:
    // Nodes come from the object pool, as the attribute objects do: a
    // million one-value attributes are made on every core at once.
    using NodeAllocator = ObjectAllocator<Node>;

    template <typename... Args>
    static Node* newNode(Args&&... args)
    {
        NodeAllocator allocator;
        Node* const node = allocator.allocate(1);
        try
        {
            return new (node) Node(std::forward<Args>(args)...);
        }
        catch (...)
        {
            allocator.deallocate(node, 1);
            throw;
        }
    }

    // A large array goes back to the recycler, for the next sample to take.
    static void deleteNode(Node* node)
    {
        ArrayRecycler::give(node->value.second);
        node->~Node();
        NodeAllocator().deallocate(node, 1);
    }

    Node* findNode(float key) const
    {
        for (Node* node = m_head.load(std::memory_order_acquire); node;
             node = node->next.load(std::memory_order_acquire))
            if (node->value.first == key)
                return node;
        return nullptr;
    }

    // Appends at the end of the chain unless a sample of the same time is met
    // on the way; a node another thread appended first is checked too.
    std::pair<iterator, bool> insertNode(Node* fresh)
    {
        std::atomic<Node*>* link = &m_head;
        for (;;)
        {
            Node* node = link->load(std::memory_order_acquire);
            if (!node)
            {
                if (link->compare_exchange_strong(node, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
                {
                    m_size.fetch_add(1, std::memory_order_acq_rel);
                    return {iterator(fresh), true};
                }
                // node now holds what another thread appended: check it below.
            }
            if (node->value.first == fresh->value.first)
            {
                deleteNode(fresh);
                return {iterator(node), false};
            }
            link = &node->next;
        }
    }

    void appendNode(Node* node)
    {
        std::atomic<Node*>* link = &m_head;
        while (Node* next = link->load(std::memory_order_relaxed))
            link = &next->next;
        link->store(node, std::memory_order_release);
        m_size.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<Node*> m_head{nullptr};
    std::atomic<size_type> m_size{0};
};

} // namespace ZK
