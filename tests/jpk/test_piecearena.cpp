#include "xml/piecearena.h"

#include <gtest/gtest.h>
#include <string>

using namespace tabulo::xml;

namespace {

std::string rows(int n)
{
    std::string xml;
    for (int i = 0; i < n; ++i)
        xml += "<r n=\"" + std::to_string(i) + "\"><a>" + std::to_string(i) + "</a></r>";
    return xml;
}

} // namespace

// The pages of every piece come from the same memory, made free again between pieces; nodes
// copied while a Heap lives outlive the arena; pugixml's own allocation comes back at the end.
TEST(PieceArena, PiecesShareItsMemoryAndKeptNodesOutliveIt)
{
    const auto allocate = pugi::get_memory_allocation_function();
    const auto deallocate = pugi::get_memory_deallocation_function();
    pugi::xml_document kept;
    {
        PieceArena arena;
        EXPECT_NE(pugi::get_memory_allocation_function(), allocate);
        EXPECT_EQ(arena.reserved(), 0u);
        size_t afterFirst = 0;
        for (int piece = 0; piece < 5; ++piece) {
            {
                std::string text = rows(20000);
                pugi::xml_document doc;
                ASSERT_TRUE(doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment));
                EXPECT_STREQ(doc.last_child().child_value("a"), "19999");
                const PieceArena::Heap heap(arena);
                kept.append_copy(doc.first_child()).attribute("n").set_value(piece);
            }
            arena.reset();
            if (piece == 0)
                afterFirst = arena.reserved();
            EXPECT_EQ(arena.reserved(), afterFirst) << piece; // nothing more was needed
        }
        EXPECT_GT(afterFirst, size_t(20000) * 2 * sizeof(void*));
    }
    EXPECT_EQ(pugi::get_memory_allocation_function(), allocate);
    EXPECT_EQ(pugi::get_memory_deallocation_function(), deallocate);
    int n = 0;
    for (pugi::xml_node r = kept.first_child(); r; r = r.next_sibling(), ++n) {
        EXPECT_EQ(r.attribute("n").as_int(), n);
        EXPECT_STREQ(r.child_value("a"), "0");
    }
    EXPECT_EQ(n, 5);
}
