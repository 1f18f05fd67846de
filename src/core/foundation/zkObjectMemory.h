#pragma once

#include <cstddef>
#include <new>

namespace ZK
{

// Memory for the small objects that generators make by the million on every
// core at once: geometry objects, their attribute maps, attributes and
// samples. It comes from one scalable pool with per-thread caches, which
// takes its address space from the system in large regions. Growing a heap
// a page or a megabyte at a time changes the process's memory map on every
// step, and each change holds up the page faults of all other threads, so
// that a million objects made on 32 threads in fresh memory took longer than
// on one; in a few large regions the threads fault their pages in side by
// side.
//
// The pool keeps what it has taken for the objects made next; the regions it
// hands back have their pages released lazily (the system takes them when it
// needs memory). Sanitizer builds use operator new, so that every object is
// checked on its own.
void* allocateObjectMemory(std::size_t bytes, std::size_t alignment);
void freeObjectMemory(void* memory, std::size_t alignment) noexcept;

// A standard allocator over that memory, for containers and allocate_shared.
// All instances are equal: memory from one is freed by any other.
template <typename T>
class ObjectAllocator
{
public:
    using value_type = T;

    ObjectAllocator() noexcept = default;
    template <typename U>
    ObjectAllocator(ObjectAllocator<U> const&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateObjectMemory(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* memory, std::size_t) noexcept { freeObjectMemory(memory, alignof(T)); }

    template <typename U>
    friend bool operator==(ObjectAllocator const&, ObjectAllocator<U> const&) noexcept
    {
        return true;
    }
    template <typename U>
    friend bool operator!=(ObjectAllocator const&, ObjectAllocator<U> const&) noexcept
    {
        return false;
    }
};

} // namespace ZK
