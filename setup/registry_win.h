// The product's entry under the current user's Uninstall key.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "setup/uninstall_entry.h"

namespace setup {

// Everything a key held, to put it back as it was.
struct KeySnapshot {
    bool existed = false;
    struct Value {
        std::string name;
        DWORD type = 0;
        std::string data;
    };
    std::vector<Value> values;
};

KeySnapshot SnapshotKey(const std::string& key);
// Puts the key back as the snapshot saw it: removed when it did not exist.
bool RestoreKey(const std::string& key, const KeySnapshot& snapshot);

// Creates the key (under HKEY_CURRENT_USER) and writes the values; the system's error code.
LONG WriteKeyValues(const std::string& key, const std::vector<RegistryValue>& values);

// Removes the key and what it holds; true when it is gone.
bool DeleteKey(const std::string& key);

// A string value of the key; empty when there is none.
std::string ReadKeyText(const std::string& key, const std::string& name);

}  // namespace setup
