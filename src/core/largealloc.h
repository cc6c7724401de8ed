#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace tabulo {

/// An allocator for columns of millions of cells: a block of 2 MiB or more is mapped on its own,
/// aligned for huge pages and marked for them past its first 2 MiB, which spares most of the page
/// faults of filling it (each fault costs far more than the bytes it brings); smaller blocks come
/// from the heap.
template <class T>
struct LargeAllocator
{
    using value_type = T;
    static constexpr std::size_t kHuge = std::size_t(2) << 20;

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
        const std::size_t length = roundUp(bytes);
        void* p = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        auto* base = static_cast<char*>(p);
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        char* aligned = base + (kHuge - address % kHuge) % kHuge;
        if (aligned > base)
            munmap(base, static_cast<std::size_t>(aligned - base));
        if (aligned + length < base + length + kHuge)
            munmap(aligned + length, static_cast<std::size_t>(base + length + kHuge - (aligned + length)));
#ifdef MADV_HUGEPAGE
        // Not the first 2 MiB: room reserved for rows that never come is then never taken whole.
        if (length > kHuge)
            madvise(aligned + kHuge, length - kHuge, MADV_HUGEPAGE);
#endif
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHuge)
            ::operator delete(p);
        else
            munmap(p, roundUp(bytes));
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
