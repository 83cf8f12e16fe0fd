/*
 * Keeps an undo and redo history for an object table as steps, each a list of per-slot record
 * changes and per-tile count changes that hold both the before and the after value. difference
 * turns two table snapshots into a step, compose chains two steps and inverse swaps their
 * direction. EditHistory holds the steps in a deque with a cursor: steps before the cursor are
 * done and steps from it on are undone. changes_ holds the total size of all steps and is kept
 * current by replace_step, drop_oldest and the erasing code in record.
 */
#include "editor/data/edit_history.h"

#include <algorithm>
#include <new>
#include <utility>

namespace kvr {

namespace {

const char kTooLarge[] = "the change is larger than the undo history can hold";
const char kNoMemory[] = "there is not enough memory to keep the change for undo";

// Orders record changes by tile, then slot. difference emits records in this order, and
// merge_changes relies on both of its inputs being sorted by it.
bool key_less(const RecordChange& a, const RecordChange& b) {
    return a.tile != b.tile ? a.tile < b.tile : a.slot < b.slot;
}

// This is what max_records_ limits: one unit for each record change and one for each count change.
std::size_t size_of(const EditStep& step) { return step.records.size() + step.counts.size(); }

// Merges two lists ordered by key: a key in both takes its `before` from the first and its
// `after` from the second. Entries that end as they began are left out.
template <typename Change, typename Less>
std::vector<Change> merge_changes(const std::vector<Change>& first, const std::vector<Change>& second, Less less) {
    std::vector<Change> out;
    out.reserve(first.size() + second.size());
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() || b != second.end()) {
        Change c;
        // Example: first holds (1,2): A→B and second holds (1,2): B→C and (1,3): D→E. The result
        // is (1,2): A→C and (1,3): D→E, and if C equals A the (1,2) entry is dropped.
        if (b == second.end() || (a != first.end() && less(*a, *b))) {
            c = *a++;
        } else if (a == first.end() || less(*b, *a)) {
            c = *b++;
        } else {
            c = *a++;
            c.after = b->after;
            ++b;
        }
        // Dropping entries that change nothing lets compose return an empty step when the second
        // change undoes the first.
        if (!(c.before == c.after)) out.push_back(c);
    }
    return out;
}

}  // namespace

// Only tiles that differ are scanned slot by slot. place and group are left at their defaults for
// the caller to set.
EditStep difference(const ObjectTable& before, const ObjectTable& after) {
    EditStep step;
    for (int t = 0; t < kTileCount; ++t) {
        const TileRecord& was = before.tile(t);
        const TileRecord& now = after.tile(t);
        if (was == now) continue;
        const auto tile = static_cast<std::uint8_t>(t);
        if (was.object_count != now.object_count) step.counts.push_back({tile, was.object_count, now.object_count});
        for (int k = 0; k < kSlotCount; ++k) {
            if (was.object(k) == now.object(k)) continue;
            step.records.push_back({tile, static_cast<std::uint8_t>(k), was.object(k), now.object(k)});
        }
    }
    return step;
}

// The place and group come from the first step. Both inputs must be in key order.
EditStep compose(const EditStep& first, const EditStep& second) {
    EditStep out;
    out.place = first.place;
    out.group = first.group;
    out.records = merge_changes(first.records, second.records, key_less);
    out.counts = merge_changes(first.counts, second.counts,
                               [](const CountChange& a, const CountChange& b) { return a.tile < b.tile; });
    return out;
}

EditStep inverse(const EditStep& step) {
    EditStep out = step;
    for (RecordChange& c : out.records) std::swap(c.before, c.after);
    for (CountChange& c : out.counts) std::swap(c.before, c.after);
    return out;
}

// Prefers acting_at when the step changes that exact slot, then the first change on the same tile,
// then the step's first change. Example: acting_at (4,2) with records (3,0) and (4,5) gives (4,5).
StepPlace shown_place(const EditStep& step, StepPlace acting_at) {
    if (step.records.empty()) return acting_at;
    const RecordChange* first_on_tile = nullptr;
    for (const RecordChange& c : step.records) {
        if (c.tile != acting_at.tile) continue;
        if (c.slot == acting_at.slot) return acting_at;
        if (first_on_tile == nullptr) first_on_tile = &c;
    }
    const RecordChange& shown = first_on_tile != nullptr ? *first_on_tile : step.records.front();
    return {shown.tile, shown.slot};
}

// At least one step is kept. Because the new step's own size has already been checked against
// max_records_, the trimming loop in record always stops with that step still present.
EditHistory::EditHistory(std::size_t max_steps, std::size_t max_records)
    : max_steps_(std::max<std::size_t>(max_steps, 1)), max_records_(max_records) {}

const char* EditHistory::record(const ObjectTable& before, const ObjectTable& after, StepPlace acting_at, int group) {
    try {
        EditStep step = difference(before, after);
        if (step.empty()) return nullptr;
        step.group = group;
        step.place = shown_place(step, acting_at);

        // A change joins the last step only if it is grouped, the step is still open, nothing is
        // undone, and the group and place both match.
        const bool joins = group != 0 && open_ && cursor_ == steps_.size() && cursor_ > 0 &&
                           steps_.back().group == group && steps_.back().place == acting_at;
        if (joins) {
            EditStep joined = compose(steps_.back(), step);
            // The limit is checked before replace_step, so on failure the old step stays as it
            // was.
            if (size_of(joined) > max_records_) return kTooLarge;
            if (joined.empty()) {
                // The keystrokes took the box back to where it began: no step is left.
                changes_ -= size_of(steps_.back());
                steps_.pop_back();
                --cursor_;
                open_ = false;
                return nullptr;
            }
            replace_step(steps_.size() - 1, std::move(joined));
            return nullptr;
        }

        if (size_of(step) > max_records_) return kTooLarge;
        // Added first (a deque's push_back changes nothing when it fails), then the undone
        // steps between the cursor and the new one go.
        steps_.push_back(std::move(step));
        // The undone steps lie at cursor_ up to one before the new step. Example: with 5 steps and
        // cursor_ at 3, the push makes 6, indices 3 and 4 are erased, and cursor_ becomes 4.
        for (std::size_t i = cursor_; i + 1 < steps_.size(); ++i) changes_ -= size_of(steps_[i]);
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(cursor_), steps_.end() - 1);
        changes_ += size_of(steps_.back());
        cursor_ = steps_.size();
        while (steps_.size() > max_steps_ || changes_ > max_records_) drop_oldest();
        // Only a group opens a step for later changes; the place must match exactly too,
        // so a drag or a box on one object never runs on into another object's step.
        open_ = group != 0 && steps_.back().place == acting_at;
        return nullptr;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

// Clearing open_ makes the next grouped edit start a fresh step instead of joining one across the
// undo.
std::optional<StepPlace> EditHistory::undo(ObjectTable& table) {
    open_ = false;
    if (cursor_ == 0) return std::nullopt;
    const EditStep& step = steps_[--cursor_];
    for (const RecordChange& c : step.records) table.object(c.tile, c.slot) = c.before;
    for (const CountChange& c : step.counts) table.tile(c.tile).object_count = c.before;
    return step.place;
}

std::optional<StepPlace> EditHistory::redo(ObjectTable& table) {
    open_ = false;
    if (cursor_ == steps_.size()) return std::nullopt;
    const EditStep& step = steps_[cursor_++];
    for (const RecordChange& c : step.records) table.object(c.tile, c.slot) = c.after;
    for (const CountChange& c : step.counts) table.tile(c.tile).object_count = c.after;
    return step.place;
}

// Folds an edit made outside the history into the steps next to the cursor. The last done step is
// extended to end at the new table, and the first undone step is made to start from it.
const char* EditHistory::absorb(const ObjectTable& before, const ObjectTable& after) {
    open_ = false;
    try {
        const EditStep change = difference(before, after);
        if (change.empty() || steps_.empty()) return nullptr;
        // Both neighbours are built before either is replaced: all or nothing.
        std::optional<EditStep> done, undone;
        if (cursor_ > 0) done = compose(steps_[cursor_ - 1], change);
        if (cursor_ < steps_.size()) {
            undone = compose(inverse(change), steps_[cursor_]);
            // compose takes its place and group from inverse(change), which has none, so they are
            // restored from the original step.
            undone->place = steps_[cursor_].place;
            undone->group = steps_[cursor_].group;
        }
        if ((done && size_of(*done) > max_records_) || (undone && size_of(*undone) > max_records_)) return kTooLarge;
        if (undone) replace_step(cursor_, std::move(*undone));
        if (done) replace_step(cursor_ - 1, std::move(*done));
        // A neighbour that the change made empty changes nothing any more.
        for (std::size_t i = steps_.size(); i-- > 0;) {
            if (!steps_[i].empty()) continue;
            steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < cursor_) --cursor_;
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

void EditHistory::clear() {
    steps_.clear();
    cursor_ = 0;
    open_ = false;
    changes_ = 0;
}

void EditHistory::drop_oldest() {
    changes_ -= size_of(steps_.front());
    steps_.pop_front();
    if (cursor_ > 0) --cursor_;
}

void EditHistory::replace_step(std::size_t index, EditStep step) {
    // Keeps changes_ equal to the sum of the sizes of all steps.
    changes_ = changes_ - size_of(steps_[index]) + size_of(step);
    steps_[index] = std::move(step);
}

}  // namespace kvr
