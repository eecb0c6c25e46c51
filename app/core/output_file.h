#pragma once
// Writing a file over whatever a path names, the way a save should.
#include <string>
#include <string_view>

namespace tornel {

// Replaces the content of the file at a path.
//
// A new file, or an existing regular file with a single link that the user
// may write, is replaced whole or not at all: the bytes go to a temporary
// file in the same folder, which takes the old file's owner, group and
// permissions and, once complete, its name. Anything else is written in
// place (truncated, then written), so a device or a FIFO stays what it is, a
// file keeps its other hard links, and a writable file in a folder the user
// cannot write to, or whose owner the user cannot give to a new file, can
// still be saved. A symbolic link is followed: its target is written.
class OutputFile {
public:
    // What opening a FIFO that no one reads yet does.
    enum class FifoWithoutReader { Refuse, Wait };
    // Whether a replacement's bytes are synced to the disk before it takes
    // the file's name. Synced, a system crash leaves the old file or the new
    // one; unsynced, as command-line tools write, it may leave an empty or
    // partial file, while a killed or failed run still leaves the old one.
    enum class Durability { Synced, Unsynced };

    // Errors: EFCreateError "Cannot create file "path". reason"; a FIFO
    // without a reader is refused this way unless told to wait for one.
    explicit OutputFile(std::string path, FifoWithoutReader fifo = FifoWithoutReader::Refuse,
                        Durability durability = Durability::Synced);
    // Removes the temporary file of a replacement that was not finished.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Error: EWriteError "Stream write error".
    void Write(std::string_view bytes);
    // Closes the file; a replacement then takes the file's name. Errors:
    // EWriteError, EFCreateError (the rename failed).
    void Finish();

    // The file to write to, for a caller that does its own writes.
    int Descriptor() const { return fd_; }
    // The system's error number behind the last EWriteError, for a caller
    // that tells more than "Stream write error".
    int WriteFailure() const { return writeFailure_; }

private:
    std::string path_;       // as given, for messages
    std::string temporary_;  // empty when writing in place
    std::string target_;     // what the temporary file replaces
    Durability durability_;
    int fd_ = -1;
    int writeFailure_ = 0;
};

} // namespace tornel
