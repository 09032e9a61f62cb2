// The kernel handle table: other kinds close through CloseHandle; stale and wrong handles
// are refused.
#include <memory>

#include "platform/files/handle_table.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

TEST(HandleTableTest, CloseHandleClosesAThreadLikeObjectOnce) {
    int closed = 0;
    // The deleter counts its runs, so the test sees when the object really dies, and a second run
    // would show as 2.
    std::shared_ptr<void> object(new int(7), [&closed](void* p) {
        ++closed;
        delete static_cast<int*>(p);
    });
    // Moving the pointer leaves the table as sole owner. A copy kept here would hold the object
    // alive past CloseHandle, and closed would still be 0.
    HANDLE handle = handles::Register(handles::Kind::Thread, std::move(object));
    ASSERT_NE(handle, nullptr);
    // Win32 calls report failure with either null or INVALID_HANDLE_VALUE, so a real handle may be
    // neither.
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(handles::Count(handles::Kind::Thread), 1);
    EXPECT_EQ(*handles::LookupAs<int>(handle, handles::Kind::Thread), 7);
    EXPECT_EQ(handles::Lookup(handle, handles::Kind::File), nullptr);  // wrong kind

    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(handles::Lookup(handle, handles::Kind::Thread), nullptr);
    EXPECT_EQ(handles::Count(handles::Kind::Thread), 0);
    EXPECT_EQ(closed, 1);
}

TEST(HandleTableTest, AnObjectInUseOutlivesItsHandle) {
    bool closed = false;
    std::shared_ptr<void> object(new int(1), [&closed](void* p) {
        closed = true;
        delete static_cast<int*>(p);
    });
    HANDLE handle = handles::Register(handles::Kind::Other, std::move(object));
    // The lookup shares ownership: closing the handle drops the table's reference, and the deleter
    // waits until inUse, the last one, is reset.
    auto inUse = handles::Lookup(handle, handles::Kind::Other);
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(closed);
    inUse.reset();
    EXPECT_TRUE(closed);
}

// The first handle is closed before the second is made, the moment a recycled value would turn up.
// Closing the stale one must then fail and leave the second open, which the last close confirms.
TEST(HandleTableTest, HandlesAreNeverReused) {
    HANDLE first = handles::Register(handles::Kind::Other, std::make_shared<int>(1));
    EXPECT_TRUE(CloseHandle(first));
    HANDLE second = handles::Register(handles::Kind::Other, std::make_shared<int>(2));
    EXPECT_NE(first, second);
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

}  // namespace
}  // namespace pg::test
