// The open-file dialog's filters: the patterns each passes, and the string
// the Win32 dialog is given, for the platform's classic pairs and for the
// shell's list (here and in the Windows build, which has no importer).
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "shell/load_object.h"
#include "shell/open_object_file.h"

namespace {

std::string filterPairs() {
    char text[16384];
    const size_t n = writeFilterPairs(text, sizeof text);
    return std::string(text, n);
}

// The bytes of a literal, its own ending zero left out.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

}  // namespace

TEST(FileFilters, PatternsMatchNameEndsWithoutRegardToCase) {
    EXPECT_TRUE(fileFilterMatches("*.3ds", "teapot.3DS"));
    EXPECT_FALSE(fileFilterMatches("*.3ds", "teapot.3ds.bak"));
    EXPECT_FALSE(fileFilterMatches("*.3ds", "3ds"));
    EXPECT_TRUE(fileFilterMatches("*.obj;*.stl", "Part.STL"));
    EXPECT_TRUE(fileFilterMatches("*.mesh.xml", "a.MESH.xml"));
    EXPECT_TRUE(fileFilterMatches("*.*", "notes"));
    EXPECT_FALSE(fileFilterMatches("", "notes"));
}

TEST(FileFilters, TheWin32StringHoldsEveryPairEndedByZerosAndOneMore) {
    setOpenFileFilters(nullptr, 0);
    EXPECT_EQ(filterPairs(), bytes("3ds objects (*.3ds)\0*.3ds\0asc objects (*.asc)\0*.asc\0All files (*.*)\0*.*\0\0"));

    setObjectFileFilters();
    const std::string pairs = filterPairs();
    if (!importerAvailable()) {
        EXPECT_EQ(pairs, bytes("All meshes\0*.3ds;*.asc\0" "3DS\0*.3ds\0ASC\0*.asc\0All files (*.*)\0*.*\0\0"));
    } else {
        EXPECT_EQ(pairs.rfind(bytes("All meshes\0*.3ds;*.asc;"), 0), 0u);
        EXPECT_NE(pairs.find(bytes("\0" "3DS\0*.3ds\0ASC\0*.asc\0")), std::string::npos);
        EXPECT_NE(pairs.find(bytes("Wavefront Object\0*.obj\0")), std::string::npos);
        const std::string last = bytes("\0All files (*.*)\0*.*\0\0");
        EXPECT_EQ(pairs.substr(pairs.size() - last.size()), last);
    }
    // A pair that does not fit is left out, the list still ended.
    setOpenFileFilters(nullptr, 0);
    char small[30];
    EXPECT_EQ(writeFilterPairs(small, sizeof small), 27u);
    EXPECT_EQ(std::string(small, 27), bytes("3ds objects (*.3ds)\0*.3ds\0\0"));
}
