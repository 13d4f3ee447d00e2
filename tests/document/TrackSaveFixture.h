#pragma once
// A document holding one long track ("Long", 7.9 s) that the tests save through the real save path,
// with the save dialog's answer set by the test and the owned files listed in the test's folder.
#include "FilterTestSupport.h"
#include "document/DocumentPrompts.h"
#include "platform/OwnedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace save_test {

class Prompts : public document_test::FakePrompts {
public:
    bool RunSaveTracksDialog(SaveTracksRequest &r) override {
        r = request;
        return true;
    }
    bool ConfirmOverwrite(const std::wstring &) override {
        ++overwriteQuestions;
        return true;
    }
    SaveTracksRequest request;
    int overwriteQuestions = 0;
};

// The names in the folder, sorted; none when it cannot be read.
inline std::vector<std::string> Listing(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

class OneLongTrackFixture : public filter_test::DocumentFixture {
protected:
    explicit OneLongTrackFixture(const char *name) : DocumentFixture(name) {}

    void SetUp() override {
        DocumentFixture::SetUp();
        platform::OwnedFiles::SetFolder(dir / "owners");
        doc->SetPrompts(&prompts);
        OpenSamples(filter_test::MakeRecording({{8, true}}), false);
        CTrackArray &tracks = doc->GetTrackList().Tracks();
        tracks.Truncate(1);
        Track t;
        t.start = Position(0);
        t.end = Position(7.9);
        t.title = L"Long";
        tracks.Add(t);
        prompts.request.tracks = {1};
        prompts.request.numbers = {1};
    }
    void TearDown() override {
        DocumentFixture::TearDown();
        platform::OwnedFiles::SetFolder({});
    }

    Prompts prompts;
};

} // namespace save_test
