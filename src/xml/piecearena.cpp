/*
 * Serves pugixml's page requests from large blocks while a PieceArena lives. The constructor takes
 * the load mutex, saves pugixml's current allocation functions and installs the static pair, which
 * reach the arena through s_current. The destructor puts the saved pair back before the blocks are
 * freed and the mutex is released.
 */
#include "piecearena.h"

#include <algorithm>
#include <new>

namespace tabulo::xml {

PieceArena::PieceArena() : m_lock(s_loadMutex)
{
    m_previousAllocate = pugi::get_memory_allocation_function();
    m_previousDeallocate = pugi::get_memory_deallocation_function();
    s_current = this;
    pugi::set_memory_management_functions(&allocate, &deallocate);
}

PieceArena::~PieceArena()
{
    pugi::set_memory_management_functions(m_previousAllocate, m_previousDeallocate);
    s_current = nullptr;
}

size_t PieceArena::reserved() const
{
    size_t n = 0;
    for (const Block& b : m_blocks)
        n += b.size;
    return n;
}

void* PieceArena::allocate(size_t size)
{
    PieceArena* a = s_current;
    if (a->m_heap > 0)
        return a->m_previousAllocate(size);
    size = (size + 15) & ~size_t(15);
    // The rest of a block too small for the request stays unused until reset(), after which the
    // held blocks are filled again from the first.
    while (a->m_block < a->m_blocks.size() && a->m_used + size > a->m_blocks[a->m_block].size) {
        ++a->m_block;
        a->m_used = 0;
    }
    if (a->m_block == a->m_blocks.size()) {
        // Small files take small blocks; the blocks grow to 8 MiB for large ones.
        const size_t block = std::min(size_t(8) << 20, (size_t(256) << 10) << std::min<size_t>(a->m_blocks.size(), 5));
        const size_t n = std::max(size, block);
        try {
            a->m_blocks.push_back(Block{std::unique_ptr<char[]>(new char[n]), n});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        a->m_used = 0;
    }
    void* p = a->m_blocks[a->m_block].data.get() + a->m_used;
    a->m_used += size;
    return p;
}

void PieceArena::deallocate(void* p)
{
    PieceArena* a = s_current;
    for (const Block& b : a->m_blocks)
        if (static_cast<char*>(p) >= b.data.get() && static_cast<char*>(p) < b.data.get() + b.size)
            return; // used again after the piece
    // Memory handed out while a Heap lived lies in no block and goes back to the function it came
    // from.
    a->m_previousDeallocate(p);
}

} // namespace tabulo::xml
