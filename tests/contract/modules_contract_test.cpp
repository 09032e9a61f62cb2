// LoadLibraryA, GetProcAddress and FreeLibrary on a real DLL, judged against Wine.
#include <string>

#include "tests/contract/contract_fixture.h"
#include "tests/contract/known_differences.h"

namespace pg::contract {
namespace {

using Export = int(WINAPI*)();
Export AsExport(FARPROC proc) {
    return reinterpret_cast<Export>(reinterpret_cast<void (*)()>(proc));
}

class ModulesContractTest : public ContractTest {
  protected:
    void SetUp() override {
        ContractTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // folder and files would still be made.
        if (IsSkipped()) return;
        MakeFolder(at("lib"));
        PlaceProbeDll(at("lib\\pgcontract.dll"));
        // Exists but is no library, so loading it must give 193, not the 126 of a missing file.
        MakeFile(at("lib\\text.dll"), "not a library");
    }
};

TEST_F(ModulesContractTest, LoadsByFullPathOnceAndFindsExportsByName) {
    HMODULE first = LoadLibraryA(at("lib\\pgcontract.dll").c_str());
    ASSERT_NE(first, nullptr) << GetLastError();
    // The same file in another case and with forward slashes must give the same handle and count
    // as a second load.
    HMODULE second = LoadLibraryA("t:/LIB/PGCONTRACT.DLL");
    EXPECT_EQ(first, second);

    auto registerServer = AsExport(GetProcAddress(first, "DllRegisterServer"));
    auto count = AsExport(GetProcAddress(second, "ProbeRegistrations"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(registerServer(), 0);
    EXPECT_EQ(count(), 1);  // one library in the process
    ExpectAnswer("GetProcAddress of a missing export",
                 Outcome(GetProcAddress(first, "DllUnregisterServer") != nullptr), "fail 127");
    ExpectAnswer("GetProcAddress of a null module",
                 Outcome(GetProcAddress(nullptr, "DllRegisterServer") != nullptr), "fail 127");

    // Two loads need two frees: after this one the shared handle must still resolve exports.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(second, "DllRegisterServer"), nullptr);  // still loaded once
    EXPECT_TRUE(FreeLibrary(second));
    ExpectAnswer("FreeLibrary null", Outcome(FreeLibrary(nullptr)), "fail 6");
}

TEST_F(ModulesContractTest, FailedLoadsSayWhy) {
    const struct {
        const char* argument;
        const char* answer;
    } cases[] = {
        {"T:\\lib\\missing.dll", "fail 126"},
        {"T:\\nowhere\\missing.dll", "fail 126"},
        {"T:\\lib\\text.dll", "fail 193"},
        {"Q:\\x.dll", "fail 126"},
    };
    for (const auto& c : cases) {
        HMODULE module = LoadLibraryA(c.argument);
        ExpectAnswer(std::string("LoadLibraryA ") + c.argument, Outcome(module != nullptr),
                     c.answer);
        // Reached when a load succeeds against expectation; freeing it keeps the module from
        // staying loaded for later cases.
        if (module != nullptr) FreeLibrary(module);
    }
}

}  // namespace
}  // namespace pg::contract
