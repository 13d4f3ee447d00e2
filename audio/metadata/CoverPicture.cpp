/*
 * Keeps encoded picture bytes with their properties and moves them between memory, files and the
 * session archive. Loading a file and reading the archive fill local values first, commit them
 * once all input has arrived, and then let ReadProperties derive size, depth and MIME type from
 * the bytes. SetSize, SetBytes and Set skip that last step, so their caller answers for matching
 * properties. Saving goes through a temporary file and a rename.
 */
#include "audio/metadata/CoverPicture.h"

#include "audio/metadata/ImageHeader.h"
#include "foundation/ArchiveHelper.h"
#include "foundation/Exceptions.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when the scope ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return fd_; }
    // Closes now, so that a failing close can be reported; returns the close result.
    int Close() {
        int result = ::close(fd_);
        // Keeps the destructor from closing the same number again, which by then may belong to
        // another open file.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

} // namespace

void CoverPicture::Clear() {
    bytes_.clear();
}

void CoverPicture::SetSize(uint32_t n) {
    // Cleared first so that resize zeroes every byte, not only the added ones.
    bytes_.clear();
    bytes_.resize(n);
}

void CoverPicture::SetBytes(const uint8_t *data, uint32_t n) {
    // data must not point into this picture's own bytes, because SetSize discards them before the
    // copy. It may be null when n is 0.
    SetSize(n);
    if (n)
        std::copy(data, data + n, bytes_.begin());
}

void CoverPicture::SetData(const uint8_t *data, uint32_t n) {
    SetBytes(data, n);
    ReadProperties();
}

void CoverPicture::Set(uint32_t type, const std::wstring &mime, const std::wstring &text,
                       uint32_t pictureWidth, uint32_t pictureHeight, uint32_t pictureDepth,
                       uint32_t pictureColours, const uint8_t *data, uint32_t n) {
    pictureType = type;
    SetAnsiFromWide(mimeType, mime);
    description = text;
    width = pictureWidth;
    height = pictureHeight;
    depth = pictureDepth;
    colours = pictureColours;
    SetBytes(data, n);
}

void CoverPicture::ReadProperties() {
    ImageHeaderInfo info;
    if (!ReadImageHeader(bytes_.data(), bytes_.size(), info)) {
        // mimeType and colours keep their values here; colours is not set on success either.
        width = height = depth = 0;
        return;
    }
    width = info.width;
    height = info.height;
    depth = info.depth;
    mimeType = GetImageMimeType(info.format);
}

bool CoverPicture::LoadFromFile(const std::wstring &path) {
    FileDescriptor file(::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    struct stat st;
    // A folder or a device is not a file that opens as a picture.
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        throw FileException(EFBIG, path);

    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    size_t filled = 0;
    // read may return less than asked for, so it is repeated until the size from fstat is reached.
    // The local vector leaves the picture intact if an error is thrown.
    while (filled < data.size()) {
        ssize_t got = ::read(file.Get(), data.data() + filled, data.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileException(errno, path);
        }
        if (got == 0)
            break; // the file shrank while we read it
        filled += static_cast<size_t>(got);
    }
    data.resize(filled);
    bytes_ = std::move(data);
    ReadProperties();
    return true;
}

bool CoverPicture::SaveToFile(const std::wstring &path) const {
    const std::string target = ToNativePath(path);
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return false;

    // Written beside the target and renamed over it, so an existing file is replaced whole or not at all.
    std::random_device random;
    std::string temp;
    int fd = -1;
    // Only a name already taken leads to another try. O_EXCL makes open fail for such a name, so
    // an existing file is not overwritten.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + FormatNarrow(".%08x.tmp", static_cast<unsigned>(random()));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    FileDescriptor file(fd);
    // Without this, replacing a file would reset its permissions to those of a new one.
    if (exists && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 07777);

    // The error comes in by value because unlink may change errno. A descriptor still open is
    // closed as the exception unwinds.
    auto fail = [&](int error) {
        ::unlink(temp.c_str());
        throw FileException(error, path);
    };
    size_t written = 0;
    while (written < bytes_.size()) {
        ssize_t put = ::write(fd, bytes_.data() + written, bytes_.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += static_cast<size_t>(put);
    }
    // The data has to reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync(fd) != 0)
        fail(errno);
    // Some write errors show only at close, so its result is checked while the old target is still
    // in place.
    if (file.Close() != 0)
        fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        fail(errno);
    return true;
}

std::wstring CoverPicture::GetFileExtension() const {
    if (mimeType == "image/png")
        return L".png";
    if (mimeType == "image/jpeg")
        return L".jpg";
    if (mimeType == "image/gif")
        return L".gif";
    if (mimeType == "image/bmp")
        return L".bmp";
    return {};
}

bool CoverPicture::GetThumbnailSize(uint32_t boxWidth, uint32_t boxHeight, uint32_t &thumbWidth,
                                    uint32_t &thumbHeight) const {
    thumbWidth = thumbHeight = 0;
    if (bytes_.empty() || width == 0 || height == 0)
        return false;
    // Single precision, truncated, as the thumbnails have always been sized.
    float scale = std::min(static_cast<float>(boxWidth) / static_cast<float>(width),
                           static_cast<float>(boxHeight) / static_cast<float>(height));
    // A 600 x 400 picture in a 150 x 150 box has the scales 0.25 and 0.375; the smaller one gives
    // 150 x 100.
    thumbWidth = static_cast<uint32_t>(scale * static_cast<float>(width));
    thumbHeight = static_cast<uint32_t>(scale * static_cast<float>(height));
    return true;
}

void CoverPicture::Serialize(ArchiveHelper &ar) {
    if (ar.IsStoring()) {
        ar.WriteInt(GetSize());
        // An empty picture is stored as its size 0 alone. Reading that back keeps the type, MIME
        // type and description already held.
        if (!bytes_.empty()) {
            ar.Write(bytes_.data(), bytes_.size());
            ar.WriteInt(pictureType);
            ar.WriteAnsiString(mimeType);
            ar.WriteString(description);
        }
        return;
    }

    uint32_t size = 0;
    ar.ReadInt(size);
    std::vector<uint8_t> data;
    uint32_t type = pictureType;
    std::string mime = mimeType;
    std::wstring text = description;
    if (size) {
        // Checked before allocating, so a damaged size cannot ask for gigabytes.
        if (ar.GetArchive().GetBytesLeft() < size)
            throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
        data.resize(size);
        if (ar.Read(data.data(), size) != size)
            throw ArchiveException(ArchiveException::endOfFile, ar.GetFilePath());
        ar.ReadInt(type);
        ar.ReadAnsiString(mime);
        ar.ReadString(text);
    }
    bytes_ = std::move(data);
    pictureType = type;
    mimeType = std::move(mime);
    description = std::move(text);
    // Width, height and depth are not stored, so they come from the bytes again. A known format
    // also replaces the stored MIME type.
    ReadProperties();
}
