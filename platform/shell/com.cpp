// OLE32: per-thread initialisation and the one class this machine serves, the shell link.
#include "platform/shell/shell_link_object.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// CoInitialize calls on this thread not yet balanced by CoUninitialize.
thread_local int t_initDepth = 0;

}  // namespace

extern "C" {

const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const CLSID CLSID_ShellLink = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {
    0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {
    0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT CoInitialize(LPVOID /*reserved*/) {
    if (pg::faults::ShouldFail("CoInitialize")) return E_FAIL;
    return t_initDepth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_initDepth > 0) --t_initDepth;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (t_initDepth == 0) return CO_E_NOTINITIALIZED;
    if (pg::faults::ShouldFail("CoCreateInstance")) return REGDB_E_CLASSNOTREG;
    if (!IsEqualGUID(clsid, CLSID_ShellLink) || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;

    pg::shell::ShellLinkObject* link = pg::shell::ShellLinkObject::Create();
    HRESULT result = link->GetInterface(iid, object);
    link->Release();  // the interface asked for holds the only reference, or none is left
    return result;
}

}  // extern "C"

namespace pg::counters {

int LiveComObjects() {
    return pg::shell::LiveLinkObjects();
}
int ComInitDepth() {
    return t_initDepth;
}

}  // namespace pg::counters
