// The folder of the last completed install, kept in the registry.
#pragma once

int LoadSavedInstallDir(char* destination);  // char[300]
int SaveInstallDir(const char* path);        // all 300 bytes are stored
