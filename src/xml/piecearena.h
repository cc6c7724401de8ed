#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

namespace tabulo::xml {

/// pugixml takes its pages from here while a piece is parsed and read: the same memory serves
/// every piece, rather than going back to the system and being faulted in anew for the next one.
/// pugixml's allocation functions are global, so loads are serialised; the program uses pugixml
/// on one thread at a time.
class PieceArena
{
public:
    PieceArena();
    /// Call only after every document parsed in a piece is destroyed.
    ~PieceArena();
    PieceArena(const PieceArena&) = delete;
    PieceArena& operator=(const PieceArena&) = delete;

    /// Makes all the memory free again; the piece's document must be gone.
    void reset()
    {
        m_block = 0;
        m_used = 0;
    }
    /// The bytes the arena holds.
    [[nodiscard]] size_t reserved() const;

    /// While one lives, pages come from the heap: for nodes kept beyond their piece.
    class Heap
    {
    public:
        explicit Heap(PieceArena& a) : m_arena(a) { ++m_arena.m_heap; }
        ~Heap() { --m_arena.m_heap; }
        Heap(const Heap&) = delete;
        Heap& operator=(const Heap&) = delete;

    private:
        PieceArena& m_arena;
    };

private:
    struct Block
    {
        std::unique_ptr<char[]> data;
        size_t size;
    };

    static void* allocate(size_t size);
    static void deallocate(void* p);

    static inline std::mutex s_loadMutex;
    static inline PieceArena* s_current = nullptr;
    std::lock_guard<std::mutex> m_lock;
    std::vector<Block> m_blocks;
    size_t m_block = 0;
    size_t m_used = 0;
    int m_heap = 0;
    pugi::allocation_function m_previousAllocate = nullptr;
    pugi::deallocation_function m_previousDeallocate = nullptr;
};

} // namespace tabulo::xml
