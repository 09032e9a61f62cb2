// Hive files written by hand or by other editors: what the reader does not understand stays in
// its place, byte for byte, through every rewrite; what a person would read, it reads.
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/registry/reg_values.h"
#include "tests/support/machine_fixture.h"

namespace {

using pg::test::ReadHostFile;
using pg::test::ReadValue;
using pg::test::Sz;
using pg::test::WriteHostFile;
using pg::test::WriteValue;

std::string Dword(unsigned v) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

// The lines of a text, each with its end, split at CR LF, LF or a lone CR.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            end += 2;
        } else {
            end += 1;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Whether every line of 'old' but the ones named appears in 'now', in the same order.
::testing::AssertionResult KeepsLines(const std::string& old, const std::string& now,
                                      const std::vector<std::string>& except = {}) {
    std::vector<std::string> fresh = Lines(now);
    std::size_t at = 0;
    for (const std::string& line : Lines(old)) {
        bool skipped = false;
        for (const std::string& e : except) skipped = skipped || line.find(e) != std::string::npos;
        if (skipped) continue;
        // A last line without its end gets one when something follows it.
        bool open = line.back() != '\n' && line.back() != '\r';
        auto same = [&](const std::string& candidate) {
            return open ? candidate.rfind(line, 0) == 0 && Lines(candidate).size() == 1 &&
                              candidate.size() <= line.size() + 2
                        : candidate == line;
        };
        while (at < fresh.size() && !same(fresh[at])) ++at;
        if (at == fresh.size())
            return ::testing::AssertionFailure() << "lost or moved: [" << line << "]\nin:\n" << now;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

class HiveTextTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        ReadValue(HKEY_CURRENT_USER, "Software", "");  // boots the root
    }
    void TearDown() override {
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        MachineTest::TearDown();
    }
};

// Forms another editor writes. Each file is read as a person reads it, and survives, line for
// line, writes to its keys, to new keys, and a deletion.
TEST_P(HiveTextTest, LinesTheReaderDoesNotUnderstandAreKeptInPlace) {
    struct Case {
        const char* name;
        std::string text;
        const char* key;  // where the value below is read
        const char* value;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"comments",
         "REGEDIT4\r\n; written by hand\r\n\r\n[HKEY_CURRENT_USER\\Software\\C]\r\n"
         "; the next one matters\r\n\"V\"=\"1\"\r\n  # not a comment we know\r\n",
         "Software\\C", "V", REG_SZ, Sz("1")},
        {"capital DWORD",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\D]\r\n\"V\"=DWORD:0000002A\r\n",
         "Software\\D", "V", REG_DWORD, Dword(42)},
        {"blank after dword:",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\D]\r\n\"V\"=dword: 2\r\n", "Software\\D",
         "V", REG_DWORD, Dword(2)},
        {"trailing comment",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n\"V\"=\"x\" ; set by the admin\r\n"
         "\"N\"=dword:00000001 ; one\r\n",
         "Software\\T", "V", REG_SZ, Sz("x")},
        {"header with a trailing backslash",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\B\\]\r\n\"V\"=\"b\"\r\n", "Software\\B",
         "V", REG_SZ, Sz("b")},
        {"other roots",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n\"Other\"=\"not here\"\r\n"
         "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n\"Gone\"=-\r\n"
         "[HKEY_CURRENT_USER\\Software\\O]\r\n\"V\"=\"o\"\r\n[HKEY_USERS\\.DEFAULT]\r\n\"U\"="
         "\"u\"\r\n",
         "Software\\O", "V", REG_SZ, Sz("o")},
        {"byte-order mark",
         "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\M]\r\n\"V\"=\"m\"\r\n",
         "Software\\M", "V", REG_SZ, Sz("m")},
        {"CR-only line ends",
         "REGEDIT4\r\r[HKEY_CURRENT_USER\\Software\\R]\r\"V\"=\"r\"\r\"W\"=\"w\"\r", "Software\\R",
         "V", REG_SZ, Sz("r")},
        {"LF line ends, no last one",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\F]\n\"V\"=\"f\"\n\"Last\"=\"l\"", "Software\\F",
         "V", REG_SZ, Sz("f")},
        {"values that do not parse",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\P]\r\n\"Broken\"=hex:zz\r\n"
         "\"Unclosed\"=\"abc\r\n\"V\"=\"p\"\r\ngarbage line\r\n\"E\"=\r\n",
         "Software\\P", "V", REG_SZ, Sz("p")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string hive = pg::machine::UserHivePath();
        WriteHostFile(hive, c.text);
        auto read = ReadValue(HKEY_CURRENT_USER, c.key, c.value);
        ASSERT_EQ(read.status, ERROR_SUCCESS);
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.bytes, c.bytes);

        // A new key: the old text stands unchanged before it (bar a missing last line end).
        ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Added", "A", REG_SZ, Sz("a")),
                  ERROR_SUCCESS);
        std::string now = ReadHostFile(hive);
        EXPECT_TRUE(KeepsLines(c.text, now));
        // A new value in the key, and the value changed: only its own line differs.
        ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, c.key, "Added", REG_SZ, Sz("b")), ERROR_SUCCESS);
        ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, c.key, c.value, REG_SZ, Sz("changed")),
                  ERROR_SUCCESS);
        now = ReadHostFile(hive);
        EXPECT_TRUE(KeepsLines(c.text, now, {std::string("\"") + c.value + "\"="}));
        // Deleting the new key takes only its own lines.
        ASSERT_EQ(pg::test::DeleteValue(HKEY_CURRENT_USER, "Software\\Added", "A"), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Added"), ERROR_SUCCESS);
        now = ReadHostFile(hive);
        EXPECT_TRUE(KeepsLines(c.text, now, {std::string("\"") + c.value + "\"="}));
        EXPECT_EQ(now.find("Software\\Added"), std::string::npos) << now;
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, c.key, c.value).bytes, Sz("changed"));
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, c.key, "Added").bytes, Sz("b"));
    }
}

// A changed value keeps the comment after it; the comment is not part of the data.
TEST_P(HiveTextTest, AChangedValueKeepsItsComment) {
    const std::string hive = pg::machine::UserHivePath();
    WriteHostFile(hive,
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n"
                  "\"V\"=\"x\" ; set by the admin\r\n");
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\T", "V", REG_SZ, Sz("y")), ERROR_SUCCESS);
    EXPECT_NE(ReadHostFile(hive).find("\r\n\"V\"=\"y\" ; set by the admin\r\n"), std::string::npos)
        << ReadHostFile(hive);
}

// A backslash at the end of a line continues only wrapped hex data: a comment, a text value
// or a broken line ending in one does not swallow the line after it.
TEST_P(HiveTextTest, ABackslashContinuesOnlyWrappedData) {
    const std::string hive = pg::machine::UserHivePath();
    const std::string text =
        "REGEDIT4\r\n\r\n; a comment \\\r\n[HKEY_CURRENT_USER\\Software\\After]\r\n"
        "\"Open\"=\"unclosed \\\r\n\"Next\"=\"n\"\r\n"
        "\"Long\"=hex(3):01,02,\\\r\n  03,04\r\n"
        "\"Number\"=dword:00000001 \\\r\n\"Third\"=\"t\"\r\n"
        "\"Cut\"=hex:01,\\\r\n\"Fourth\"=\"f\"\r\n";
    WriteHostFile(hive, text);
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {{"Next", REG_SZ, Sz("n")},
                 {"Long", REG_BINARY, "\x01\x02\x03\x04"},
                 {"Third", REG_SZ, Sz("t")},
                 {"Fourth", REG_SZ, Sz("f")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = ReadValue(HKEY_CURRENT_USER, "Software\\After", c.name);
        ASSERT_EQ(value.status, ERROR_SUCCESS);
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.bytes, c.bytes);
    }
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\After", "New", REG_SZ, Sz("x")),
              ERROR_SUCCESS);
    EXPECT_TRUE(KeepsLines(text, ReadHostFile(hive)));
}

// Keys as deep as Windows allows work; a deeper header is no key, and stays in the file.
TEST_P(HiveTextTest, DeepKeys) {
    auto deep = [](std::size_t levels) {
        std::string path = "Software";
        for (std::size_t i = 1; i < levels; ++i) path += "\\k";
        return path;
    };
    const std::string hive = pg::machine::UserHivePath();
    const std::string tooDeep = "[HKEY_CURRENT_USER\\" + deep(20000) + "]\r\n\"V\"=\"deep\"\r\n";
    WriteHostFile(hive, "REGEDIT4\r\n\r\n" + tooDeep);
    EXPECT_NE(ReadValue(HKEY_CURRENT_USER, deep(20000).c_str(), "V").status, ERROR_SUCCESS);
    EXPECT_FALSE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\k"));
    struct Case {
        std::size_t levels;
        bool made;
    } cases[] = {{512, true}, {513, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        EXPECT_EQ(WriteValue(HKEY_CURRENT_USER, deep(c.levels).c_str(), "V", REG_SZ, Sz("v")) ==
                      ERROR_SUCCESS,
                  c.made);
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, deep(c.levels).c_str(), "V").status == ERROR_SUCCESS,
                  c.made);
    }
    EXPECT_NE(ReadHostFile(hive).find(tooDeep), std::string::npos);
}

// A key made implicitly by a deeper one outlives the deeper one's deletion.
TEST_P(HiveTextTest, AParentImpliedByItsSubkeyStaysWhenTheSubkeyGoes) {
    const std::string hive = pg::machine::UserHivePath();
    WriteHostFile(
        hive, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Parent\\Child]\r\n\"V\"=\"c\"\r\n");
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Parent\\Child"), ERROR_SUCCESS);
    EXPECT_FALSE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\Parent\\Child"));
    EXPECT_TRUE(pg::test::KeyExists(HKEY_CURRENT_USER, "Software\\Parent"));
    EXPECT_EQ(ReadHostFile(hive).find("Child"), std::string::npos) << ReadHostFile(hive);
}

PG_ON_BOTH_STACKS(HiveTextTest);

}  // namespace
