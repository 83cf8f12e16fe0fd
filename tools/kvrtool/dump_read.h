// kvrtool build: a dump (text, CSV or JSON) read back into an object table.
//
// Every listed slot gets the values of its line; slots not listed stay empty. A tile whose
// count is not given gets the number of its slots in use, as the Save command counts them.
// A fault stops the reading: an unknown tile, a slot outside 0..63, a type that is neither a
// number nor a name, x, y, orientation or count outside 0..255, a slot or count given twice,
// a slot not in use that holds values, a line that is not a record.
#pragma once

#include <string>
#include <string_view>

#include "editor/data/object_table.h"
#include "tools/kvrtool/dump.h"

namespace kvr::tool {

struct ReadFault {
    int line = 0;  // 1-based; 0 when the fault belongs to no line
    std::string reason;
};

// The format of a dump from its first characters: '[' begins JSON, a first line that
// begins "tile," is CSV, anything else is text.
DumpFormat detect_dump_format(std::string_view input);

// Reads the whole input. On failure returns false, leaves `table` untouched and describes
// the first fault.
bool read_dump(std::string_view input, DumpFormat format, ObjectTable& table, ReadFault& fault);

}  // namespace kvr::tool
