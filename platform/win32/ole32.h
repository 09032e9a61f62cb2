// OLE32 and the shell's link object: the few COM pieces the installer uses.
#pragma once

#include "platform/win32/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using CLSID = GUID;
using IID = GUID;
using REFCLSID = const CLSID&;
using REFIID = const IID&;
using LPCOLESTR = const WCHAR*;

// The scalar fields are compared first, then the eight bytes of Data4; the first difference ends
// it with false. CLSID and IID are aliases of GUID, so it serves both.
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Declaration order fixes the vtable slots: these three come first, and a derived interface's
// methods follow. Reordering them breaks callers built against the old order.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    // Protected, so delete through an interface pointer does not compile and a reference is given
    // up with Release. Non-virtual, so it takes no vtable slot.
    ~IUnknown() = default;
};

// The shell's task allocator.
struct IMalloc : IUnknown {
    virtual void* Alloc(std::size_t size) = 0;
    virtual void Free(void* block) = 0;

  protected:
    ~IMalloc() = default;
};

struct IShellLinkA : IUnknown {
    virtual HRESULT SetPath(LPCSTR file) = 0;
    virtual HRESULT GetPath(LPSTR file, int maxPath) = 0;

  protected:
    ~IShellLinkA() = default;
};

// A sibling of IShellLinkA, not a base of it: get one from the other with QueryInterface, not a
// cast.
struct IPersistFile : IUnknown {
    // The name is WCHAR text, while IShellLinkA takes char paths, so a char path must be converted
    // first.
    virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;

  protected:
    ~IPersistFile() = default;
};

extern "C" {

extern const IID IID_IUnknown;
extern const CLSID CLSID_ShellLink;  // {00021401-0000-0000-C000-000000000046}
extern const IID IID_IShellLinkA;    // {000214EE-0000-0000-C000-000000000046}
extern const IID IID_IPersistFile;   // {0000010B-0000-0000-C000-000000000046}

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object);

}  // extern "C"
