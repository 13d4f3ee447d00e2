/*
 * Checks that short byte strings can be sealed and opened again with a key kept in a file inside a
 * per-test configuration folder. The tests seal through Protect and open through Unprotect, and
 * the key file is the state that links the two: sealing creates it when it is absent, and opening
 * needs the same key again. Several tests remove, damage or re-permission that file between two
 * calls. A test that does so either seals something first, so that the file exists, or creates the
 * folder itself.
 */
#include "platform/DataProtection.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The braces select the iterator-range constructor, because string iterators cannot convert to
// unsigned char.
std::vector<unsigned char> Bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

class DataProtectionTest : public ::testing::Test {
protected:
    // A failed sealing is recorded with EXPECT, so the test goes on with whatever the output
    // vector then holds.
    std::vector<unsigned char> Protect(const std::vector<unsigned char> &plain) {
        std::vector<unsigned char> sealed;
        EXPECT_TRUE(platform::ProtectData(plain.data(), plain.size(), sealed));
        return sealed;
    }
    bool Unprotect(const std::vector<unsigned char> &sealed, std::vector<unsigned char> &plain) {
        return platform::UnprotectData(sealed.data(), sealed.size(), plain);
    }

    // gtest builds a new fixture for each test, so this object is constructed before the test body
    // runs and destroyed after it.
    ScopedConfigFolder config;
};

TEST_F(DataProtectionTest, RoundTripCreatesAPrivateKeyFile) {
    // The empty text covers length zero, where data() may be a null pointer; the result must still
    // be recognised as sealed and open to an empty vector.
    for (const std::string &text : {std::string("token 1234"), std::string(), std::string(1000, 'x')}) {
        std::vector<unsigned char> sealed = Protect(Bytes(text));
        EXPECT_TRUE(platform::IsProtectedData(sealed.data(), sealed.size()));
        std::vector<unsigned char> plain;
        ASSERT_TRUE(Unprotect(sealed, plain));
        EXPECT_EQ(plain, Bytes(text));
    }
    struct stat st {};
    ASSERT_EQ(::stat(platform::GetProtectionKeyPath().c_str(), &st), 0);
    // The mask drops the file-type bits, leaving the permissions to compare: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(platform::GetProtectionKeyPath().parent_path(), config.GetFolder());
}

TEST_F(DataProtectionTest, SealedBytesHideTheTextAndDifferEachTime) {
    std::vector<unsigned char> a = Protect(Bytes("secret-secret-secret"));
    std::vector<unsigned char> b = Protect(Bytes("secret-secret-secret"));
    // Same text and same key, yet different bytes: sealed values cannot be compared to find out
    // whether their texts are equal.
    EXPECT_NE(a, b);
    std::string raw(a.begin(), a.end());
    EXPECT_EQ(raw.find("secret"), std::string::npos);
}

TEST_F(DataProtectionTest, AnotherKeyOrAnyChangeDoesNotOpen) {
    std::vector<unsigned char> sealed = Protect(Bytes("token"));
    // Starts non-empty so that the first failed opening has something to clear.
    std::vector<unsigned char> plain = {1};
    for (size_t i : {size_t(0), size_t(5), size_t(20), sealed.size() - 1}) {
        std::vector<unsigned char> tampered = sealed;
        // Flips one bit in a fresh copy, so each attempt differs from the good blob in a single
        // place.
        tampered[i] ^= 1;
        EXPECT_FALSE(Unprotect(tampered, plain)) << "byte " << i;
        EXPECT_TRUE(plain.empty());
    }
    std::vector<unsigned char> shortened(sealed.begin(), sealed.end() - 1);
    EXPECT_FALSE(Unprotect(shortened, plain));
    EXPECT_FALSE(Unprotect(Bytes("plain text, no blob"), plain));

    // A new key (another user, another machine, a lost key file): the old blob no longer opens.
    std::filesystem::remove(platform::GetProtectionKeyPath());
    EXPECT_FALSE(Unprotect(sealed, plain)) << "no key: nothing opens";
    EXPECT_FALSE(std::filesystem::exists(platform::GetProtectionKeyPath())) << "reading makes no key";
    // Sealing makes a new key, so the next check fails because of a different key, where the one
    // above failed for lack of a key.
    Protect(Bytes("new"));
    EXPECT_FALSE(Unprotect(sealed, plain));
}

TEST_F(DataProtectionTest, DamagedKeyFileIsNotUsed) {
    std::vector<unsigned char> sealed = Protect(Bytes("token"));
    // The temporary stream is closed at the end of this statement, so the five bytes are in the
    // file before the next call reads it.
    std::ofstream(platform::GetProtectionKeyPath(), std::ios::binary | std::ios::trunc) << "short";
    std::vector<unsigned char> plain;
    EXPECT_FALSE(Unprotect(sealed, plain));
    std::vector<unsigned char> out;
    std::wstring error;
    EXPECT_FALSE(platform::ProtectData(sealed.data(), 3, out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.empty());
}

// A key file that is there but cannot be used is reported as unreadable, and left as it is: a new key
// in its place would lose everything it sealed.
TEST_F(DataProtectionTest, AKeyFileThatCannotBeReadIsSaidSoAndKept) {
    const std::filesystem::path key = platform::GetProtectionKeyPath();
    struct Case {
        const char *what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a folder at its name", [&] { std::filesystem::create_directory(key); }},
        {"a short file", [&] { std::ofstream(key, std::ios::binary) << "short"; }},
        {"a link to a key",
         [&] {
             const std::filesystem::path real = key.parent_path() / "elsewhere.key";
             std::ofstream(real, std::ios::binary) << std::string(32, 'k');
             std::filesystem::create_symlink(real, key);
         }},
    };
    // Nothing has been sealed in this test yet, so the folder for the key is made by hand.
    std::filesystem::create_directories(key.parent_path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, be it folder, file or link; a link is removed
        // without touching its target.
        std::filesystem::remove_all(key);
        c.make();
        // symlink_status does not follow links, so a link swapped for a regular file would show as
        // a changed type.
        const auto before = std::filesystem::symlink_status(key).type();
        std::vector<unsigned char> out;
        std::wstring error;
        EXPECT_FALSE(platform::ProtectData(Bytes("token").data(), 5, out, &error));
        EXPECT_EQ(error.rfind(L"Cannot read the protection key ", 0), 0u);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(std::filesystem::symlink_status(key).type(), before);
        error.clear();
        EXPECT_FALSE(platform::CanReadProtectionKey(&error));
        EXPECT_EQ(error.rfind(L"Cannot read the protection key ", 0), 0u);
    }
    // The last case leaves a link here; with it gone, sealing can create a proper key again.
    std::filesystem::remove_all(key);
    Protect(Bytes("x"));
    EXPECT_TRUE(platform::CanReadProtectionKey());
}

TEST_F(DataProtectionTest, KeyFileReachableByOthersIsMadePrivate) {
    Protect(Bytes("x"));
    // Replaces the mode with 0444, so group and others can read the key until the next sealing.
    std::filesystem::permissions(platform::GetProtectionKeyPath(), std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::group_read |
                                                                       std::filesystem::perms::others_read);
    Protect(Bytes("y"));
    struct stat st {};
    ASSERT_EQ(::stat(platform::GetProtectionKeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

} // namespace
