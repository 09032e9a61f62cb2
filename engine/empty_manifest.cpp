#include "engine/manifest.h"

// One zeroed record stands in for the array, which C++ does not allow to be empty.
const ManifestEntry g_manifest[1] = {};
const std::int32_t g_manifestCount = 0;
