// The editor's undo and redo. Each step keeps only the records one user action changed,
// before and after, so a step is undone or redone exactly and a long history stays small.
// Portable: the main window takes a copy of the table when an action starts and hands both
// tables here when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "editor/data/object_table.h"

namespace kvr {

// The tile and object a step is shown at after it is undone or redone.
struct StepPlace {
    int tile = 0;
    int slot = 0;
    bool operator==(const StepPlace&) const = default;
};

struct RecordChange {
    std::uint8_t tile = 0;
    std::uint8_t slot = 0;
    ObjectRecord before;
    ObjectRecord after;
};

struct CountChange {
    std::uint8_t tile = 0;
    std::uint8_t before = 0;
    std::uint8_t after = 0;
};

struct EditStep {
    std::vector<RecordChange> records;  // ordered by tile, then slot
    std::vector<CountChange> counts;    // ordered by tile
    StepPlace place;
    int group = 0;

    bool empty() const { return records.empty() && counts.empty(); }
};

// Steps kept: the oldest goes when a new one would pass either limit. The record limit
// holds a hundred Replace All passes over every slot of every tile.
inline constexpr std::size_t kHistorySteps = 100;
inline constexpr std::size_t kHistoryRecords = kHistorySteps * kTileCount * kSlotCount;

class EditHistory {
public:
    explicit EditHistory(std::size_t max_steps = kHistorySteps, std::size_t max_records = kHistoryRecords);

    // Records what turned `before` into `after` as a new step and drops the steps that were
    // undone. `acting_at` is the tile and object the user was at. A `group` other than 0 lets
    // a change join the newest step when that step has the same group and place and nothing
    // sealed it (the keystrokes typed into one box, the moves of one drag). Nothing is
    // recorded when the tables are equal. A step larger than the record limit, or one there
    // is no memory for, is refused: the history stays as it was and the reason is returned.
    const char* record(const ObjectTable& before, const ObjectTable& after, StepPlace acting_at, int group = 0);

    // The next change starts a step of its own.
    void seal() { open_ = false; }

    // Puts the records of the step before the cursor back as they were before it (undo) or
    // as they were after the next one (redo). The place to show, or nothing at either end.
    std::optional<StepPlace> undo(ObjectTable& table);
    std::optional<StepPlace> redo(ObjectTable& table);

    // A change the user did not make as an action of their own (the Save command reading
    // back the file it packed): folded into the steps on either side of the cursor, so that
    // undo and redo still give exactly the tables they gave before it.
    const char* absorb(const ObjectTable& before, const ObjectTable& after);

    void clear();

    bool can_undo() const { return cursor_ > 0; }
    bool can_redo() const { return cursor_ < steps_.size(); }
    std::size_t undo_count() const { return cursor_; }
    std::size_t redo_count() const { return steps_.size() - cursor_; }
    // Records and counts held by every step together: what the history's memory grows with.
    std::size_t change_count() const { return changes_; }

private:
    void drop_oldest();
    void replace_step(std::size_t index, EditStep step);

    std::deque<EditStep> steps_;
    std::size_t cursor_ = 0;    // steps before it are done, steps from it on were undone
    bool open_ = false;         // the newest step may still take changes of its group
    std::size_t changes_ = 0;
    std::size_t max_steps_;
    std::size_t max_records_;
};

// What turns `before` into `after`, record by record. `place` is left at its default.
EditStep difference(const ObjectTable& before, const ObjectTable& after);

// One step doing `first` and then `second` (which starts from the table `first` left).
// Records that end as they began drop out.
EditStep compose(const EditStep& first, const EditStep& second);

// The step that undoes `step`.
EditStep inverse(const EditStep& step);

// The place a step is shown at: the object the user acted on when the step changed it,
// else the first object it changed on the user's tile, else the first object it changed.
StepPlace shown_place(const EditStep& step, StepPlace acting_at);

}  // namespace kvr
