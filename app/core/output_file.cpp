#include "output_file.h"

#include <algorithm>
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

// Creates a file of a new name that starts with prefix, with mode (less the
// umask) and the given access.
int CreateTemporary(const std::string& prefix, mode_t mode, std::string& name, int access = O_WRONLY)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + '.' + std::to_string(getpid()) + '-' + std::to_string(attempt) + ".tmp";
        const int fd = open(name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Creates a temporary file, readable and writable by the user alone, for the
// whole content of target: beside it, or else in $TMPDIR or /tmp.
int CreateStaging(const std::string& target, std::string& name)
{
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string folders[] = {target, "", "/tmp/" + base};
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0')
        folders[1] = std::string(tmpdir) + '/' + base;
    int fd = -1;
    for (const std::string& prefix : folders) {
        if (prefix.empty())
            continue;
        fd = CreateTemporary(prefix, 0600, name, O_RDWR);
        if (fd >= 0)
            return fd;
    }
    return fd;
}

// Copies count bytes from the start of in to the start of out; a short
// file fails with EIO, a full one with ENOSPC.
bool CopyBytes(int in, int out, off_t count)
{
    off_t from = 0;
    off_t to = 0;
    bool kernelCopies = true;
    while (from < count) {
        if (kernelCopies) {
            const ssize_t copied = copy_file_range(in, &from, out, &to, static_cast<size_t>(count - from), 0);
            if (copied > 0 || (copied < 0 && errno == EINTR))
                continue;
            if (copied == 0)
                errno = EIO;
            if (copied == 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
                return false;
            // A kernel or file system that cannot copy between these files.
            kernelCopies = false;
        }
        char buffer[1 << 16];
        const ssize_t got = pread(in, buffer, std::min<off_t>(sizeof buffer, count - from), from);
        if (got <= 0) {
            errno = got == 0 ? EIO : errno;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(out, buffer + done, static_cast<size_t>(got - done), to);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                errno = put == 0 ? ENOSPC : errno;
                return false;
            }
            done += put;
            to += put;
        }
        from += got;
    }
    return true;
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

OutputFile::OutputFile(std::string path, FifoWithoutReader fifo, Durability durability, Replacement replacement)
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
    if (fd_ < 0 && exists && S_ISREG(old.st_mode) && replacement == Replacement::EveryRegularFile) {
        // Opened now, so that a file the user may not write fails before
        // the run; written only at the end.
        copyTarget_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (copyTarget_ < 0)
            ThrowCreateError(path_, errno);
        fd_ = CreateStaging(target_, temporary_);
        if (fd_ < 0) {
            const int error = errno;
            close(copyTarget_);
            copyTarget_ = -1;
            ThrowCreateError(path_, error);
        }
        return;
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
    if (copyTarget_ >= 0)
        close(copyTarget_);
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

void OutputFile::CopyIntoTarget()
{
    // Room for the new content first, where the file system can promise it,
    // so that a full disk fails before the old content is touched; the old
    // bytes are then overwritten and whatever lies past the new end is cut.
    struct stat staged;
    bool done = fstat(fd_, &staged) == 0;
    if (done && staged.st_size > 0 && fallocate(copyTarget_, 0, 0, staged.st_size) != 0)
        done = errno == EOPNOTSUPP || errno == ENOSYS || errno == EINTR;
    done = done && CopyBytes(fd_, copyTarget_, staged.st_size) && ftruncate(copyTarget_, staged.st_size) == 0 &&
           (durability_ == Durability::Unsynced || fsync(copyTarget_) == 0);
    CloseAfter(copyTarget_, done);
}

void OutputFile::CloseAfter(int& fd, bool done)
{
    const int failure = errno;
    const bool closed = close(fd) == 0;
    fd = -1;
    if (!done || !closed) {
        writeFailure_ = done ? errno : failure;
        throw EWriteError("Stream write error");
    }
}

void OutputFile::Finish()
{
    if (copyTarget_ >= 0) {
        CopyIntoTarget();
        close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
        temporary_.clear();
        return;
    }
    // Synced, the replacement's bytes reach the disk before its name does,
    // so that a crash leaves the old file or the new one, never an empty one.
    const bool synced = temporary_.empty() || durability_ == Durability::Unsynced || fsync(fd_) == 0;
    CloseAfter(fd_, synced);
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
