// The icon, manifest and version block that the build puts into a Windows program.
#include "core/version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {
namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        module =
            LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "cannot load " << path.string() << ", error " << GetLastError();
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }

    // type: RT_ICON 3, RT_GROUP_ICON 14, RT_MANIFEST 24
    std::string_view resource(LPCWSTR type, WORD id) const
    {
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
        if (!found)
            return {};
        return {static_cast<const char*>(LockResource(LoadResource(module, found))),
                SizeofResource(module, found)};
    }

    const std::filesystem::path path{TVR_RECORDER_EXE};
    HMODULE module = nullptr;
};

TEST_F(Program, VersionBlock)
{
    const std::wstring file = path.wstring();
    DWORD ignored = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(file.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    // major.minor in the high word, patch.0 in the low one
    constexpr unsigned high = TVR_VERSION_MAJOR << 16 | TVR_VERSION_MINOR;
    constexpr unsigned low = TVR_VERSION_PATCH << 16;
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);

    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars))
            return std::wstring(L"<missing>");
        return std::wstring(value);
    };
    EXPECT_EQ(text(L"FileVersion"), L"" TVR_VERSION);
    EXPECT_EQ(text(L"ProductVersion"), L"" TVR_VERSION);
    EXPECT_EQ(text(L"ProductName"), L"Nelvar Tracelet V2 Viewer");
    EXPECT_EQ(text(L"FileDescription"), L"Nelvar Tracelet V2 Recorder");
}

TEST_F(Program, ManifestIdentityControlsAndDpiAwareness)
{
    const std::string manifest(resource(MAKEINTRESOURCEW(24), 1));
    for (const char* part : {
             R"(name="Nelvar.TraceletV2" version="0.3.1.0")",
             "<description>Nelvar Tracelet V2</description>",
             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
             R"(level="asInvoker")",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
             ">true/pm</dpiAware>",
             ">PerMonitorV2,PerMonitor</dpiAwareness>",
         }) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

TEST_F(Program, IconGroupHoldsEveryImageSize)
{
#pragma pack(push, 2)
    struct Entry {
        BYTE width, height, colors, reserved;
        WORD planes, bits;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    const std::string_view group = resource(MAKEINTRESOURCEW(14), 1);
    ASSERT_GE(group.size(), 6u);
    WORD header[3];
    std::memcpy(header, group.data(), sizeof header);
    EXPECT_EQ(header[1], 1); // icons, not cursors
    ASSERT_EQ(group.size(), 6 + header[2] * sizeof(Entry));

    std::vector<unsigned> sides;
    for (WORD i = 0; i < header[2]; ++i) {
        Entry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof(Entry), sizeof entry);
        const unsigned side = entry.width == 0 ? 256 : entry.width;
        sides.push_back(side);
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bits, 32);
        const std::string_view image = resource(MAKEINTRESOURCEW(3), entry.id);
        ASSERT_EQ(image.size(), entry.bytes) << side;
        ASSERT_GE(image.size(), 24u);
        EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
        const auto be32 = [&](std::size_t at) {
            const auto* b = reinterpret_cast<const unsigned char*>(image.data() + at);
            return (unsigned{b[0]} << 24) | (unsigned{b[1]} << 16) | (unsigned{b[2]} << 8) | b[3];
        };
        EXPECT_EQ(be32(16), side); // IHDR width and height
        EXPECT_EQ(be32(20), side);
    }
    EXPECT_EQ(sides, (std::vector<unsigned>{16, 24, 32, 48, 72, 128, 256}));

    // The system picks and decodes an image from the group.
    auto* directory = reinterpret_cast<PBYTE>(const_cast<char*>(group.data()));
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, 32, 32, LR_DEFAULTCOLOR);
    const std::string_view image = resource(MAKEINTRESOURCEW(3), static_cast<WORD>(id));
    ASSERT_FALSE(image.empty());
    HICON icon =
        CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                 static_cast<DWORD>(image.size()), TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr);
    if (icon)
        DestroyIcon(icon);
}

// The subsystem the program's PE header asks for: a console program gets a console of its own, whose
// closing ends the process; a window program must not have one.
WORD subsystem(const std::filesystem::path& program)
{
    std::ifstream in(program, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    in.read(reinterpret_cast<char*>(&dos), sizeof dos);
    IMAGE_NT_HEADERS nt{};
    in.seekg(dos.e_lfanew);
    in.read(reinterpret_cast<char*>(&nt), sizeof nt);
    if (!in || dos.e_magic != IMAGE_DOS_SIGNATURE || nt.Signature != IMAGE_NT_SIGNATURE)
        return 0;
    return nt.OptionalHeader.Subsystem;
}

TEST(ProgramSubsystem, RecorderIsAConsoleProgramAndTheWindowAWindowsProgram)
{
    EXPECT_EQ(subsystem(TVR_RECORDER_EXE), IMAGE_SUBSYSTEM_WINDOWS_CUI);
#ifdef TVR_WINDOW_EXE
    EXPECT_EQ(subsystem(TVR_WINDOW_EXE), IMAGE_SUBSYSTEM_WINDOWS_GUI);
#else
    GTEST_SKIP() << "The window program is not part of this build (no Qt for the target)";
#endif
}

} // namespace
} // namespace tvr
