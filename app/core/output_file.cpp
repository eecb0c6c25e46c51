#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "errors.h"

namespace tornel {
namespace {

[[noreturn]] void ThrowCreateError(const std::string& path, int error)
{
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(error));
}

// The path with every symbolic link followed, or the path itself when it
// names nothing yet.
std::string Resolved(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Creates a file of a new name next to target, with mode (less the umask).
int CreateTemporary(const std::string& target, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.' + std::to_string(getpid()) + '-' + std::to_string(attempt) + ".tmp";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the file at fd the owner, group and permissions of old.
bool TakeOwnerAndMode(int fd, const struct stat& old)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

} // namespace

OutputFile::OutputFile(std::string path, FifoWithoutReader fifo, Durability durability)
    : path_(std::move(path)), target_(Resolved(path_)), durability_(durability)
{
    struct stat old;
    const bool exists = stat(target_.c_str(), &old) == 0;
    const bool missing = !exists && errno == ENOENT;
    struct stat link;
    const bool danglingLink = missing && lstat(path_.c_str(), &link) == 0;
    const bool replaceable = exists ? S_ISREG(old.st_mode) && old.st_nlink == 1
                                          && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) == 0
                                    : missing && !danglingLink;
    if (replaceable) {
        fd_ = CreateTemporary(target_, exists ? old.st_mode & 07777 : 0666, temporary_);
        if (fd_ >= 0 && exists && !TakeOwnerAndMode(fd_, old)) {
            close(fd_);
            unlink(temporary_.c_str());
            fd_ = -1;
        }
        if (fd_ < 0)
            temporary_.clear();
    }
    if (fd_ < 0) {
        // Non-blocking unless told to wait, so that a FIFO without a reader
        // fails instead of waiting for one; the writes then block as usual.
        const int wait = fifo == FifoWithoutReader::Wait ? 0 : O_NONBLOCK;
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | wait, 0666);
        if (fd_ < 0)
            ThrowCreateError(path_, errno);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!temporary_.empty())
        unlink(temporary_.c_str());
}

void OutputFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            writeFailure_ = written < 0 ? errno : ENOSPC;
            throw EWriteError("Stream write error");
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void OutputFile::Finish()
{
    // Synced, the replacement's bytes reach the disk before its name does,
    // so that a crash leaves the old file or the new one, never an empty one.
    const bool synced = temporary_.empty() || durability_ == Durability::Unsynced || fsync(fd_) == 0;
    const int syncFailure = errno;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed) {
        writeFailure_ = synced ? errno : syncFailure;
        throw EWriteError("Stream write error");
    }
    if (temporary_.empty())
        return;
    if (durability_ == Durability::Unsynced) {
        // Renamed over an existing file, the new file's data is written out
        // at once by some file systems (ext4 among them), which costs what a
        // sync saves. Exchanging the two names replaces the file as
        // atomically without that; the old content, now under the temporary
        // name, is removed after.
        if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
            unlink(temporary_.c_str());
            temporary_.clear();
            return;
        }
        // No file to exchange with, or a file system that cannot exchange:
        // an ordinary rename.
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        ThrowCreateError(path_, errno);
    temporary_.clear();
}

} // namespace tornel
