// Resource counters of the file side, for tests.
#include "platform/files/handle_table.h"
#include "platform/testing.h"

namespace pg::counters {
int OpenFindHandles() {
    return pg::handles::Count(pg::handles::Kind::Find);
}
int OpenFileHandles() {
    return pg::handles::Count(pg::handles::Kind::File);
}
}  // namespace pg::counters
