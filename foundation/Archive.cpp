/*
 * Moves typed values between callers and a byte buffer that stands before a file descriptor or is
 * itself the whole store. Typed reads pass through ReadExact to Read, which takes bytes from
 * buffer_ at pos_ and calls Refill once they are used up. Typed writes append to buffer_ through
 * Write, and WriteBuffered empties it into the file. Multi-byte values are taken apart and put
 * together by shifts, so the format does not depend on the machine's byte order. A storing file
 * needs Close at the end, since the last bytes may still be in buffer_ and their failure shows
 * only there.
 */
#include "foundation/Archive.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read-ahead and write-behind size of a file archive.
constexpr size_t kChunk = 64 * 1024;

} // namespace

Archive::Archive(const std::wstring &path, Mode mode) : mode_(mode), memory_(false), path_(path) {
    std::string native = codepage::ToUtf8(path);
    int flags = mode == load ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    // A signal can interrupt open before it finishes; the call is then repeated, not reported as a
    // failure.
    do {
        fd_ = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw FileException(errno, path_);
    if (mode == load) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            // The destructor does not run for a constructor that throws, so the descriptor is
            // closed here. errno is kept first because close may change it.
            int err = errno;
            ::close(fd_);
            fd_ = -1;
            throw FileException(err, path_);
        }
        fileSize_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    } else {
        buffer_.reserve(kChunk);
    }
}

Archive::Archive(std::vector<uint8_t> bytes, std::wstring name)
    : mode_(load), memory_(true), path_(std::move(name)), buffer_(std::move(bytes)) {}

Archive::Archive() : mode_(store), memory_(true) {}

Archive::~Archive() {
    if (fd_ >= 0) {
        try {
            if (mode_ == store)
                WriteBuffered();
        } catch (...) {
            // Nothing can be reported from here; Close reports it.
        }
        ::close(fd_);
    }
}

// Adds the unread part of the buffer to the part of the file not yet fetched. With a 100000-byte
// file and 10 bytes read, the buffer holds 65526 more and the file 34464, which gives 99990. The
// comparison with fileOffset_ keeps the unsigned difference from wrapping if the file has grown
// since it was opened.
uint64_t Archive::GetBytesLeft() const {
    if (mode_ != load || closed_)
        return 0;
    uint64_t left = buffer_.size() - pos_;
    if (!memory_ && fileSize_ > fileOffset_)
        left += fileSize_ - fileOffset_;
    return left;
}

// The closed state is tested before the direction, so a closed archive raises genericException
// whichever way it was opened.
void Archive::CheckLoading() const {
    if (closed_)
        throw ArchiveException(ArchiveException::genericException, path_);
    if (mode_ != load)
        throw ArchiveException(ArchiveException::writeOnly, path_);
}

void Archive::CheckStoring() const {
    if (closed_)
        throw ArchiveException(ArchiveException::genericException, path_);
    if (mode_ != store)
        throw ArchiveException(ArchiveException::readOnly, path_);
}

// Replaces the whole buffer, so it may be called only when pos_ has reached its end; unread bytes
// would be lost otherwise. Returns false at the end of the data, which for a memory archive is the
// end of the buffer it was given.
bool Archive::Refill() {
    if (memory_)
        return false;
    buffer_.resize(kChunk);
    pos_ = 0;
    ssize_t got;
    do {
        got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        int err = errno;
        // The buffer was resized before the read and holds no data from the file; left as it is,
        // its bytes would count as read ahead.
        buffer_.clear();
        throw FileException(err, path_);
    }
    buffer_.resize(static_cast<size_t>(got));
    fileOffset_ += static_cast<uint64_t>(got);
    return got > 0;
}

size_t Archive::Read(void *data, size_t count) {
    CheckLoading();
    auto *out = static_cast<uint8_t *>(data);
    size_t done = 0;
    while (done < count) {
        if (pos_ == buffer_.size() && !Refill())
            break;
        size_t take = std::min(count - done, buffer_.size() - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

// On a short read the bytes that were there are already consumed when the exception is raised.
void Archive::ReadExact(void *data, size_t count) {
    if (Read(data, count) < count)
        throw ArchiveException(ArchiveException::endOfFile, path_);
}

void Archive::WriteBuffered() {
    size_t done = 0;
    while (done < buffer_.size()) {
        // write may accept fewer bytes than asked for, so the loop goes on from the first byte not
        // yet taken.
        ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            // Only the bytes the file has not taken stay buffered, so a later flush neither
            // repeats nor skips any.
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(done));
            throw FileException(err, path_);
        }
        done += static_cast<size_t>(put);
    }
    buffer_.clear();
}

void Archive::Write(const void *data, size_t count) {
    CheckStoring();
    const auto *in = static_cast<const uint8_t *>(data);
    buffer_.insert(buffer_.end(), in, in + count);
    // The data is appended first and written out as a whole, so one large block goes to the file
    // without being cut into chunks.
    if (!memory_ && buffer_.size() >= kChunk)
        WriteBuffered();
}

uint8_t Archive::ReadByte() {
    uint8_t b;
    ReadExact(&b, 1);
    return b;
}

uint16_t Archive::ReadWord() {
    uint8_t b[2];
    ReadExact(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// Each byte is widened to unsigned before the shift: a byte promoted to int and shifted by 24
// could reach the sign bit.
uint32_t Archive::ReadUInt32() {
    uint8_t b[4];
    ReadExact(b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Two separate statements fix the order, low half first; within one expression the compiler could
// call the two reads in either order.
uint64_t Archive::ReadUInt64() {
    uint64_t low = ReadUInt32();
    uint64_t high = ReadUInt32();
    return low | high << 32;
}

// Copying the bits keeps the exact pattern, NaNs included, and avoids reading an integer through a
// float pointer.
float Archive::ReadFloat() {
    uint32_t bits = ReadUInt32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double Archive::ReadDouble() {
    uint64_t bits = ReadUInt64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void Archive::WriteByte(uint8_t value) {
    Write(&value, 1);
}

void Archive::WriteWord(uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Write(b, 2);
}

void Archive::WriteUInt32(uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Write(b, 4);
}

void Archive::WriteUInt64(uint64_t value) {
    WriteUInt32(static_cast<uint32_t>(value));
    WriteUInt32(static_cast<uint32_t>(value >> 32));
}

void Archive::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUInt32(bits);
}

void Archive::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUInt64(bits);
}

// The largest value of each width announces the next wider one: 70000 is stored as FF FF 70 11 01
// 00. The limit is found by division because count times element size could overflow, and an
// element size of 0 is treated as 1.
uint64_t Archive::ReadCount(uint64_t minElementBytes) {
    uint64_t count = ReadWord();
    if (count == 0xFFFF) {
        count = ReadUInt32();
        if (count == 0xFFFFFFFF)
            count = ReadUInt64();
    }
    // Callers size their arrays from the count: a count the rest of the data cannot hold is damage.
    if (count > GetBytesLeft() / std::max<uint64_t>(minElementBytes, 1))
        throw ArchiveException(ArchiveException::badIndex, path_);
    return count;
}

// The comparisons are strict because 0xFFFF and 0xFFFFFFFF are the escapes themselves; a count of
// exactly 65535 takes the 32-bit form.
void Archive::WriteCount(uint64_t count) {
    if (count < 0xFFFF) {
        WriteWord(static_cast<uint16_t>(count));
        return;
    }
    WriteWord(0xFFFF);
    if (count < 0xFFFFFFFF) {
        WriteUInt32(static_cast<uint32_t>(count));
        return;
    }
    WriteUInt32(0xFFFFFFFF);
    WriteUInt64(count);
}

// A length starts as one byte, and 0xFF leads on to a word. There 0xFFFE is no length but the mark
// of a wide string, after which the length starts afresh with a byte. A wide string of 300 units
// begins FF FE FF FF 2C 01.
uint64_t Archive::ReadStringLength(bool &wide) {
    wide = false;
    uint8_t byteLength = ReadByte();
    if (byteLength < 0xFF)
        return byteLength;
    uint16_t wordLength = ReadWord();
    if (wordLength == 0xFFFE) {
        wide = true;
        byteLength = ReadByte();
        if (byteLength < 0xFF)
            return byteLength;
        wordLength = ReadWord();
    }
    if (wordLength < 0xFFFF)
        return wordLength;
    uint32_t dwordLength = ReadUInt32();
    if (dwordLength < 0xFFFFFFFF)
        return dwordLength;
    return ReadUInt64();
}

void Archive::WriteStringLength(uint64_t length, bool wide) {
    if (wide) {
        WriteByte(0xFF);
        WriteWord(0xFFFE);
    }
    if (length < 0xFF) {
        WriteByte(static_cast<uint8_t>(length));
        return;
    }
    WriteByte(0xFF);
    // The limit is 0xFFFE, not 0xFFFF: a narrow length of 65534 written as a word would be read
    // back as the wide mark. It takes the 32-bit form instead.
    if (length < 0xFFFE) {
        WriteWord(static_cast<uint16_t>(length));
        return;
    }
    WriteWord(0xFFFF);
    if (length < 0xFFFFFFFF) {
        WriteUInt32(static_cast<uint32_t>(length));
        return;
    }
    WriteUInt32(0xFFFFFFFF);
    WriteUInt64(length);
}

// The length counts units of one or two bytes. Dividing the bytes left by the unit size also
// ensures that length * 2 below cannot overflow.
std::wstring Archive::ReadString() {
    bool wide;
    uint64_t length = ReadStringLength(wide);
    uint64_t unit = wide ? 2 : 1;
    // Checked before allocating, so a damaged length cannot ask for gigabytes.
    if (length > GetBytesLeft() / unit)
        throw ArchiveException(ArchiveException::endOfFile, path_);
    if (!wide) {
        std::string bytes(static_cast<size_t>(length), '\0');
        ReadExact(bytes.data(), bytes.size());
        return codepage::FromAnsi(bytes);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length * 2));
    ReadExact(bytes.data(), bytes.size());
    std::u16string units(static_cast<size_t>(length), u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return codepage::FromUtf16(units);
}

// The length is that of the UTF-16 form, which can differ from text.size() where a character needs
// a surrogate pair. "AB" becomes FF FE FF 02 41 00 42 00.
void Archive::WriteString(std::wstring_view text) {
    std::u16string units = codepage::ToUtf16(text);
    WriteStringLength(units.size(), true);
    std::vector<uint8_t> bytes(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(units[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    Write(bytes.data(), bytes.size());
}

void Archive::WriteAnsiString(std::string_view text) {
    WriteStringLength(text.size(), false);
    Write(text.data(), text.size());
}

void Archive::Flush() {
    if (closed_ || memory_ || mode_ != store)
        return;
    WriteBuffered();
}

// A second call does nothing. A memory archive is only marked closed, and its buffer stays
// available through GetBuffer.
void Archive::Close() {
    if (closed_)
        return;
    if (fd_ >= 0) {
        int fd = fd_;
        try {
            // closed_ must still be false here, or Flush would return without writing. If it
            // throws, the descriptor is released and the archive counts as closed before the
            // exception goes on.
            Flush();
        } catch (...) {
            fd_ = -1;
            ::close(fd);
            closed_ = true;
            throw;
        }
        // Cleared before the close, so that the destructor does not close the same descriptor
        // again when the line below throws.
        fd_ = -1;
        closed_ = true;
        // A store can learn of a failed write as late as close; after a load the data has already
        // been read, so the result is ignored.
        if (::close(fd) != 0 && mode_ == store)
            throw FileException(errno, path_);
        return;
    }
    closed_ = true;
}
