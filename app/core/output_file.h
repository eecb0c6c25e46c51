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
//
// Asked to replace every regular file whole, it writes such a file's new
// content to a temporary file instead (in the same folder when it can, else
// in $TMPDIR or /tmp) and copies it into the file once complete.
class OutputFile {
public:
    // What opening a FIFO that no one reads yet does.
    enum class FifoWithoutReader { Refuse, Wait };
    // Whether a replacement's bytes are synced to the disk before it takes
    // the file's name. Synced, a system crash leaves the old file or the new
    // one; unsynced, as command-line tools write, it may leave an empty or
    // partial file, while a killed or failed run still leaves the old one.
    enum class Durability { Synced, Unsynced };
    // What becomes of a regular file that cannot be renamed over: written in
    // place, or replaced whole by a copy at the end.
    enum class Replacement { WhereRenamable, EveryRegularFile };

    // Errors: EFCreateError "Cannot create file "path". reason"; a FIFO
    // without a reader is refused this way unless told to wait for one.
    explicit OutputFile(std::string path, FifoWithoutReader fifo = FifoWithoutReader::Refuse,
                        Durability durability = Durability::Synced,
                        Replacement replacement = Replacement::WhereRenamable);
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
    // The temporary file that is written until Finish, which the caller may
    // remove on a signal; empty when writing in place.
    const std::string& Temporary() const { return temporary_; }

private:
    void CopyIntoTarget();
    // Closes fd after the work on it (done: it succeeded); raises
    // EWriteError with the first failure, keeping its error number.
    void CloseAfter(int& fd, bool done);

    std::string path_;       // as given, for messages
    std::string temporary_;  // empty when writing in place
    std::string target_;     // what the temporary file replaces
    Durability durability_;
    int fd_ = -1;
    int copyTarget_ = -1;    // the file the temporary file is copied into; -1: renamed over it
    int writeFailure_ = 0;
};

} // namespace tornel
