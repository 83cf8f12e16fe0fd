#include "editor/ui/data_file_io.h"

#include <cstdint>
#include <vector>

#include "common/file_io.h"
#include "editor/data/kvr_file.h"

namespace kvr::ui {

namespace {

// The sentence for the user about a file that read_whole_file could not read; `reason` is
// its "path: cause".
std::string read_failure_sentence(const std::string& path, const std::string& reason) {
    const std::string prefix = path + ": ";
    const std::string cause = reason.compare(0, prefix.size(), prefix) == 0 ? reason.substr(prefix.size()) : reason;
    if (cause == "read error") return "The file cannot be read.";
    if (cause.compare(0, 11, "larger than") == 0) {
        return "The file is " + cause + "; a KVR_ZPL.DAT file holds " + std::to_string(kFileSize) + " bytes.";
    }
    if (cause.compare(0, 17, "not enough memory") == 0) return "There is " + cause + ".";
    return "The file cannot be opened (" + cause + ").";
}

}  // namespace

bool read_data_file(const std::string& path, ObjectTable& table, std::string& reason) {
    std::vector<std::uint8_t> image;
    std::string read_reason;
    if (!common::read_whole_file(path, kMaxDataFileBytes, image, read_reason)) {
        reason = read_failure_sentence(path, read_reason);
        return false;
    }
    if (image.size() < kFileSize) {
        reason = "The file holds " + std::to_string(image.size()) + " bytes; a KVR_ZPL.DAT file holds " +
                 std::to_string(kFileSize) + " bytes.";
        return false;
    }
    std::string parse_reason;
    if (!parse_file_image(image.data(), image.size(), table, parse_reason)) {
        reason = parse_reason;
        return false;
    }
    return true;
}

}  // namespace kvr::ui
