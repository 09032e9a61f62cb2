// The shell's link object: IShellLinkA and IPersistFile on one reference-counted object.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/win32.h"

namespace pg::shell {

class ShellLinkObject final : public IShellLinkA, public IPersistFile {
  public:
    // A new object holding one reference.
    static ShellLinkObject* Create();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    // QueryInterface without the fault seam, for the class factory.
    HRESULT GetInterface(REFIID iid, void** object);
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SetPath(LPCSTR file) override;
    HRESULT GetPath(LPSTR file, int maxPath) override;

    // Writes the link file in the Shell Link binary format, atomically: a reader sees the
    // old file or the new one, never a part.
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override;

  private:
    ShellLinkObject();
    ~ShellLinkObject();

    std::atomic<ULONG> references_{1};
    std::optional<std::string> target_;
    std::u16string currentFile_;
};

// Live link objects, for the resource counters.
int LiveLinkObjects();

}  // namespace pg::shell
