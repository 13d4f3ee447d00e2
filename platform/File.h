#pragma once
// A file over a POSIX descriptor, the program's stand-in for the framework's file class. Operations
// return false on failure and keep the system error number, so the RIFF layer can turn it into its
// error text; nothing here throws. Sizes and offsets are 64-bit.
#include "foundation/Exceptions.h"

#include <cstdint>
#include <string>

class File {
public:
    enum class Mode {
        // An existing file, read only. The source recording is only ever opened this way.
        Read,
        // A file that must not exist yet (O_EXCL|O_NOFOLLOW): working copies and temporary files.
        CreateNew,
        // A file that may exist: when it does, the new content goes to a fresh file beside it that
        // Close renames over it, so a failed write never leaves the old file damaged. A path that does
        // not exist is created in place as with CreateNew.
        Replace,
        // A finished output, new or not: the content always goes to a fresh file beside the path that
        // Close renames into place, so a kill or a failure half-way never leaves a partial file there.
        WriteBeside,
    };

    File() = default;
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool Open(const std::wstring &path, Mode mode);
    bool IsOpen() const { return fd_ >= 0; }

    // Bytes read (fewer only at the end of the file), or -1.
    int64_t Read(void *destination, uint64_t count);
    bool Write(const void *data, uint64_t count);
    // Copies count bytes of source at sourceOffset to offset in this file inside the system, without
    // passing them through the process; neither file position moves. False when any of it could not be
    // copied (the source ends early, or the system cannot copy between these files): the caller then
    // copies through a buffer of its own, which names the failure if there is one.
    bool CopyRangeFrom(const File &source, uint64_t sourceOffset, uint64_t offset, uint64_t count);
    bool Seek(uint64_t offset);
    // The current offset; 0 when the file is not open.
    uint64_t GetPosition() const;
    bool GetLength(uint64_t &length);
    // Sets the length; the file position is left where it was.
    bool SetLength(uint64_t length);

    // Closes the file; a replacement is renamed into place. False when closing or renaming failed
    // (a replacement that could not be renamed is removed).
    bool Close();
    // Closes the file and removes what this object created (the new file, or the unrenamed
    // replacement); an existing file that was to be replaced is left as it was.
    void Discard();

    // True when Open created the file in place (it did not exist before).
    bool CreatedInPlace() const { return createdInPlace_; }
    // True while the content goes to a replacement beside the path.
    bool IsReplacing() const { return !tempPath_.empty(); }

    int GetDescriptor() const { return fd_; }
    const std::wstring &GetPath() const { return path_; }
    int GetErrno() const { return errno_; }
    // The last failure as the exception the file layer's callers take their error text from; this
    // layer reports by result and never throws it.
    FileException GetException() const;
    // The text of the last failure, naming the file.
    std::wstring GetErrorText() const;

    // Removes a file; true on success.
    static bool Remove(const std::wstring &path);
    // True when the path names an existing file that is not a folder.
    static bool Exists(const std::wstring &path);

private:
    bool Fail();
    bool OpenReplacement(const std::string &target);

    int fd_ = -1;
    int errno_ = 0;
    bool createdInPlace_ = false;
    std::wstring path_;
    std::string nativePath_;
    std::string tempPath_;
};
