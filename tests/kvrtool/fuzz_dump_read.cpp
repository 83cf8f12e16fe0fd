// Any text given to kvrtool build: read in each format without a fault of memory or a
// crash; a table that reads is written out in full and reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/kvrtool/dump.h"
#include "tools/kvrtool/dump_read.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_dump_read: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (kvr::tool::DumpFormat format : {kvr::tool::DumpFormat::Text, kvr::tool::DumpFormat::Csv, kvr::tool::DumpFormat::Json}) {
        kvr::ObjectTable table;
        table.object(1, 1).type = 99;
        const kvr::ObjectTable before = table;
        kvr::tool::ReadFault fault;
        if (!kvr::tool::read_dump(text, format, table, fault)) {
            require(table == before, "a failed read changed the table");
            require(!fault.reason.empty(), "a failed read without a reason");
            continue;
        }
        // Back through the format it came in and through text (a full dump is long: two
        // formats keep the runs quick).
        for (kvr::tool::DumpFormat again : {format, kvr::tool::DumpFormat::Text}) {
            const std::string written = kvr::tool::dump_table(table, again, true);
            kvr::ObjectTable back;
            require(kvr::tool::read_dump(written, again, back, fault), "a written dump does not read back");
            require(back == table, "a written dump reads back as another table");
        }
    }
    return 0;
}
