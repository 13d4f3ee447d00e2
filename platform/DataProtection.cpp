/*
 * Turns plain bytes into a sealed blob and back with OpenSSL's AES-256-GCM. Sealing reads the
 * user's key file, makes one when it is absent, and lays magic, fresh nonce, ciphertext and tag
 * into one buffer. Opening checks the form first, then reads the key, and hands out plaintext only
 * once the tag has verified. Both directions must give the cipher the same nonce length and the
 * same authenticated bytes, or existing blobs stop opening. The key is not cached: each call reads
 * it into a local that is wiped on leaving scope.
 */
#include "platform/DataProtection.h"

#include "foundation/CodePage.h"
#include "platform/SystemFolders.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Besides marking a blob, these bytes go into the cipher as authenticated data, so changing them
// makes every existing blob unreadable.
constexpr unsigned char kMagic[4] = {'Q', 'V', 'P', '1'};
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// The key, wiped from memory when done with.
struct Key {
    unsigned char bytes[kKeySize] = {};
    Key() = default;
    // Copies are barred so that the key bytes stay in the one object whose destructor wipes them.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Closes its descriptor on every return path. It also accepts the -1 of a failed open, which it
// does not close, so callers test Get() first.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Only Missing lets ProtectData make a new key; folding Unusable into it would put an existing key
// at risk.
enum class KeyRead { Read, Missing, Unusable };

KeyRead ReadKeyFile(const std::filesystem::path &path, Key &key) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // ENOENT alone counts as missing. A link at the path, for example, fails under O_NOFOLLOW with
    // ELOOP and is unusable.
    if (fd.Get() < 0)
        return errno == ENOENT ? KeyRead::Missing : KeyRead::Unusable;
    struct stat st;
    // The checks go through the open descriptor, so they describe the very file that is read
    // below, even if the path is renamed meanwhile.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size != static_cast<off_t>(kKeySize))
        return KeyRead::Unusable;
    // A key file with mode 0644 gives 0644 & 077 = 044, so group and others lose their access
    // here.
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd.Get(), 0600);
    size_t done = 0;
    while (done < kKeySize) {
        ssize_t n = ::read(fd.Get(), key.bytes + done, kKeySize - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 means the file shrank after the size check; a partly filled key must not be
        // used.
        if (n <= 0)
            return KeyRead::Unusable;
        done += static_cast<size_t>(n);
    }
    return KeyRead::Read;
}

bool ReadKey(const std::filesystem::path &path, Key &key) {
    return ReadKeyFile(path, key) == KeyRead::Read;
}

std::wstring CannotReadKey(const std::filesystem::path &path) {
    return codepage::FromUtf8("Cannot read the protection key " + path.string());
}

// Writes the new key to a temporary file and syncs it before link() gives it the final name, so
// that name refers to a whole key from the start. The temporary file sits in the same folder
// because a hard link cannot cross file systems.
bool CreateKey(const std::filesystem::path &path, Key &key, std::wstring *error) {
    if (!CreatePrivateFolder(path.parent_path())) {
        if (error)
            *error = L"Cannot create the settings folder.";
        return false;
    }
    if (RAND_bytes(key.bytes, static_cast<int>(kKeySize)) != 1) {
        if (error)
            *error = L"No random numbers for a new protection key.";
        return false;
    }
    std::string temp = path.string() + ".XXXXXX";
    int raw = ::mkstemp(temp.data()); // 0600, created exclusively
    if (raw < 0) {
        if (error)
            *error = codepage::FromUtf8("Cannot create " + temp + ": " + std::strerror(errno));
        return false;
    }
    bool written = false;
    {
        Descriptor fd(raw);
        written = ::write(fd.Get(), key.bytes, kKeySize) == static_cast<ssize_t>(kKeySize) &&
                  ::fsync(fd.Get()) == 0;
    }
    // link() does not replace a key that another instance made meanwhile: that one is then used.
    bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    // Saved at once, because the unlink that follows may change errno. After a successful link the
    // key lives on under its final name.
    int linkError = errno;
    ::unlink(temp.c_str());
    if (linked)
        return true;
    // When two instances both find no key, one link succeeds and the other gets EEXIST. The loser
    // then overwrites its own random bytes with the winner's key, so both seal under the same one.
    if (written && linkError == EEXIST && ReadKey(path, key))
        return true;
    if (error)
        *error = linkError == EEXIST
                     ? CannotReadKey(path)
                     : codepage::FromUtf8("Cannot create the protection key " + path.string());
    return false;
}

} // namespace

std::filesystem::path GetProtectionKeyPath() {
    return GetConfigFolder() / "protection.key";
}

// The shortest blob is 4 + 12 + 16 = 32 bytes and holds an empty text. UnprotectData relies on
// this minimum: without it, its subtraction for the ciphertext size could wrap around.
bool IsProtectedData(const unsigned char *data, size_t size) {
    return data && size >= sizeof kMagic + kNonceSize + kTagSize &&
           std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

bool ProtectData(const unsigned char *data, size_t size, std::vector<unsigned char> &protectedData,
                 std::wstring *error) {
    protectedData.clear();
    // The cipher calls take int lengths. Sealing adds 32 bytes, so the largest result is INT_MAX -
    // 32 and still passes the size limit in UnprotectData. Null data is accepted only with size 0.
    if (size > static_cast<size_t>(INT_MAX) - 64 || (!data && size)) {
        if (error)
            *error = L"The data to protect are too large.";
        return false;
    }
    Key key;
    std::filesystem::path keyPath = GetProtectionKeyPath();
    switch (ReadKeyFile(keyPath, key)) {
    case KeyRead::Read:
        break;
    case KeyRead::Missing:
        if (!CreateKey(keyPath, key, error))
            return false;
        break;
    case KeyRead::Unusable:
        // A key file that is there but cannot be used is not replaced: what it sealed would be lost.
        if (error)
            *error = CannotReadKey(keyPath);
        return false;
    }

    // GCM ciphertext is as long as its text: 10 bytes give a 42-byte blob with the nonce at 4, the
    // ciphertext at 16 and the tag at 26.
    std::vector<unsigned char> out(sizeof kMagic + kNonceSize + size + kTagSize);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    unsigned char *nonce = out.data() + sizeof kMagic;
    unsigned char *cipher = nonce + kNonceSize;
    unsigned char *tag = cipher + size;
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    // The cipher is chosen first without a key, so that the nonce length can be set before key and
    // nonce go in. The nonce must be new for each call, since repeating one under the same key
    // breaks GCM. The update with a null output adds authenticated data only.
    bool ok =
        ctx && RAND_bytes(nonce, static_cast<int>(kNonceSize)) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, kMagic, sizeof kMagic) == 1;
    // An empty text is sealed too (no update call: a null output would mean more authenticated data).
    if (ok && size > 0)
        ok = EVP_EncryptUpdate(ctx.get(), cipher, &len, data, static_cast<int>(size)) == 1 &&
             len == static_cast<int>(size);
    int finalLen = 0;
    // GCM has no padding, so the final call must yield no bytes. The tag can be fetched only after
    // it.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), cipher + size, &finalLen) == 1 && finalLen == 0 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!ok) {
        OPENSSL_cleanse(out.data(), out.size());
        if (error)
            *error = L"The data could not be protected.";
        return false;
    }
    protectedData = std::move(out);
    return true;
}

bool CanReadProtectionKey(std::wstring *error) {
    Key key;
    const std::filesystem::path path = GetProtectionKeyPath();
    if (ReadKey(path, key))
        return true;
    if (error)
        *error = CannotReadKey(path);
    return false;
}

void WipeSecret(void *data, size_t size) {
    if (data && size)
        OPENSSL_cleanse(data, size);
}

bool UnprotectData(const unsigned char *data, size_t size, std::vector<unsigned char> &plain) {
    plain.clear();
    if (!IsProtectedData(data, size) || size > static_cast<size_t>(INT_MAX))
        return false;
    Key key;
    if (!ReadKey(GetProtectionKeyPath(), key))
        return false;
    const unsigned char *nonce = data + sizeof kMagic;
    const unsigned char *cipher = nonce + kNonceSize;
    size_t cipherSize = size - sizeof kMagic - kNonceSize - kTagSize;
    const unsigned char *tag = cipher + cipherSize;
    // The spare byte keeps the buffer non-empty when the ciphertext is, so that the final call
    // gets a real pointer.
    std::vector<unsigned char> out(cipherSize + 1);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, kMagic, sizeof kMagic) == 1;
    if (ok && cipherSize > 0)
        ok = EVP_DecryptUpdate(ctx.get(), out.data(), &len, cipher, static_cast<int>(cipherSize)) == 1 &&
             len == static_cast<int>(cipherSize);
    int finalLen = 0;
    // The expected tag must be set before the final call, which compares it and fails on a wrong
    // key or an altered blob.
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                             const_cast<unsigned char *>(tag)) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), out.data() + cipherSize, &finalLen) == 1;
    if (!ok) {
        // The buffer may already hold decrypted bytes that did not verify, so they are wiped and
        // not returned.
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    out.resize(cipherSize);
    plain = std::move(out);
    return true;
}

} // namespace platform
