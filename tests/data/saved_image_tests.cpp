// Unsaved edits: the table against the image of the table last loaded or saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/data/kvr_file.h"
#include "editor/data/saved_image.h"
#include "tests/support/object_record.h"

namespace kvr {
namespace {

using test::make_object;

// A file as the game may hold it: objects in scattered slots, a count that does not match.
ObjectTable loaded_table() {
    std::vector<std::uint8_t> image(kFileSize, 0);
    auto put = [&](int tile, int slot, ObjectRecord r) {
        // Entries are placed with the layout constants, as in a real file, so the table comes from
        // the parser rather than from direct edits.
        std::uint8_t* e = image.data() + static_cast<std::size_t>(tile) * kTileBlockSize + kTileHeaderSize +
                          static_cast<std::size_t>(slot) * kEntrySize;
        e[kTypeOffset] = r.type;
        e[kOrientationOffset] = r.orientation;
        e[kXOffset] = r.x;
        e[kYOffset] = r.y;
    };
    put(0, 3, make_object(5, 10, 100, 120));
    put(0, 40, make_object(17, 0, 30, 40));
    put(9, 63, make_object(72, 255, 255, 255));
    // Tile 9 holds one entry, but its count byte says 7.
    image[9 * kTileBlockSize + kCountOffset] = 7;
    ObjectTable table;
    std::string reason;
    EXPECT_TRUE(parse_file_image(image.data(), image.size(), table, reason)) << reason;
    return table;
}

TEST(SavedImage, NothingIsUnsavedBeforeAFileIsKnown) {
    SavedImage saved;
    ObjectTable edited;
    edited.object(0, 0) = make_object(1, 2, 3, 4);
    EXPECT_FALSE(saved.known());
    // Until remember is called there is no reference, so differs reports false for any table.
    EXPECT_FALSE(saved.differs(edited));
}

TEST(SavedImage, AFileJustLoadedHasNoUnsavedEditsHoweverItIsLaidOut) {
    SavedImage saved;
    const ObjectTable table = loaded_table();
    saved.remember(table);
    EXPECT_TRUE(saved.known());
    // Scattered slots and a mismatched count do not show as edits right after loading.
    EXPECT_FALSE(saved.differs(table));
}

TEST(SavedImage, EveryChangeTheFileWouldHoldCounts) {
    SavedImage saved;
    const ObjectTable base = loaded_table();
    saved.remember(base);
    struct Case {
        const char* what;
        void (*edit)(ObjectTable&);
    } cases[] = {
        {"type", [](ObjectTable& t) { t.object(0, 3).type = 6; }},
        {"orientation", [](ObjectTable& t) { t.object(0, 3).orientation = 11; }},
        {"x", [](ObjectTable& t) { t.object(0, 40).x = 31; }},
        {"y", [](ObjectTable& t) { t.object(9, 63).y = 0; }},
        {"taken out of use", [](ObjectTable& t) { t.object(0, 3).in_use = false; }},
        {"empty slot put in use", [](ObjectTable& t) { t.object(58, 0).in_use = true; }},
        {"order of objects", [](ObjectTable& t) { std::swap(t.object(0, 3), t.object(0, 40)); }},
    };
    for (const Case& c : cases) {
        ObjectTable edited = base;
        c.edit(edited);
        // Each edit is made on a fresh copy of base, so a case sees only its own change.
        EXPECT_TRUE(saved.differs(edited)) << c.what;
        // Comparing base again shows the earlier comparison left no state behind.
        EXPECT_FALSE(saved.differs(base)) << c.what << ": undone again";
    }
}

TEST(SavedImage, ChangesTheFileCannotHoldDoNotCount) {
    SavedImage saved;
    const ObjectTable base = loaded_table();
    saved.remember(base);
    ObjectTable edited = base;
    // Values in a slot that is not in use are never written, so they cannot differ.
    edited.object(0, 12) = make_object(44, 1, 2, 3, false);  // values of a slot out of use
    edited.tile(0).object_count = 60;                       // counts are written afresh
    // Slot 50 is empty, so the packed entries keep the same order and the save writes the same
    // bytes.
    std::swap(edited.object(0, 40), edited.object(0, 50));  // the same order, another slot
    EXPECT_FALSE(saved.differs(edited));
}

TEST(SavedImage, TheSavedTableIsTheNewReference) {
    SavedImage saved;
    const ObjectTable base = loaded_table();
    saved.remember(base);
    ObjectTable edited = base;
    edited.object(0, 3).x = 1;
    ASSERT_TRUE(saved.differs(edited));
    // save_image_of gives the same bytes as build_save_image.
    EXPECT_EQ(save_image_of(edited), build_save_image(edited));
    saved.remember(edited);
    EXPECT_FALSE(saved.differs(edited));
    EXPECT_TRUE(saved.differs(base)) << "going back past the save is unsaved again";
    // forget drops the reference, so no table counts as unsaved, just as before any file was
    // known.
    saved.forget();
    EXPECT_FALSE(saved.differs(base));
}

}  // namespace
}  // namespace kvr
