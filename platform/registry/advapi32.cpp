// The registry calls over the two hive files of the machine root. Handles come from a table;
// a handle that is not in it (closed, never opened) is refused, never followed.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/files/machine.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

constexpr LONG kErrorBadPathname = 161;
constexpr LONG kErrorKeyDeleted = 1018;
// The limit counts bytes without the terminator and is inclusive: a name of 16383 passes
// ValidValueName, one of 16384 is refused.
constexpr std::size_t kMaxValueName = 16383;

// The two hives a key can live in. HKEY_CLASSES_ROOT has no kind of its own, since Resolve maps it
// into the Machine hive.
enum class HiveKind { Machine, User };

// What a handle stands for: a place in a hive, not a pointer to a key. Each call looks the path up
// again, so the key may vanish while the handle stays in the table, and the handle works again if
// a key is later made at the same path.
struct OpenKey {
    HiveKind hive;
    std::string hivePath;  // fixed when opened: the key stays in the root it was opened in
    std::string path;      // relative to the hive's root; "" for the root key
    // The rights asked for at opening. The calls that read, set or delete a value through the
    // handle, or create a key below it, test these bits.
    REGSAM access;
};

// Guards the handle table and the handle counter, and is held across the hive reads and changes
// too. It is not recursive, so the helpers below rely on the caller's lock and must not take it
// themselves.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<UINT_PTR, OpenKey>& Handles() {
    static std::map<UINT_PTR, OpenKey> handles;
    return handles;
}

UINT_PTR& NextHandle() {
    static UINT_PTR next = 0x1000;  // never reused, so a stale handle stays invalid
    return next;
}

const char* RootNameOf(HiveKind hive) {
    return hive == HiveKind::Machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Asked anew at each use of a predefined root, whereas a key from the table keeps the path it was
// opened with.
std::string HivePathOf(HiveKind hive) {
    return hive == HiveKind::Machine ? pg::machine::SystemHivePath() : pg::machine::UserHivePath();
}

// What a handle refers to: a predefined root or an entry of the table.
bool Resolve(HKEY key, OpenKey* out, bool* predefined) {
    auto value = reinterpret_cast<UINT_PTR>(key);
    *predefined = true;
    if (key == HKEY_LOCAL_MACHINE) {
        *out = OpenKey{HiveKind::Machine, HivePathOf(HiveKind::Machine), "", KEY_ALL_ACCESS};
        return true;
    }
    if (key == HKEY_CURRENT_USER) {
        *out = OpenKey{HiveKind::User, HivePathOf(HiveKind::User), "", KEY_ALL_ACCESS};
        return true;
    }
    if (key == HKEY_CLASSES_ROOT) {
        *out = OpenKey{HiveKind::Machine, HivePathOf(HiveKind::Machine), "Software\\Classes",
                       KEY_ALL_ACCESS};
        return true;
    }
    *predefined = false;
    // The entry is copied out, so the caller's OpenKey does not depend on the table entry staying
    // there.
    auto it = Handles().find(value);
    if (it == Handles().end()) return false;
    *out = it->second;
    return true;
}

// The full path of subKey below base; false for a malformed name. One trailing backslash is
// tolerated.
bool JoinSubKey(const std::string& base, const char* subKey, std::string* out) {
    // A null subKey counts as empty and names the base itself. With base "Software\Classes", the
    // subkey ".txt\" gives "Software\Classes\.txt".
    std::string sub = subKey ? subKey : "";
    if (!sub.empty() && sub.back() == '\\') sub.pop_back();
    if (!pg::registry::IsValidKeyPath(sub)) return false;
    // The hive's root has the path "", so a separator is put in only when both parts are
    // non-empty; otherwise the result would begin or end with a backslash.
    if (base.empty()) {
        *out = sub;
    } else {
        *out = sub.empty() ? base : base + "\\" + sub;
    }
    return true;
}

// Stores a copy of the key under a fresh value: 0x1000 first, then 0x1004, 0x1008 and so on.
// Opening the same key twice gives two handles, each with its own access and each to be closed.
// The caller holds the registry mutex.
HKEY AddHandle(const OpenKey& key) {
    UINT_PTR value = NextHandle();
    NextHandle() += 4;
    Handles().emplace(value, key);
    return reinterpret_cast<HKEY>(value);
}

// The hive the key is in, or why its file cannot be read.
LONG Read(const OpenKey& key, std::shared_ptr<const pg::registry::Hive>* hive) {
    return pg::registry::ReadHiveFile(key.hivePath, RootNameOf(key.hive), hive);
}

// The error for a key that is not in the hive: a predefined root's subtree (HKCR) may simply
// not exist yet; an opened key has been deleted since.
LONG MissingKeyError(bool predefined) {
    return predefined ? ERROR_FILE_NOT_FOUND : kErrorKeyDeleted;
}

// Lets a test make the named call fail. The registry calls ask this before they take the mutex or
// touch a hive, so an injected failure leaves the hives and the table as they were.
bool FaultInjected(const char* call, LONG* error) {
    if (!pg::faults::ShouldFail(call)) return false;
    *error = static_cast<LONG>(GetLastError());
    // A last error of zero is replaced, since the calls return this value and would otherwise
    // report success without having done anything.
    if (*error == ERROR_SUCCESS) *error = ERROR_ACCESS_DENIED;
    return true;
}

// Checked by the two calls that store a value. A null name passes because it means the key's
// unnamed value, the same as "".
bool ValidValueName(const char* name) {
    if (name == nullptr) return true;
    std::size_t length = std::strlen(name);
    return length <= kMaxValueName && std::strpbrk(name, "\r\n") == nullptr;
}

// The key that subKey names below key, opened with the access asked for. The caller holds the
// registry mutex. Returns ERROR_SUCCESS, or why the names do not resolve.
LONG ResolveSubKey(HKEY key, const char* subKey, REGSAM desired, OpenKey* base, OpenKey* opened,
                   bool* predefined) {
    if (!Resolve(key, base, predefined)) return ERROR_INVALID_HANDLE;
    *opened = *base;
    // The copy carries over the hive and its file. Only the access and the path are replaced,
    // while base keeps the handle's own rights for the caller to test.
    opened->access = desired;
    if (!JoinSubKey(base->path, subKey, &opened->path)) return kErrorBadPathname;
    return ERROR_SUCCESS;
}

}  // namespace

namespace pg::counters {

// Counts table entries, so the predefined roots never show up here; a key opened and not closed
// does.
int OpenKeys() {
    std::lock_guard<std::mutex> guard(RegistryMutex());
    return static_cast<int>(Handles().size());
}

}  // namespace pg::counters

extern "C" {

// Opens an existing key and never creates one. The result is nulled before anything can fail, and
// a handle is added only once the key has been found.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    LONG error = ERROR_SUCCESS;
    if (FaultInjected("RegOpenKeyExA", &error)) return error;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    OpenKey base, opened;
    bool predefined = false;
    error = ResolveSubKey(key, subKey, desired, &base, &opened, &predefined);
    if (error != ERROR_SUCCESS) return error;
    std::shared_ptr<const pg::registry::Hive> hive;
    error = Read(opened, &hive);
    if (error != ERROR_SUCCESS) return error;
    if (hive->Find(opened.path) == nullptr) {
        // An empty subKey reopens the base itself, so its absence means an opened key was deleted
        // (1018) or the HKEY_CLASSES_ROOT subtree is not there yet. A missing named subkey is
        // plainly not found.
        if (opened.path == base.path) return MissingKeyError(predefined);
        return ERROR_FILE_NOT_FOUND;
    }
    *result = AddHandle(opened);
    return ERROR_SUCCESS;
}

// Looks the key up first and changes the hive only when it is absent, so opening an existing key
// needs no right to create. The handle is added last, after the change has succeeded.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired,
                     LPSECURITY_ATTRIBUTES, HKEY* result, LPDWORD disposition) {
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    LONG error = ERROR_SUCCESS;
    if (FaultInjected("RegCreateKeyExA", &error)) return error;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    OpenKey base, opened;
    bool predefined = false;
    error = ResolveSubKey(key, subKey, desired, &base, &opened, &predefined);
    if (error != ERROR_SUCCESS) return error;

    bool created = false;
    std::shared_ptr<const pg::registry::Hive> current;
    error = Read(opened, &current);
    if (error != ERROR_SUCCESS) return error;
    bool exists = current->Find(opened.path) != nullptr;
    current.reset();
    if (!exists) {
        // The right to create is judged by the handle passed in; the access in desired applies
        // only to the new handle.
        if ((base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        error = pg::registry::ModifyHiveFile(opened.hivePath, RootNameOf(opened.hive),
                                             [&](pg::registry::Hive& hive, bool* changed) -> LONG {
                                                 // Without this test, Ensure would make the new key
                                                 // below a base that has been deleted.
                                                 if (!predefined && hive.Find(base.path) == nullptr)
                                                     return kErrorKeyDeleted;
                                                 // The disposition follows what Ensure reports here,
                                                 // not the earlier lookup.
                                                 hive.Ensure(opened.path, &created);
                                                 *changed = created;
                                                 return ERROR_SUCCESS;
                                             });
        if (error != ERROR_SUCCESS) return error;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = AddHandle(opened);
    return ERROR_SUCCESS;
}

// Reads a value, or only its type and size when data is null. In that case the call succeeds and
// dataSize receives the bytes needed.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    if (FaultInjected("RegQueryValueExA", &error)) return error;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    OpenKey opened;
    bool predefined = false;
    if (!Resolve(key, &opened, &predefined)) return ERROR_INVALID_HANDLE;
    if ((opened.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::shared_ptr<const pg::registry::Hive> hive;
    error = Read(opened, &hive);
    if (error != ERROR_SUCCESS) return error;
    const pg::registry::RegKey* found = hive->Find(opened.path);
    if (found == nullptr) return MissingKeyError(predefined);
    const pg::registry::RegValue* value = found->FindValue(valueName ? valueName : "");
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    // Set before the buffer is measured, so a caller told ERROR_MORE_DATA already has the type.
    if (type) *type = value->type;
    auto size = static_cast<DWORD>(value->data.size());
    if (data != nullptr) {
        // A 12-byte value offered an 8-byte buffer leaves the buffer untouched, sets dataSize to
        // 12 and returns ERROR_MORE_DATA, so the caller can retry with enough room.
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (size != 0) std::memcpy(data, value->data.data(), size);
    }
    if (dataSize) *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    // Null data is accepted with a size of zero, which stores an empty value.
    if ((data == nullptr && dataSize != 0) || !ValidValueName(valueName))
        return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    if (FaultInjected("RegSetValueExA", &error)) return error;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    OpenKey opened;
    bool predefined = false;
    if (!Resolve(key, &opened, &predefined)) return ERROR_INVALID_HANDLE;
    if ((opened.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // The bytes are copied out of the caller's buffer here, then moved into the hive by the
    // callback.
    std::string bytes(reinterpret_cast<const char*>(data), dataSize);
    return pg::registry::ModifyHiveFile(
        opened.hivePath, RootNameOf(opened.hive),
        [&](pg::registry::Hive& hive, bool* changed) -> LONG {
            pg::registry::RegKey* target = hive.Find(opened.path);
            if (target == nullptr) {
                // HKEY_CLASSES_ROOT's own key appears with its
                // first value.
                if (!predefined) return kErrorKeyDeleted;
                target = &hive.Ensure(opened.path);
            }
            // Storing what is stored already writes
            // nothing.
            *changed = hive.SetValue(*target, valueName ? valueName : "", type, std::move(bytes));
            return ERROR_SUCCESS;
        });
}

// Sets a value in a subkey without giving out a handle: opened is used for this call only and
// never enters the table.
LONG RegSetKeyValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD type, LPCVOID data,
                     DWORD dataSize) {
    if ((data == nullptr && dataSize != 0) || !ValidValueName(valueName))
        return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    if (FaultInjected("RegSetKeyValueA", &error)) return error;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    OpenKey base, opened;
    bool predefined = false;
    error = ResolveSubKey(key, subKey, KEY_SET_VALUE, &base, &opened, &predefined);
    if (error != ERROR_SUCCESS) return error;
    // A subkey is opened (or made) for the value, as RegCreateKeyExA's access is judged by the
    // key rather than by the handle: only a value of the handle's own key needs its right.
    if (opened.path == base.path && (base.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::string bytes(static_cast<const char*>(data), dataSize);
    return pg::registry::ModifyHiveFile(opened.hivePath, RootNameOf(opened.hive),
                                        [&](pg::registry::Hive& hive, bool* changed) -> LONG {
                                            pg::registry::RegKey* target = hive.Find(opened.path);
                                            bool created = false;
                                            if (target == nullptr) {
                                                // A predefined root's subtree may not exist yet; an
                                                // opened key was deleted. The right to set values
                                                // is all the handle needs, the subkey made or not.
                                                if (!predefined && hive.Find(base.path) == nullptr)
                                                    return kErrorKeyDeleted;
                                                target = &hive.Ensure(opened.path, &created);
                                            }
                                            // Either change counts: a key just made has to be kept
                                            // even if SetValue reports nothing new.
                                            const bool set =
                                                hive.SetValue(*target, valueName ? valueName : "",
                                                              type, std::move(bytes));
                                            *changed = created || set;
                                            return ERROR_SUCCESS;
                                        });
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    LONG error = ERROR_SUCCESS;
    if (FaultInjected("RegDeleteValueA", &error)) return error;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    OpenKey opened;
    bool predefined = false;
    if (!Resolve(key, &opened, &predefined)) return ERROR_INVALID_HANDLE;
    if ((opened.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return pg::registry::ModifyHiveFile(
        opened.hivePath, RootNameOf(opened.hive),
        [&](pg::registry::Hive& hive, bool* changed) -> LONG {
            pg::registry::RegKey* target = hive.Find(opened.path);
            // On HKEY_CLASSES_ROOT a missing subtree answers as a missing value does, with
            // ERROR_FILE_NOT_FOUND; an opened key that is gone answers 1018.
            if (target == nullptr) return MissingKeyError(predefined);
            if (!hive.DeleteValue(*target, valueName ? valueName : "")) return ERROR_FILE_NOT_FOUND;
            *changed = true;
            return ERROR_SUCCESS;
        });
}

// Handles still open on the deleted key stay in the table until closed; queries and changes of
// values through them then answer kErrorKeyDeleted.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (subKey == nullptr || *subKey == '\0') return ERROR_INVALID_PARAMETER;
    LONG error = ERROR_SUCCESS;
    if (FaultInjected("RegDeleteKeyA", &error)) return error;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    OpenKey base;
    bool predefined = false;
    if (!Resolve(key, &base, &predefined)) return ERROR_INVALID_HANDLE;
    std::string path;
    // A subKey of a single backslash passes the empty test above but is trimmed to nothing here,
    // so the path equals the base and the next test refuses it.
    if (!JoinSubKey(base.path, subKey, &path)) return kErrorBadPathname;
    if (path == base.path) return ERROR_INVALID_PARAMETER;  // only a subkey can be deleted
    return pg::registry::ModifyHiveFile(base.hivePath, RootNameOf(base.hive),
                                        [&](pg::registry::Hive& hive, bool* changed) -> LONG {
                                            if (hive.Find(path) == nullptr)
                                                return ERROR_FILE_NOT_FOUND;
                                            // Deletion does not recurse: with "A\B" present,
                                            // deleting "A" is denied until "B" has been deleted.
                                            if (hive.HasSubkeys(path)) return ERROR_ACCESS_DENIED;
                                            *changed = hive.Erase(path);
                                            return ERROR_SUCCESS;
                                        });
}

LONG RegCloseKey(HKEY key) {
    // The predefined roots are not in the table, so closing one succeeds and changes nothing; it
    // can be used again afterwards.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    // Erasing reports how many entries went, so a second close of the same handle finds none and
    // returns ERROR_INVALID_HANDLE.
    return Handles().erase(reinterpret_cast<UINT_PTR>(key)) == 1 ? ERROR_SUCCESS
                                                                 : ERROR_INVALID_HANDLE;
}

}  // extern "C"
