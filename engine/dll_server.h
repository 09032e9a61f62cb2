// Calling a self-registering DLL's own export: DllRegisterServer or DllUnregisterServer.
#pragma once

// Loads the DLL, calls the named export (no arguments, a 32-bit status) and releases the
// library on every way out. 1 when the export was there and returned 0 (S_OK), else 0.
int CallDllServer(const char* path, const char* exportName);
