#pragma once
// A shared read-write memory mapping of an open file (the working copy). The owner sizes the file to
// at least the mapped length before mapping and unmaps before shrinking it, so that no access to the
// view can fall beyond the end of the file.
#include <cstdint>

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping() { Unmap(); }
    FileMapping(const FileMapping &) = delete;
    FileMapping &operator=(const FileMapping &) = delete;

    // The unit in which mappings are made: the system page size.
    static uint64_t Granularity();

    // Maps length bytes of the descriptor from offset 0; false with the error number kept.
    bool Map(int fd, uint64_t length);
    void Unmap();
    // Lets the process drop its copy of the whole pages inside [offset, offset + length): what was
    // written through them stays in the file (the system writes it out in its own time), and they are
    // read back on the next access. Keeps a long pass over the working copy from holding all of it in
    // memory.
    void Release(uint64_t offset, uint64_t length);
    // Starts writing the changed pages inside the range to the file without waiting for it, so that
    // changed pages behind a long pass do not pile up in the system's memory.
    void StartWriteBack(uint64_t offset, uint64_t length);

    bool IsMapped() const { return data_ != nullptr; }
    uint8_t *GetData() const { return data_; }
    uint64_t GetLength() const { return length_; }
    int GetErrno() const { return errno_; }

private:
    uint8_t *data_ = nullptr;
    uint64_t length_ = 0;
    int fd_ = -1;
    int errno_ = 0;
};
