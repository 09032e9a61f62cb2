// The registry calls judged against Wine, in a key of their own below HKEY_CURRENT_USER.
#include <cstring>
#include <string>

#include "tests/contract/contract_fixture.h"
#include "tests/contract/known_differences.h"

namespace pg::contract {
namespace {

// Two tests drive the registry API through creating, opening, setting, querying and deleting, and
// hand each outcome as a short text to ExpectAnswer beside the answer expected, "ok" or "fail"
// with the Win32 error number. Setup steps that later answers rest on use ASSERT_EQ instead, which
// ends the test at once. Within a test the order of calls matters, because many answers depend on
// the keys, values and sizes that earlier calls left.
constexpr const char* kKey = "Software\\PgContract";

class RegistryContractTest : public ContractTest {
  protected:
    void SetUp() override {
        ContractTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it is asked for here
        // before the registry is touched.
        if (IsSkipped()) return;
        // An interrupted run may have left Sub\Deeper behind, and the first test would then get
        // disposition 2 where it expects 1.
        DeleteTree();
    }
    void TearDown() override {
        if (!IsSkipped()) DeleteTree();
        ContractTest::TearDown();
    }
    // The test's key and what lies below it, deepest first (RegDeleteKeyA takes leaves).
    static void DeleteTree() {
        // The empty suffix names kKey itself and so comes last. Results are ignored because a
        // listed key may well not exist, as on a first run.
        for (const char* sub : {"\\Sub\\Deeper", "\\Sub", ""}) {
            RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kKey) + sub).c_str());
        }
    }
    // Missing parents are created along with the last key. A failure is recorded with EXPECT_EQ,
    // since ASSERT_EQ cannot be used in a function that returns a value, and the caller then gets
    // whatever handle the call left, at first null. The caller closes the handle.
    static HKEY Create(const std::string& subKey, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        DWORD ignored = 0;
        EXPECT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, disposition ? disposition : &ignored),
            ERROR_SUCCESS)
            << subKey;
        return key;
    }
};

TEST_F(RegistryContractTest, KeysAreCreatedOpenedAndDeletedLeafFirst) {
    DWORD disposition = 0;
    HKEY key = Create(std::string(kKey) + "\\Sub\\Deeper", &disposition);
    // Disposition 1 is REG_CREATED_NEW_KEY and 2, expected from the repeated call below, is
    // REG_OPENED_EXISTING_KEY.
    ExpectAnswer("RegCreateKeyExA of a new key", std::to_string(disposition), "1");
    RegCloseKey(key);
    key = Create(std::string(kKey) + "\\Sub\\Deeper", &disposition);
    ExpectAnswer("RegCreateKeyExA of an existing key", std::to_string(disposition), "2");
    ExpectAnswer("RegCloseKey", RegOutcome(RegCloseKey(key)), "ok");

    HKEY opened = nullptr;
    ExpectAnswer("RegOpenKeyExA of a missing key",
                 RegOutcome(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\PgContract\\None", 0,
                                          KEY_READ, &opened)),
                 "fail 2");
    ExpectAnswer("RegOpenKeyExA, case folded",
                 RegOutcome(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\pgcontract\\SUB", 0,
                                          KEY_READ, &opened)),
                 "ok");
    RegCloseKey(opened);

    // This must run while Sub still exists: it is the subkey that makes the deletion fail with 5,
    // ERROR_ACCESS_DENIED.
    ExpectAnswer("RegDeleteKeyA of a key with subkeys",
                 RegOutcome(RegDeleteKeyA(HKEY_CURRENT_USER, kKey)), "fail 5");
    ExpectAnswer("RegDeleteKeyA of a missing key",
                 RegOutcome(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\PgContract\\None")),
                 "fail 2");
    ExpectAnswer("RegDeleteKeyA of a leaf",
                 RegOutcome(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\PgContract\\Sub\\Deeper")),
                 "ok");
    ExpectAnswer("RegCloseKey null", RegOutcome(RegCloseKey(nullptr)), "fail 6");
}

TEST_F(RegistryContractTest, ValuesRoundTripWithTheSizeRule) {
    HKEY key = Create(kKey);
    const char text[] = "C:\\Program Files\\Pelm";
    ASSERT_EQ(
        RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
        ERROR_SUCCESS);
    // The text fills the first 22 bytes and zeros the rest. The expected size of 300 shows that a
    // REG_SZ keeps the byte count it was given and is not cut at its first terminator.
    BYTE buffer300[300] = {};
    std::memcpy(buffer300, text, sizeof text);
    ASSERT_EQ(RegSetValueExA(key, "Buffer", 0, REG_SZ, buffer300, sizeof buffer300), ERROR_SUCCESS);
    const DWORD number = 0x12345678;
    ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
    // An empty name addresses the key's default value. The 8 bytes are seven letters and the
    // terminator.
    ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8),
              ERROR_SUCCESS);

    // "type size" of a query with no buffer, then the bytes of a query with room enough.
    const struct {
        const char* name;
        const char* sized;
        // Built with explicit lengths, since the data holds zero bytes that a plain C string
        // conversion would stop at.
        std::string bytes;
    } values[] = {
        {"Text", "1 22", std::string(text, sizeof text)},
        {"Buffer", "1 300", std::string(reinterpret_cast<char*>(buffer300), sizeof buffer300)},
        {"Number", "4 4", std::string(reinterpret_cast<const char*>(&number), sizeof number)},
        {"", "1 8", std::string("default", 8)},
    };
    for (const auto& v : values) {
        DWORD type = 0, size = 0;
        const std::string scenario = std::string("RegQueryValueExA \"") + v.name + "\"";
        // The query runs in a statement of its own because it fills type and size, which the text
        // below reads; operands of one + expression have no fixed order.
        const std::string sized =
            RegOutcome(RegQueryValueExA(key, v.name, nullptr, &type, nullptr, &size));
        ExpectAnswer(scenario + " for its size",
                     sized + " " + std::to_string(type) + " " + std::to_string(size),
                     std::string("ok ") + v.sized);
        BYTE data[400];
        // The size goes in as the buffer's capacity and comes out as the bytes stored, so it is
        // set again after the size query. 400 leaves room for the largest value, 300.
        size = sizeof data;
        ASSERT_EQ(RegQueryValueExA(key, v.name, nullptr, &type, data, &size), ERROR_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), v.bytes) << v.name;
    }

    BYTE small[4] = {'#', '#', '#', '#'};
    DWORD size = sizeof small;
    const std::string tooSmall =
        RegOutcome(RegQueryValueExA(key, "Text", nullptr, nullptr, small, &size));
    // 234 is ERROR_MORE_DATA: four bytes cannot take the 22 of "Text", and size comes back as the
    // amount needed.
    ExpectAnswer("RegQueryValueExA into a buffer too small", tooSmall + " " + std::to_string(size),
                 "fail 234 22");
    // The failed query left 22 here, which would overstate the four-byte buffer.
    size = sizeof small;
    ExpectAnswer("RegQueryValueExA of a missing value",
                 RegOutcome(RegQueryValueExA(key, "None", nullptr, nullptr, small, &size)),
                 "fail 2");
    ExpectAnswer("RegDeleteValueA", RegOutcome(RegDeleteValueA(key, "Number")), "ok");
    ExpectAnswer("RegDeleteValueA of a missing value", RegOutcome(RegDeleteValueA(key, "Number")),
                 "fail 2");
    RegCloseKey(key);

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    ExpectAnswer("RegSetValueExA through a key opened for reading",
                 RegOutcome(RegSetValueExA(readOnly, "X", 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&number), 4)),
                 "fail 5");
    ExpectAnswer("RegDeleteValueA through a key opened for reading",
                 RegOutcome(RegDeleteValueA(readOnly, "Text")), "fail 5");
    // With a null subkey the value would go into the handle's own key, which was opened without
    // the right to set values.
    ExpectAnswer("RegSetKeyValueA of the own key of a key opened for reading",
                 RegOutcome(RegSetKeyValueA(readOnly, nullptr, "X", REG_SZ, "x", 2)), "fail 5");
    // With a subkey named, the write goes to Sub, opened or created by the call itself, so the
    // handle's read-only access does not stop it.
    ExpectAnswer("RegSetKeyValueA of a subkey of a key opened for reading",
                 RegOutcome(RegSetKeyValueA(readOnly, "Sub", "X", REG_SZ, "x", 2)), "ok");
    RegCloseKey(readOnly);

    // A value of a subkey that does not exist yet (not the one the read-only key's call made
    // above): the subkey is made with it.
    HKEY sub = nullptr;
    ExpectAnswer("RegOpenKeyExA of the subkey before RegSetKeyValueA makes it",
                 RegOutcome(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\PgContract\\Made", 0,
                                          KEY_READ, &sub)),
                 "fail 2");
    ExpectAnswer("RegSetKeyValueA of a new subkey",
                 RegOutcome(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\PgContract\\Made", "Made",
                                            REG_SZ, "made", 5)),
                 "ok");
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\PgContract\\Made", 0, KEY_READ, &sub),
              ERROR_SUCCESS);
    // Five bytes are expected, "made" and its terminator. The zero fill keeps the text conversion
    // below bounded even when the query writes nothing.
    BYTE made[8] = {};
    size = sizeof made;
    const std::string read =
        RegOutcome(RegQueryValueExA(sub, "Made", nullptr, nullptr, made, &size));
    ExpectAnswer("RegQueryValueExA of the value RegSetKeyValueA made",
                 read + " " + std::string(reinterpret_cast<char*>(made)), "ok made");
    RegCloseKey(sub);
}

}  // namespace
}  // namespace pg::contract
