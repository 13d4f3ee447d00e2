#pragma once
// Protecting secrets (the web-service credentials) for the current user: AES-256-GCM under a random
// key of this user's, kept in a 0600 file in the config folder. A protected blob is
//   "QVP1" | 12-byte nonce | ciphertext | 16-byte tag
// and only opens with the key that sealed it, so a blob from another user or another machine, or one
// sealed before the key file was replaced, does not open.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The key file in GetConfigFolder().
std::filesystem::path GetProtectionKeyPath();

// Seals the bytes; creates the key file when there is none (one that is there but cannot be read is
// left alone). False (with a text in error) when the key cannot be had or the cipher fails; protected
// is then empty.
bool ProtectData(const unsigned char *data, size_t size, std::vector<unsigned char> &protectedData,
                 std::wstring *error = nullptr);

// Whether the bytes have the form of a protected blob (they may still fail to open).
bool IsProtectedData(const unsigned char *data, size_t size);

// Opens a protected blob. False, with plain empty, for anything that is not a blob sealed with this
// user's current key (the key file is never created here).
bool UnprotectData(const unsigned char *data, size_t size, std::vector<unsigned char> &plain);

// Whether this user's key can be read now (false too when there is none yet), with the reason when
// not. Tells a blob that did not open because of the key from one sealed under another key.
bool CanReadProtectionKey(std::wstring *error = nullptr);

// Clears memory that held a secret, in a way the compiler does not drop.
void WipeSecret(void *data, size_t size);

} // namespace platform
