// The manifests built into both Windows programs: the user's own rights
// (asInvoker, so no virtualization of a 32-bit program), the systems they
// were tried on, long paths, and for the window the common controls 6 and no
// DPI awareness.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The manifest resource (RT_MANIFEST, 1) of the program at path; empty when
// it has none.
std::string ManifestOf(const wchar_t* path) {
    const HMODULE program = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (program == nullptr) return {};
    std::string text;
    if (HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        if (HGLOBAL data = LoadResource(program, resource)) {
            text.assign(static_cast<const char*>(LockResource(data)), SizeofResource(program, resource));
        }
    }
    FreeLibrary(program);
    return text;
}

TEST(Manifest, EachProgramAsksForWhatItNeeds) {
    const std::vector<std::string> common = {
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>", // Windows 7
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>", // Windows 8
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>", // Windows 8.1
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", // Windows 10 and 11
        "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
    };
    struct Case {
        const char* name;
        const wchar_t* path;
        std::vector<std::string> own;
    };
    const std::vector<Case> cases = {
        {"Window",
         VELMOR_RLE_CODEC_PATH,
         {"name=\"Microsoft.Windows.Common-Controls\"",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">false</dpiAware>"}},
        {"CommandLine", VELMOR_RLE_PATH, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string manifest = ManifestOf(c.path);
        ASSERT_FALSE(manifest.empty()) << "no manifest";
        std::vector<std::string> wanted = common;
        wanted.insert(wanted.end(), c.own.begin(), c.own.end());
        for (const std::string& part : wanted)
            EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

} // namespace
