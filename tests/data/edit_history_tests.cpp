// The undo history: steps restore tables exactly, hold only the records they changed, stay
// within their limits, group keystrokes and drags, and survive the save's read-back.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "editor/data/edit_history.h"
#include "editor/data/kvr_file.h"
#include "tests/support/object_record.h"

namespace kvr {
namespace {

using test::make_object;

// Tile 0 has objects in slots 0 and 5, with a gap between them. Tile 4 has slot 63 in use and slot
// 2 out of use, and its count disagrees with both. This gives the history unpacked and
// inconsistent tables, as loaded files may be.
ObjectTable sample_table() {
    ObjectTable t;
    t.object(0, 0) = make_object(5, 10, 100, 120);
    t.object(0, 5) = make_object(58, 128, 40, 200);
    t.object(4, 63) = make_object(13, 7, 8, 9);
    t.object(4, 2) = make_object(20, 0, 1, 1, false);  // values kept while out of use
    t.tile(0).object_count = 2;
    t.tile(4).object_count = 9;  // a count that no longer matches, as files may hold
    return t;
}

// The table a save and a fresh load of `table` give: objects packed to the lowest slots.
ObjectTable read_back(const ObjectTable& table) {
    const std::vector<std::uint8_t> image = build_save_image(table);
    ObjectTable out;
    std::string reason;
    // EXPECT rather than ASSERT, because this helper returns a value and the failure is still
    // reported.
    EXPECT_TRUE(parse_file_image(image.data(), image.size(), out, reason)) << reason;
    return out;
}

// --- what a step holds and gives back ----------------------------------------------------

TEST(EditHistory, UndoAndRedoGiveBackTheTablesExactly) {
    EditHistory history;
    const ObjectTable before = sample_table();
    ObjectTable after = before;
    // Changes a field, an in_use flag, a whole new record and one tile count, all against the same
    // before table.
    after.object(0, 5).x = 41;
    after.object(4, 2).in_use = true;
    after.object(58, 63) = make_object(72, 255, 255, 255);
    after.tile(4).object_count = 3;

    // A null reason means the step was kept. The last argument is the place the user acted on,
    // which undo and redo give back.
    EXPECT_EQ(history.record(before, after, {0, 5}), nullptr);
    EXPECT_TRUE(history.can_undo());
    EXPECT_FALSE(history.can_redo());
    // Three records and one count: nothing else is kept.
    EXPECT_EQ(history.change_count(), 4u);

    ObjectTable table = after;
    const auto undone = history.undo(table);
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(*undone, (StepPlace{0, 5}));
    EXPECT_EQ(table, before);
    EXPECT_FALSE(history.can_undo());
    EXPECT_TRUE(history.can_redo());

    const auto redone = history.redo(table);
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(*redone, (StepPlace{0, 5}));
    EXPECT_EQ(table, after);
    // Redo past the newest step returns nothing and must leave the table as it is.
    EXPECT_FALSE(history.redo(table).has_value());
    EXPECT_EQ(table, after);
}

TEST(EditHistory, EqualTablesRecordNothingAndTheEndsChangeNothing) {
    EditHistory history;
    const ObjectTable t = sample_table();
    // Even when nothing is kept, record returns null; a null return does not by itself mean a step
    // exists.
    EXPECT_EQ(history.record(t, t, {0, 0}), nullptr);
    EXPECT_FALSE(history.can_undo());
    ObjectTable table = t;
    EXPECT_FALSE(history.undo(table).has_value());
    EXPECT_FALSE(history.redo(table).has_value());
    EXPECT_EQ(table, t);
}

TEST(EditHistory, ANewStepAfterUndoDropsTheUndoneSteps) {
    EditHistory history;
    ObjectTable t0 = sample_table();
    ObjectTable t1 = t0, t2 = t0;
    t1.object(0, 0).type = 1;
    t2 = t1;
    t2.object(0, 0).type = 2;
    history.record(t0, t1, {0, 0});
    history.record(t1, t2, {0, 0});
    ObjectTable table = t2;
    history.undo(table);
    history.undo(table);
    ASSERT_EQ(table, t0);
    // Both undone steps wait as redo steps until a new record comes in.
    EXPECT_EQ(history.redo_count(), 2u);

    ObjectTable t3 = t0;
    t3.object(7, 7).x = 9;
    // A new step while redo steps exist removes them, so the history becomes linear again from t0.
    history.record(t0, t3, {7, 7});
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_EQ(history.redo_count(), 0u);
    EXPECT_EQ(history.change_count(), 1u);  // the dropped steps' records are gone too
    table = t3;
    history.undo(table);
    EXPECT_EQ(table, t0);
    EXPECT_FALSE(history.undo(table).has_value());
}

// --- limits ---------------------------------------------------------------------------------

TEST(EditHistory, KeepsTheNewestHundredStepsAndNoMore) {
    EditHistory history;
    std::vector<ObjectTable> states{ObjectTable{}};
    // Each of the 150 steps changes one record's x. Tile i % 59 and slot i % 64 do not repeat
    // together within 150 steps, so every step holds exactly one record.
    for (int i = 1; i <= 150; ++i) {
        ObjectTable next = states.back();
        next.object(i % kTileCount, i % kSlotCount).x = static_cast<std::uint8_t>(i);
        ASSERT_EQ(history.record(states.back(), next, {i % kTileCount, i % kSlotCount}), nullptr);
        states.push_back(next);
    }
    EXPECT_EQ(history.undo_count(), kHistorySteps);
    EXPECT_GE(kHistorySteps, 100u);
    EXPECT_EQ(history.change_count(), kHistorySteps);
    ObjectTable table = states.back();
    for (std::size_t i = 0; i < kHistorySteps; ++i) ASSERT_TRUE(history.undo(table).has_value()) << i;
    // After undoing every kept step the table is the one just before the oldest kept step: with
    // 100 kept, states[50].
    EXPECT_EQ(table, states[states.size() - 1 - kHistorySteps]);
    EXPECT_FALSE(history.undo(table).has_value());
}

TEST(EditHistory, TheRecordLimitDropsOldStepsAndRefusesOneTooLarge) {
    // The first argument limits steps and the second limits the records held in all steps
    // together; here the cap is 10 records.
    EditHistory history(100, 10);
    const ObjectTable t0;
    ObjectTable t1 = t0;
    for (int k = 0; k < 6; ++k) t1.object(0, k).type = 1;  // six records
    ObjectTable t2 = t1;
    for (int k = 0; k < 6; ++k) t2.object(1, k).type = 2;  // six more: the first step must go
    ASSERT_EQ(history.record(t0, t1, {0, 0}), nullptr);
    // Six plus six records exceeds 10, so the oldest step is dropped to make room and only the
    // newest remains.
    ASSERT_EQ(history.record(t1, t2, {1, 0}), nullptr);
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_LE(history.change_count(), 10u);

    ObjectTable t3 = t2;
    for (int k = 0; k < 11; ++k) t3.object(2, k).type = 3;
    // A single step of 11 records can never fit under a cap of 10. It is refused with a reason
    // that mentions undo, and the earlier step stays.
    const char* reason = history.record(t2, t3, {2, 0});
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::string(reason).find("undo"), std::string::npos) << reason;
    // Refused: the history is as it was.
    EXPECT_EQ(history.undo_count(), 1u);
    ObjectTable table = t2;
    history.undo(table);
    EXPECT_EQ(table, t1);
}

TEST(EditHistory, AReplaceAllOverEveryTileIsOneStepOfItsRecords) {
    EditHistory history;
    ObjectTable before;
    // Every even slot of every tile, 59 times 32 records, all changed by one pass and recorded as
    // a single step.
    for (int t = 0; t < kTileCount; ++t)
        for (int k = 0; k < kSlotCount; k += 2) before.object(t, k) = make_object(51, k, t, k);
    ObjectTable after = before;
    for (int t = 0; t < kTileCount; ++t)
        for (int k = 0; k < kSlotCount; k += 2) after.object(t, k).type = 33;
    ASSERT_EQ(history.record(before, after, {10, 1}), nullptr);
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_EQ(history.change_count(), static_cast<std::size_t>(kTileCount * kSlotCount / 2));
    ObjectTable table = after;
    const auto place = history.undo(table);
    EXPECT_EQ(table, before);
    // Slot 1 was not touched: the first object the pass changed on the user's tile is shown.
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(*place, (StepPlace{10, 0}));
}

// --- groups: keystrokes into one box, the moves of one drag ------------------------------------

TEST(EditHistory, ChangesOfOneGroupAtOnePlaceMakeOneStep) {
    EditHistory history;
    ObjectTable t0 = sample_table();
    ObjectTable t = t0;
    // The group id 1 joins each keystroke at {0, 5} into one step. That step keeps one record, the
    // first before and the latest after, so undo goes to t0 and redo to 123.
    for (int value : {1, 12, 123}) {
        ObjectTable next = t;
        next.object(0, 5).x = static_cast<std::uint8_t>(value);
        ASSERT_EQ(history.record(t, next, {0, 5}, 1), nullptr);
        t = next;
    }
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_EQ(history.change_count(), 1u);
    ObjectTable table = t;
    history.undo(table);
    EXPECT_EQ(table, t0);
    history.redo(table);
    EXPECT_EQ(table.object(0, 5).x, 123);
}

TEST(EditHistory, GroupsDoNotRunIntoOtherStepsPlacesOrSealedSteps) {
    const ObjectTable t0 = sample_table();
    auto with_x = [](ObjectTable t, int tile, int slot, int x) {
        t.object(tile, slot).x = static_cast<std::uint8_t>(x);
        return t;
    };
    {  // Another group.
        EditHistory h;
        const ObjectTable t1 = with_x(t0, 0, 5, 1);
        h.record(t0, t1, {0, 5}, 1);
        h.record(t1, with_x(t1, 0, 5, 2), {0, 5}, 2);
        EXPECT_EQ(h.undo_count(), 2u);
    }
    {  // Another object.
        EditHistory h;
        const ObjectTable t1 = with_x(t0, 0, 5, 1);
        h.record(t0, t1, {0, 5}, 1);
        h.record(t1, with_x(t1, 0, 0, 2), {0, 0}, 1);
        EXPECT_EQ(h.undo_count(), 2u);
    }
    {  // Sealed between (the box lost the focus, the button was released).
        EditHistory h;
        const ObjectTable t1 = with_x(t0, 0, 5, 1);
        h.record(t0, t1, {0, 5}, 1);
        h.seal();
        h.record(t1, with_x(t1, 0, 5, 2), {0, 5}, 1);
        EXPECT_EQ(h.undo_count(), 2u);
    }
    {  // Group 0 never joins.
        EditHistory h;
        const ObjectTable t1 = with_x(t0, 0, 5, 1);
        // With the group argument left out, each change at the same place is a step of its own.
        h.record(t0, t1, {0, 5});
        h.record(t1, with_x(t1, 0, 5, 2), {0, 5});
        EXPECT_EQ(h.undo_count(), 2u);
    }
    {  // After an undo the next change is a step of its own, and the undone step is dropped.
        EditHistory h;
        const ObjectTable t1 = with_x(t0, 0, 5, 1);
        const ObjectTable t2 = with_x(t1, 0, 5, 2);
        h.record(t0, t1, {0, 5}, 1);
        h.seal();
        h.record(t1, t2, {0, 5}, 1);
        ObjectTable table = t2;
        h.undo(table);
        // The undo dropped nothing yet. This record removes the undone t1 to t2 step and does not
        // join the t0 to t1 step, which leaves two steps and no redo.
        h.record(table, with_x(table, 0, 5, 3), {0, 5}, 1);
        EXPECT_EQ(h.undo_count(), 2u);
        EXPECT_EQ(h.redo_count(), 0u);
        table = with_x(table, 0, 5, 3);
        h.undo(table);
        EXPECT_EQ(table, t1);
    }
}

TEST(EditHistory, TypingBackToTheStartLeavesNoStep) {
    EditHistory history;
    const ObjectTable t0 = sample_table();
    auto with_x = [](ObjectTable t, int x) {
        t.object(0, 5).x = static_cast<std::uint8_t>(x);
        return t;
    };
    // An earlier typing step into the same box, finished when the box lost the focus.
    history.record(t0, with_x(t0, 7), {0, 5}, 1);
    history.seal();
    const ObjectTable earlier = with_x(t0, 7);
    history.record(earlier, with_x(t0, 9), {0, 5}, 1);
    // 9 then back to 7 in one group makes a step whose before and after are equal, so that step
    // disappears and only the sealed one remains.
    history.record(with_x(t0, 9), earlier, {0, 5}, 1);  // the box's own undo put the text back
    EXPECT_EQ(history.undo_count(), 1u);
    EXPECT_EQ(history.change_count(), 1u);

    // The next keystroke starts afresh instead of joining the earlier, finished step.
    history.record(earlier, with_x(t0, 8), {0, 5}, 1);
    EXPECT_EQ(history.undo_count(), 2u);
    ObjectTable table = with_x(t0, 8);
    history.undo(table);
    EXPECT_EQ(table, earlier);
    history.undo(table);
    EXPECT_EQ(table, t0);
}

// --- where a step is shown --------------------------------------------------------------------

TEST(EditHistory, StepsAreShownWhereTheyChangedSomething) {
    EditStep step;
    // Each record holds a tile, a slot, a before and an after. The three calls below show the
    // order of choice: the object acted on, then the first record on the user's tile, then the
    // first record of all.
    step.records = {{3, 9, {}, make_object(1, 1, 1, 1)}, {10, 4, {}, make_object(2, 2, 2, 2)},
                    {10, 6, {}, make_object(3, 3, 3, 3)}};
    EXPECT_EQ(shown_place(step, {10, 6}), (StepPlace{10, 6})) << "the object acted on";
    EXPECT_EQ(shown_place(step, {10, 1}), (StepPlace{10, 4})) << "the first change on the user's tile";
    EXPECT_EQ(shown_place(step, {20, 6}), (StepPlace{3, 9})) << "the first change of all";
    EditStep counts_only;
    counts_only.counts = {{5, 1, 2}};
    // A step that changed only counts has no record to point at, so the user's own place is shown.
    EXPECT_EQ(shown_place(counts_only, {20, 6}), (StepPlace{20, 6}));
}

// --- the save's read-back -------------------------------------------------------------------------

TEST(EditHistory, UndoPastASaveThatPackedTheTableGivesTheTablesBeforeIt) {
    EditHistory history;
    const ObjectTable t0 = sample_table();
    ObjectTable t1 = t0;
    // Tile 0 holds objects in slots 0 and 5, so the save moves slot 5 to slot 1; the ASSERT below
    // proves a repack happened.
    t1.object(0, 5).x = 44;  // slot 5 moves to slot 1 when the save packs tile 0
    ObjectTable t2 = t1;
    t2.object(4, 2).in_use = true;
    history.record(t0, t1, {0, 5});
    history.record(t1, t2, {4, 2});

    const ObjectTable saved = read_back(t2);
    ASSERT_NE(saved, t2) << "the example must repack";
    // absorb rewrites the steps so that they apply to the saved table. Undo from saved must then
    // give t1 and t0 exactly, and redo must end on saved, not on t2.
    ASSERT_EQ(history.absorb(t2, saved), nullptr);
    EXPECT_EQ(history.undo_count(), 2u);

    ObjectTable table = saved;
    // The shown place stays the slot acted on, {4, 2}, even though the save moved objects within
    // tile 4.
    EXPECT_EQ(*history.undo(table), (StepPlace{4, 2}));
    EXPECT_EQ(table, t1);
    history.undo(table);
    EXPECT_EQ(table, t0);
    history.redo(table);
    EXPECT_EQ(table, t1);
    history.redo(table);
    EXPECT_EQ(table, saved);
}

TEST(EditHistory, RedoAfterASaveOfAnUndoneTableGivesTheLaterTables) {
    EditHistory history;
    const ObjectTable t0 = sample_table();
    ObjectTable t1 = t0;
    t1.object(0, 5).type = 1;
    ObjectTable t2 = t1;
    t2.object(0, 5).y = 2;
    history.record(t0, t1, {0, 5});
    history.record(t1, t2, {0, 5});
    ObjectTable table = t2;
    history.undo(table);
    ASSERT_EQ(table, t1);

    const ObjectTable saved = read_back(t1);
    // Absorbs a save made while a redo step is waiting. That step must still lead to t2, and
    // undoing it must return to the saved table.
    ASSERT_EQ(history.absorb(t1, saved), nullptr);
    table = saved;
    history.redo(table);
    EXPECT_EQ(table, t2);
    history.undo(table);
    EXPECT_EQ(table, saved);
    history.undo(table);
    EXPECT_EQ(table, t0);
}

TEST(EditHistory, AReadBackThatUndoesTheLastStepLeavesNoEmptyStep) {
    EditHistory history;
    ObjectTable t0;
    // A count of 1 with no object in use: the read-back of t1 keeps this count, so saved equals
    // t0.
    t0.tile(2).object_count = 1;
    ObjectTable t1 = t0;
    t1.object(2, 2).in_use = true;  // an all-zero object: the save writes zeros, the read-back drops it
    history.record(t0, t1, {2, 2});
    const ObjectTable saved = read_back(t1);
    ASSERT_EQ(saved, t0);
    // The only step now changes nothing between saved and t0, so absorb removes it, records
    // included.
    ASSERT_EQ(history.absorb(t1, saved), nullptr);
    EXPECT_FALSE(history.can_undo());
    EXPECT_EQ(history.change_count(), 0u);
}

// --- many random steps against the tables they came from ----------------------------------------

// A model of what the history must give: the tables themselves, newest last.
struct Model {
    // states[cursor] is the current table; tables before it can be reached by undo and those after
    // it by redo.
    std::vector<ObjectTable> states;
    std::size_t cursor = 0;
};

ObjectTable random_edit(const ObjectTable& t, std::mt19937& rng) {
    ObjectTable next = t;
    // One to six changes. Each touches a random record's type, x, y or in_use flag, or sets a
    // random tile's count to 0..64, selected by byte % 5.
    std::uniform_int_distribution<int> tile(0, kTileCount - 1), slot(0, kSlotCount - 1), byte(0, 255), n(1, 6);
    for (int i = n(rng); i > 0; --i) {
        ObjectRecord& r = next.object(tile(rng), slot(rng));
        switch (byte(rng) % 5) {
            case 0: r.type = static_cast<std::uint8_t>(byte(rng)); break;
            case 1: r.x = static_cast<std::uint8_t>(byte(rng)); break;
            case 2: r.y = static_cast<std::uint8_t>(byte(rng)); break;
            case 3: r.in_use = !r.in_use; break;
            default: next.tile(tile(rng)).object_count = static_cast<std::uint8_t>(byte(rng) % 65); break;
        }
    }
    return next;
}

// The fixed seed keeps the run repeatable. The history keeps 20 steps, so the model keeps at most
// 21 tables.
TEST(EditHistory, RandomEditsUndosRedosAndSavesMatchTheTablesTheyCameFrom) {
    std::mt19937 rng(20240611);
    EditHistory history(20);
    Model model{{sample_table()}, 0};
    ObjectTable table = model.states[0];
    std::uniform_int_distribution<int> action(0, 9);
    for (int i = 0; i < 3000; ++i) {
        // Values 0 to 3 edit, 4 and 5 undo, 6 and 7 redo, and 8 and 9 save, so edits come up 40%
        // of the time.
        const int a = action(rng);
        if (a < 4) {  // an edit
            const ObjectTable next = random_edit(table, rng);
            ASSERT_EQ(history.record(table, next, {0, 0}), nullptr);
            // Random changes can cancel out, for example in_use toggled twice. Such an edit
            // records nothing, and the model must not grow either.
            if (next == table) continue;
            // Cuts off the redo tables, as record drops the undone steps.
            model.states.resize(model.cursor + 1);
            model.states.push_back(next);
            // Past 21 tables the oldest goes, matching the 20-step limit.
            if (model.states.size() > 21) model.states.erase(model.states.begin());
            model.cursor = model.states.size() - 1;
            table = next;
        } else if (a < 6) {
            const bool moved = history.undo(table).has_value();
            ASSERT_EQ(moved, model.cursor > 0) << i;
            if (moved) --model.cursor;
        } else if (a < 8) {
            const bool moved = history.redo(table).has_value();
            ASSERT_EQ(moved, model.cursor + 1 < model.states.size()) << i;
            if (moved) ++model.cursor;
        } else {  // a save: the table packed in place
            const ObjectTable saved = read_back(table);
            ASSERT_EQ(history.absorb(table, saved), nullptr);
            // The save replaces the current table with its packed read-back, as absorb does inside
            // the history.
            model.states[model.cursor] = saved;
            // A step that now changes nothing is no step any more.
            for (std::size_t k = model.states.size() - 1; k > 0; --k) {
                if (model.states[k] != model.states[k - 1]) continue;
                model.states.erase(model.states.begin() + static_cast<std::ptrdiff_t>(k));
                // If the removed table was at or before the cursor, the cursor moves back one so
                // it still names the same table. When k equals cursor, the table before it is
                // identical anyway.
                if (k <= model.cursor) --model.cursor;
            }
            table = saved;
        }
        // After every action, the table and both step counts must agree with the model, which pins
        // down what each undo and redo restores.
        ASSERT_EQ(table, model.states[model.cursor]) << "after action " << i;
        ASSERT_EQ(history.undo_count(), model.cursor) << i;
        ASSERT_EQ(history.redo_count(), model.states.size() - 1 - model.cursor) << i;
    }
}

}  // namespace
}  // namespace kvr
