/*
 * Reads, writes, snapshots and deletes keys under HKEY_CURRENT_USER with the ANSI registry calls.
 * SnapshotKey copies a key's values into a KeySnapshot, and RestoreKey later deletes the key and
 * writes those values back. A caller can therefore take a snapshot before it changes a key and
 * restore it if the change fails. Each function opens its own handle through the local Key holder,
 * which closes it on every return path.
 */
#include "setup/registry_win.h"

#include <shlwapi.h>

namespace setup {

namespace {

// Owns one open registry handle and closes it when the enclosing function returns; null means
// nothing was opened.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
};

}  // namespace

KeySnapshot SnapshotKey(const std::string& key) {
    KeySnapshot snapshot;
    Key k;
    // A key that cannot be opened yields a snapshot with existed false and no values, which
    // RestoreKey treats as a key to remove.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k.h) != ERROR_SUCCESS) return snapshot;
    snapshot.existed = true;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD name_size = sizeof name;
        DWORD type = 0, data_size = 0;
        // This first call asks only for the data size. Enumeration ends at the first index that
        // fails, which is normally ERROR_NO_MORE_ITEMS.
        if (RegEnumValueA(k.h, i, name, &name_size, nullptr, &type, nullptr, &data_size) != ERROR_SUCCESS) break;
        std::string data(data_size, '\0');
        // The first call replaced name_size with the name's length, so it is reset to the buffer
        // size before the second call.
        name_size = sizeof name;
        if (RegEnumValueA(k.h, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &data_size) !=
            ERROR_SUCCESS)
            break;
        // The second call reports the bytes it actually wrote, which trims the buffer if the value
        // shrank between the two calls.
        data.resize(data_size);
        snapshot.values.push_back({std::string(name, name_size), type, data});
    }
    return snapshot;
}

bool RestoreKey(const std::string& key, const KeySnapshot& snapshot) {
    // The key is deleted first even when the snapshot has values, so values added after the
    // snapshot do not survive the restore.
    if (!DeleteKey(key)) return false;
    if (!snapshot.existed) return true;
    Key k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k.h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = true;
    // A failed value does not stop the loop: the remaining values are still written, and the
    // result is false.
    for (const KeySnapshot::Value& v : snapshot.values)
        ok &= RegSetValueExA(k.h, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                             static_cast<DWORD>(v.data.size())) == ERROR_SUCCESS;
    return ok;
}

LONG WriteKeyValues(const std::string& key, const std::vector<RegistryValue>& values) {
    Key k;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k.h, nullptr);
    for (const RegistryValue& v : values) {
        // Once creating the key or any write has failed, later values are skipped and that error
        // code is returned.
        if (result != ERROR_SUCCESS) break;
        if (v.is_number) {
            const DWORD number = v.number;
            result = RegSetValueExA(k.h, v.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                    sizeof number);
        } else {
            // The size counts the terminating zero, as REG_SZ data expects: "abc" is written as 4
            // bytes.
            result = RegSetValueExA(k.h, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                                    static_cast<DWORD>(v.text.size() + 1));
        }
    }
    return result;
}

bool DeleteKey(const std::string& key) {
    // The entry has no subkeys of its own; one that someone added goes with it.
    const LONG result = static_cast<LONG>(SHDeleteKeyA(HKEY_CURRENT_USER, key.c_str()));
    // A key that was already absent counts as deleted.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::string ReadKeyText(const std::string& key, const std::string& name) {
    Key k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k.h) != ERROR_SUCCESS) return {};
    char text[4096];
    // One byte is held back so that the text can be terminated even when the stored string lacks
    // its zero.
    DWORD size = sizeof text - 1, type = 0;
    if (RegQueryValueExA(k.h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    text[size] = '\0';
    return text;
}

}  // namespace setup
