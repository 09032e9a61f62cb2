// One table for the kernel handles of every kind (files, find probes, modules, threads).
// A handle is a number that is never given out twice in a process, so a stale or foreign
// handle is refused rather than mistaken for a live one.
#pragma once

#include <memory>

#include "platform/win32/types.h"

namespace pg::handles {

enum class Kind { File, Find, Module, Thread, Other };

// Adds an object; it is freed (and its resource closed, by its deleter) when the handle is
// closed and no lookup holds it any more. Never returns null or INVALID_HANDLE_VALUE.
HANDLE Register(Kind kind, std::shared_ptr<void> object);

// The object behind a live handle of that kind, else null.
std::shared_ptr<void> Lookup(HANDLE handle, Kind kind);
template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle, Kind kind) {
    return std::static_pointer_cast<T>(Lookup(handle, kind));
}

// The kind of a live handle; false when the handle is not live.
bool KindOf(HANDLE handle, Kind* kind);

// Removes a live handle of that kind; false when there is none.
bool Close(HANDLE handle, Kind kind);

// Live handles of one kind.
int Count(Kind kind);

}  // namespace pg::handles
