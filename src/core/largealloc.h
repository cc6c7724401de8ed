#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace tabulo {

/// An allocator for columns of millions of cells: a block of 2 MiB or more is mapped on its own,
/// aligned for huge pages and marked for them past its first 2 MiB, which spares most of the page
/// faults of filling it (each fault costs far more than the bytes it brings); smaller blocks come
/// from the heap.
template <class T>
struct LargeAllocator
{
    using value_type = T;
    static constexpr std::size_t kHuge = platform::kHugePage;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept // NOLINT(google-explicit-constructor)
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHuge)
            return static_cast<T*>(::operator new(bytes));
        // Not the first 2 MiB: room reserved for rows that never come is then never taken whole.
        return reinterpret_cast<T*>(platform::mapPages(roundUp(bytes), true, kHuge));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHuge)
            ::operator delete(p);
        else
            platform::unmapPages(reinterpret_cast<char*>(p), roundUp(bytes));
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static std::size_t roundUp(std::size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }
};

} // namespace tabulo
