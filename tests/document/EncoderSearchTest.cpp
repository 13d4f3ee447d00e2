// The search for command-line encoders: the encoder folder's tree depth first, then $PATH, with
// links to folders left alone and empty path entries skipped.
#include "document/EncoderSearch.h"
#include "DocumentTestSupport.h"
#include "settings/ExternalEncoders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void MakeProgram(const fs::path &path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        if (const char *old = std::getenv(name))
            old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

std::vector<std::wstring> Names(const ExternalEncoders &encoders) {
    std::vector<std::wstring> names;
    for (int i = 0; i < encoders.GetCount(); ++i)
        names.push_back(fs::path(encoders.GetAt(i).FilePath).filename().wstring());
    return names;
}

TEST(EncoderSearchTest, SearchFindsTheTreeThenPathWithoutFollowingLinks) {
    test_support::TempFolder temp{"encsearch"};
    const fs::path root = temp.Path() / "Encoders";
    MakeProgram(root / "deep" / "deeper" / "flac");
    MakeProgram(root / "oggenc");
    // A link back to the root would never end; a link elsewhere leads out of the folder.
    fs::create_directory_symlink(root, root / "loop");
    MakeProgram(temp.Path() / "outside" / "wavpack");
    fs::create_directory_symlink(temp.Path() / "outside", root / "out");
    MakeProgram(temp.Path() / "bin" / "lame");
    // Empty entries would mean the current folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(temp.Path() / "outside");
    ScopedEnv path("PATH", "::" + (temp.Path() / "bin").string() + ":");

    EncoderSearch search{{[]() -> DocumentViews * { return nullptr; }}};
    ExternalEncoders encoders;
    search.FindCommandLineEncoders(encoders, document_test::Wide(root), nullptr);
    EXPECT_EQ(Names(encoders), (std::vector<std::wstring>{L"flac", L"oggenc", L"lame"}));
    EXPECT_EQ(encoders.GetAt(0).FilePath, document_test::Wide(root / "deep" / "deeper" / "flac"));
    EXPECT_FALSE(search.IsStopped());

    // A second search adds nothing twice.
    search.FindCommandLineEncoders(encoders, document_test::Wide(root), nullptr);
    EXPECT_EQ(encoders.GetCount(), 3);
    fs::current_path(cwd);
}

} // namespace
