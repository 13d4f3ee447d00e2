/*
 * Decides whether an external encoder entry can be used, from its command text and from its
 * program file.
 */
#include "settings/Encoder.h"

#include "foundation/PathHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool Encoder::IsUsable() const {
    return HasInputPlaceholder(CommandString) && IsReadableFile(FilePath);
}

bool Encoder::HasInputPlaceholder(const std::wstring &commandString) {
    return commandString.find(L"%IN") != std::wstring::npos;
}

bool Encoder::IsReadableFile(const std::wstring &path) {
    if (path.empty())
        return false;
    std::string native = ToNativePath(path);
    // c_str() would end at an embedded null, so a different, shorter path would be opened.
    if (native.find('\0') != std::string::npos)
        return false;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}
