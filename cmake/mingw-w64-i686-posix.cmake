# The test programs of the Windows build (GoogleTest wants std::mutex, which only the -posix
# compilers' thread model has): the same cross build with the -posix compilers.
set(PG_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
