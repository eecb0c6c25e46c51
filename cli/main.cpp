// tornel-cli: the transform run from files or standard input.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <future>
#include <getopt.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "asm_fft.h"
#include "sim_factors.h"
#include "byte_source.h"
#include "decimal_comma.h"
#include "errors.h"
#include "generators.h"
#include "output_file.h"
#include "spectrum.h"
#include "parallel_run.h"
#include "progress.h"
#include "transform_run.h"

namespace {

constexpr char kUsage[] =
    "Usage: tornel-cli [OPTIONS] [FILE]\n"
    "Transforms the complex samples of FILE ('-' or none: standard input) block by\n"
    "block and writes one line per sample: Re TAB Im, eight decimals, CR LF.\n"
    "\n"
    "  -n, --size N         block size: 2, 4, 8, ..., 16384 (default 16);\n"
    "                       with --fft64 any length from 1 to 1048576 whose prime\n"
    "                       factors are at most 1021\n"
    "      --fft            forward transform (the default)\n"
    "      --ifft           inverse transform\n"
    "      --fft64          double-precision mixed-radix engine\n"
    "      --numbered       numbering on: three numbers per sample read,\n"
    "                       line numbers written\n"
    "      --no-reorder-fft forward result left in the engine's scrambled order\n"
    "      --no-reorder-ifft\n"
    "                       inverse input taken in the engine's scrambled order\n"
    "      --decimal-comma  read a comma between two digits as a decimal point\n"
    "      --unicode-minus  read a minus sign U+2212 or an en dash U+2013 (UTF-8, or\n"
    "                       Windows-1251 96) directly before a digit as '-'\n"
    "      --generate KIND  write the test block KIND (re, im, reim, zero) of the\n"
    "                       block size instead\n"
    "      --spectrum       write instead a CSV table of every block's spectrum:\n"
    "                       block,frequency,re,im,magnitude,phase_deg, rows in\n"
    "                       ascending frequency (forward transform only)\n"
    "      --rate HZ        sample rate for --spectrum: frequencies in Hz\n"
    "                       (default: cycles per sample)\n"
    "  -o, --output FILE    write there instead of standard output; a file is\n"
    "                       replaced only when the whole run succeeds, and is left\n"
    "                       as it was on any error or signal (only SIGKILL may\n"
    "                       leave a temporary file behind); a device or a FIFO is\n"
    "                       written as the run goes\n"
    "  -j, --jobs N         threads for the run, at most the processors available\n"
    "                       (default: all of them); the output is the same for any N\n"
    "      --progress       show a status line on standard error: bytes read (of\n"
    "                       how many), rate, blocks written, time elapsed and left\n"
    "      --no-progress    no status line; by default it is shown when standard\n"
    "                       error is a terminal, for a file of 32 MiB or more at\n"
    "                       once, for a pipe after 2 seconds, unless -q is given\n"
    "  -q, --quiet          no warning when the input looks like decimal commas,\n"
    "                       digit grouping or Unicode minus signs, and no status\n"
    "                       line unless asked for\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Long options are written in full. The default engine's forward transform uses\n"
    "the positive exponent, unscaled (N * numpy.fft.ifft of the block), its inverse\n"
    "the negative exponent scaled by 1/N; --fft64 computes numpy.fft.fft and\n"
    "numpy.fft.ifft.\n"
    "\n"
    "Exit status: 0 on success, 1 when the run or a file fails, 2 on a usage error.\n";

// How much of the input the decimal-comma check reads ahead.
constexpr size_t kDetectionBytes = 1 << 20;
// Room for the head of a regular file, which then serves the parallel run's
// buffers: a huge page.
constexpr size_t kHeadRoom = 2 << 20;

struct UsageError {
    std::string message;
    bool hint = true;  // followed by the pointer to --help
};

// The standard descriptors that were closed when the command started; they
// now stand on /dev/null, so that no file opened later takes their place.
bool gClosedAtStart[3];

void FillClosedStandardDescriptors()
{
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        gClosedAtStart[fd] = true;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The temporary file of the output, removed when a signal ends the run.
char gTemporary[PATH_MAX];
volatile sig_atomic_t gHasTemporary = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveTemporaryAndEnd(int signal)
{
    if (gHasTemporary)
        unlink(gTemporary);
    // The handler was reset when it was called: the signal, raised again,
    // ends the process once the handler returns.
    raise(signal);
}

// Blocks the ending signals in the calling thread and the threads it starts
// while the temporary file changes hands, and unblocks them again.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : kEndingSignals)
            sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// Has the ending signals remove the temporary file before they end the
// process; a signal ignored from the start stays ignored.
void RemoveOnEndingSignals(const std::string& temporary)
{
    if (temporary.empty() || temporary.size() >= sizeof gTemporary)
        return;
    std::memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
    gHasTemporary = 1;
    for (const int signal : kEndingSignals) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = RemoveTemporaryAndEnd;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

// Buffers the output and writes it to a file descriptor; any failed write is
// raised, so a run never ends with success after losing output.
class FdSink : public tornel::OutputSink {
public:
    FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name))
    {
        buffer_.reserve(kFlushSize);
        // A pipe holds 64 KB unless asked for more, and the run would wait
        // for its reader after almost every write. The system may refuse,
        // which costs only time.
        struct stat status;
        if (fstat(fd_, &status) == 0 && S_ISFIFO(status.st_mode))
            fcntl(fd_, F_SETPIPE_SZ, kPipeSize);
    }

    void AppendBlock(std::string_view text) override
    {
        // Large pieces go out directly, without a copy.
        if (text.size() >= kDirectSize) {
            Flush();
            Write(text.data(), text.size());
            return;
        }
        if (buffer_.size() + text.size() > kFlushSize)
            Flush();
        buffer_.append(text);
    }

    void Flush()
    {
        Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    void Write(const char* p, size_t left)
    {
        while (left > 0) {
            const ssize_t written = ::write(fd_, p, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw tornel::EWriteError("Cannot write to " + name_ + ". " +
                                          std::strerror(written < 0 ? errno : ENOSPC));
            p += written;
            left -= static_cast<size_t>(written);
        }
    }

    static constexpr size_t kFlushSize = 128 << 10;
    static constexpr size_t kDirectSize = 64 << 10;
    static constexpr int kPipeSize = 1 << 20;
    int fd_;
    std::string name_;
    std::string buffer_;
};

// Builds the engine's tables on a thread of its own, on another processor
// than the caller's when there is one, while the caller opens the files and
// reads the input's head; waits for them on every way out.
class TableBuilder {
public:
    TableBuilder() : task_(InitAsmFFT), done_(task_.get_future().share()), thread_(std::ref(task_))
    {
        tornel::PlaceBeside(thread_);
    }
    ~TableBuilder() { thread_.join(); }
    TableBuilder(const TableBuilder&) = delete;
    TableBuilder& operator=(const TableBuilder&) = delete;

    void Wait() const { done_.get(); }

private:
    std::packaged_task<void()> task_;
    std::shared_future<void> done_;
    std::thread thread_;
};

// Takes the run's text and drops it (the spectrum's table replaces it).
class DiscardingSink : public tornel::OutputSink {
public:
    void AppendBlock(std::string_view) override {}
};

int ParseJobs(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 1024)
        throw UsageError{std::string("invalid number of jobs '") + text + "' (1 to 1024)"};
    return static_cast<int>(value);
}

int ParseSize(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > (1 << 20))
        throw UsageError{std::string("invalid block size '") + text + "'"};
    return static_cast<int>(value);
}

double ParseRate(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0)
        throw UsageError{std::string("invalid sample rate '") + text + "'"};
    return value;
}

tornel::TestArray ParseKind(std::string_view kind)
{
    if (kind == "re") return tornel::TestArray::RampRe;
    if (kind == "im") return tornel::TestArray::RampIm;
    if (kind == "reim") return tornel::TestArray::RampReIm;
    if (kind == "zero") return tornel::TestArray::Zero;
    throw UsageError{"unknown test block '" + std::string(kind) + "' (re, im, reim or zero)"};
}

int LargestPrimeFactor(int n)
{
    const TSimFactors factors = SimFactorize(n);
    return *std::max_element(factors.Factor, factors.Factor + factors.Count);
}

struct Command {
    tornel::RunOptions options;
    bool generate = false;
    tornel::TestArray kind = tornel::TestArray::Zero;
    bool spectrum = false;
    double rate = 0;  // Hz; 0: cycles per sample
    int jobs = 0;     // 0: the processors available
    std::string inputPath = "-";
    std::string outputPath = "-";
    bool quiet = false;
    bool unicodeMinus = false;
    std::optional<bool> progress;  // none: as DefaultProgressStart says
};

enum LongOnly {
    kSize = 256, kFft, kIfft, kFft64, kNumbered, kNoReorderFft, kNoReorderIfft, kGenerate, kSpectrum, kRate,
    kDecimalComma, kUnicodeMinus, kOutput, kQuiet, kJobs, kHelp, kVersion, kProgress, kNoProgress
};

// Every long option has a value of its own, apart from the short options,
// so that an error tells which of the two the user wrote.
const option kLongOptions[] = {
    {"size", required_argument, nullptr, kSize},
    {"fft", no_argument, nullptr, kFft},
    {"ifft", no_argument, nullptr, kIfft},
    {"fft64", no_argument, nullptr, kFft64},
    {"numbered", no_argument, nullptr, kNumbered},
    {"no-reorder-fft", no_argument, nullptr, kNoReorderFft},
    {"no-reorder-ifft", no_argument, nullptr, kNoReorderIfft},
    {"generate", required_argument, nullptr, kGenerate},
    {"spectrum", no_argument, nullptr, kSpectrum},
    {"rate", required_argument, nullptr, kRate},
    {"decimal-comma", no_argument, nullptr, kDecimalComma},
    {"unicode-minus", no_argument, nullptr, kUnicodeMinus},
    {"output", required_argument, nullptr, kOutput},
    {"quiet", no_argument, nullptr, kQuiet},
    {"jobs", required_argument, nullptr, kJobs},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"progress", no_argument, nullptr, kProgress},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {nullptr, 0, nullptr, 0},
};

// The long options whose names start with name, as '--name' '--name2'.
std::string LongOptionsStartingWith(std::string_view name)
{
    std::string list;
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
        if (std::string_view(o->name).substr(0, name.size()) == name)
            list += std::string(list.empty() ? "" : " ") + "'--" + o->name + "'";
    }
    return list;
}

// The error getopt_long reported, told of the option as written: element is
// the argument that held a long option.
UsageError OptionError(const char* element)
{
    const int value = optopt;
    if (value > 0 && value < kSize) {
        return {value == 'n' || value == 'o' || value == 'j'
                    ? std::string("option requires an argument -- '") + static_cast<char>(value) + "'"
                    : std::string("invalid option -- '") + static_cast<char>(value) + "'"};
    }
    const std::string_view written(element);
    const std::string_view name = written.substr(0, written.find('='));
    const std::string candidates = LongOptionsStartingWith(name.substr(2));
    if (value == 0) {
        if (candidates.empty())
            return {"unrecognized option '" + std::string(written) + "'"};
        return {"option '" + std::string(name) + "' is ambiguous; possibilities: " + candidates};
    }
    if (name.size() < written.size())
        return {"option '" + std::string(name) + "' doesn't allow an argument"};
    return {"option '" + std::string(name) + "' requires an argument"};
}

// Parses the arguments; returns false when --help or --version was handled.
// A long option must be written in full: no abbreviation may pick an engine
// or a direction the user did not name.
bool ParseArguments(int argc, char** argv, Command& command)
{
    tornel::RunOptions& options = command.options;
    opterr = 0;
    int option;
    int index = -1;
    while ((option = getopt_long(argc, argv, "n:o:j:hq", kLongOptions, &index)) != -1) {
        if (option == '?')
            throw OptionError(argv[optind - 1]);
        if (index >= 0) {
            // The argument that held the option: the one before its
            // separate value, if it has one.
            const char* element = optarg == argv[optind - 1] ? argv[optind - 2] : argv[optind - 1];
            const std::string_view written = std::string_view(element).substr(2);
            const std::string_view name = written.substr(0, written.find('='));
            if (name != kLongOptions[index].name)
                throw UsageError{"option '--" + std::string(name) + "' is an abbreviation; write it in full: " +
                                 LongOptionsStartingWith(name)};
            index = -1;
        }
        switch (option) {
        case 'n': case kSize: options.blockSize = ParseSize(optarg); break;
        case kFft: options.inverse = false; break;
        case kIfft: options.inverse = true; break;
        case kFft64: options.fft64 = true; break;
        case kNumbered: options.numbering = true; break;
        case kNoReorderFft: options.reorderFft = false; break;
        case kNoReorderIfft: options.reorderIfft = false; break;
        case kGenerate:
            command.generate = true;
            command.kind = ParseKind(optarg);
            break;
        case kSpectrum: command.spectrum = true; break;
        case kRate: command.rate = ParseRate(optarg); break;
        case kDecimalComma: options.decimalComma = true; break;
        case kUnicodeMinus: command.unicodeMinus = true; break;
        case 'o': case kOutput: command.outputPath = optarg; break;
        case 'q': case kQuiet: command.quiet = true; break;
        case 'j': case kJobs: command.jobs = ParseJobs(optarg); break;
        case 'h': case kHelp: std::fputs(kUsage, stdout); return false;
        case kProgress: command.progress = true; break;
        case kNoProgress: command.progress = false; break;
        case kVersion: std::printf("tornel-cli %s\n", TORNEL_VERSION); return false;
        }
    }
    if (argc - optind > 1)
        throw UsageError{"more than one input file given"};
    if (argc - optind == 1)
        command.inputPath = argv[optind];
    if (command.spectrum && options.inverse)
        throw UsageError{"--spectrum shows forward transforms only; it cannot be used with --ifft"};
    if (command.spectrum && command.generate)
        throw UsageError{"--spectrum cannot be used with --generate"};
    if (command.rate > 0 && !command.spectrum)
        throw UsageError{"--rate needs --spectrum"};
    const int n = options.blockSize;
    if (!options.fft64 && (n < 2 || n > 16384 || (n & (n - 1)) != 0))
        throw UsageError{"block size " + std::to_string(n) +
                         " needs --fft64 (the default engine takes 2, 4, 8, ..., 16384)"};
    if (options.fft64 && LargestPrimeFactor(n) > cMaxPrimeFactor)
        throw UsageError{"block size " + std::to_string(n) + " has the prime factor " +
                         std::to_string(LargestPrimeFactor(n)) + "; --fft64 takes prime factors up to " +
                         std::to_string(cMaxPrimeFactor)};
    return true;
}

int OpenForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    const int error = fd < 0 ? errno : fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    if (error != 0)
        throw tornel::EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(error));
    return fd;
}

// Refuses an output that is the input file (the same file through any link,
// or standard input or output standing on it): the run would read what it
// writes, or replace what it has still to read.
void CheckNotTheInput(int inputFd, const std::string& outputPath)
{
    struct stat input;
    struct stat output;
    if (fstat(inputFd, &input) != 0)
        return;
    const bool toStdout = outputPath == "-";
    if ((toStdout ? fstat(STDOUT_FILENO, &output) : stat(outputPath.c_str(), &output)) != 0)
        return;
    if (S_ISREG(output.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino)
        throw UsageError{(toStdout ? "standard output" : "\"" + outputPath + "\"") +
                             ": input file is output file",
                         false};
}

// The example as a C string literal's contents: control characters, quotes
// and backslashes escaped, so the warning stays on one line.
std::string Quoted(std::string_view text)
{
    std::string quoted;
    for (const char c : text) {
        if (c == '\t') {
            quoted += "\\t";
        } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
            quoted += escape;
        } else {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
    }
    return '"' + quoted + '"';
}

// The text with every line break made CR LF, as the run reads it.
std::string NormalizedLineBreaks(std::string_view text)
{
    tornel::NormalizedPiece normalized(text, false);
    std::string result;
    result.reserve(text.size() + text.size() / 16);  // room for a line break every 16 bytes
    char buffer[1 << 16];
    while (const size_t count = normalized.Read(buffer, sizeof buffer))
        result.append(buffer, count);
    return result;
}

// Warns on standard error when the text looks like decimal commas or digit
// grouping, which the run reads as separate numbers.
void WarnAboutCommas(std::string_view text)
{
    const tornel::CommaFinding finding = tornel::DetectDecimalCommas(text);
    if (finding.verdict == tornel::CommaVerdict::Plain)
        return;
    const bool grouping = finding.verdict == tornel::CommaVerdict::DigitGrouping;
    std::fprintf(stderr, "tornel-cli: line %d looks like %s: %s is read as the numbers %s; %s\n", finding.line,
                 grouping ? "digit grouping" : "decimal commas", Quoted(finding.example).c_str(),
                 finding.readAs.c_str(),
                 grouping ? "digit groups are always read as separate numbers (--decimal-comma reads "
                            "only decimal commas)"
                          : "--decimal-comma reads a comma between two digits as a decimal point");
}

// Warns on standard error when the text has a minus sign that the run skips,
// so that the number after it reads as positive.
void WarnAboutMinus(std::string_view text)
{
    const tornel::CommaFinding finding = tornel::FindUnicodeMinus(text);
    if (finding.verdict == tornel::CommaVerdict::Plain)
        return;
    std::fprintf(stderr,
                 "tornel-cli: line %d has a minus sign that is not '-': %s is read as the numbers %s; "
                 "--unicode-minus reads U+2212 and an en dash before a digit as '-'\n",
                 finding.line, Quoted(finding.example).c_str(), finding.readAs.c_str());
}

// Reads the first limit bytes of a regular file from its offset without
// moving it, so that the run reads them again, into room of its own; returns
// false for any other input (a pipe, a terminal), whose head must be kept.
// A read error ends the head; the run meets it again.
bool PeekFileHead(int fd, size_t limit, tornel::LargeBuffer& room, std::string_view& head)
{
    struct stat status;
    const off_t start = lseek(fd, 0, SEEK_CUR);
    if (start < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    room = tornel::LargeBuffer(kHeadRoom);
    size_t size = 0;
    bool goesOn = true;
    while (size < limit) {
        const ssize_t got = pread(fd, room.data() + size, limit - size, start + static_cast<off_t>(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            goesOn = false;
            break;
        }
        size += static_cast<size_t>(got);
    }
    head = tornel::WholeLinesAhead(std::string_view(room.data(), size), goesOn);
    return true;
}

// The bytes a regular file holds from its offset on; none for other input.
std::optional<uint64_t> InputSize(int fd)
{
    struct stat status;
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(std::max<off_t>(status.st_size - offset, 0));
}

// Closes the output file; an ordinary file then takes its new content.
void FinishOutput(tornel::OutputFile& file, const std::string& path)
{
    try {
        file.Finish();
    } catch (const tornel::EWriteError&) {
        throw tornel::EWriteError("Cannot write to \"" + path + "\". " +
                                  tornel::SystemErrorText(file.WriteFailure()));
    }
}

void Execute(const Command& command)
{
    // Until the output's temporary file is known to the signal handlers,
    // the ending signals wait; the engine's thread never takes them.
    std::optional<EndingSignalsBlocked> signalsBlocked;
    signalsBlocked.emplace();
    const TableBuilder tables;
    const bool toStdout = command.outputPath == "-";
    const bool fromStdin = !command.generate && command.inputPath == "-";
    int inputFd = STDIN_FILENO;
    if (!command.generate && !fromStdin)
        inputFd = OpenForReading(command.inputPath);
    if (fromStdin && gClosedAtStart[STDIN_FILENO])
        throw tornel::EStreamError(std::string("Cannot read standard input. ") + std::strerror(EBADF));
    if (toStdout && gClosedAtStart[STDOUT_FILENO])
        throw tornel::EWriteError(std::string("Cannot write to standard output. ") + std::strerror(EBADF));
    if (!command.generate)
        CheckNotTheInput(inputFd, command.outputPath);
    // An ordinary output file is written under a temporary name and takes
    // its place, or its content, only when the run succeeds, so that a run
    // that fails, is ended by a signal or cannot write leaves the old file
    // as it was; a device or a FIFO is written as the run goes.
    // Like other command-line tools, the run leaves syncing to the system.
    std::optional<tornel::OutputFile> outputFile;
    if (!toStdout) {
        outputFile.emplace(command.outputPath, tornel::OutputFile::FifoWithoutReader::Wait,
                           tornel::OutputFile::Durability::Unsynced,
                           tornel::OutputFile::Replacement::EveryRegularFile);
        RemoveOnEndingSignals(outputFile->Temporary());
    }
    const bool wholeOrNothing = outputFile && !outputFile->Temporary().empty();
    signalsBlocked.reset();
    FdSink sink(toStdout ? STDOUT_FILENO : outputFile->Descriptor(),
                toStdout ? "standard output" : "\"" + command.outputPath + "\"");
    try {
        if (command.generate) {
            sink.AppendBlock(tornel::GenerateTestArray(command.kind, command.options.blockSize,
                                                       command.options.numbering));
        } else {
            tornel::FdSource file(inputFd, fromStdin ? "standard input" : "\"" + command.inputPath + "\"");
            // The first megabyte tells, before any output is written, whether
            // the input looks like decimal commas. A regular file's head is
            // read where it lies and read again by the run, whose buffers
            // then take over its memory, already in use once; any other
            // input's head is kept and passed on. The run normalises the
            // line breaks of what it reads.
            const bool warnCommas = !command.quiet && !command.options.decimalComma;
            const bool warnMinus = !command.quiet && !command.unicodeMinus;
            const bool warn = warnCommas || warnMinus;
            tornel::LargeBuffer headRoom;
            std::string_view head;
            const bool peeked = warn && PeekFileHead(inputFd, kDetectionBytes, headRoom, head);
            tornel::LookAheadSource text(file, warn && !peeked ? kDetectionBytes : 0);
            if (warn) {
                if (!peeked)
                    head = text.Head();
                const std::string normalized = tornel::HasNormalLineBreaks(head) ? "" : NormalizedLineBreaks(head);
                const std::string_view lines = normalized.empty() ? head : normalized;
                if (warnCommas)
                    WarnAboutCommas(lines);
                if (warnMinus)
                    WarnAboutMinus(lines);
            }
            tornel::BufferArena arena;
            if (peeked)
                arena.Adopt(std::move(headRoom));
            tornel::ParallelSettings parallel;
            parallel.arena = &arena;
            // More threads than processors would only take turns, each with
            // the buffers of its pieces.
            const int processors = tornel::AvailableProcessors();
            parallel.jobs = command.jobs != 0 ? std::min(command.jobs, processors) : processors;
            // The first pieces are read while the tables are still made.
            parallel.beforeFirstTransform = [&tables] { tables.Wait(); };
            // The status line starts after the warning, and its last state
            // stays above an error message.
            const std::optional<uint64_t> size = InputSize(inputFd);
            const tornel::ProgressStart start =
                !command.progress ? tornel::DefaultProgressStart(isatty(STDERR_FILENO), command.quiet, size)
                : *command.progress ? tornel::ProgressStart::AtOnce
                                    : tornel::ProgressStart::Never;
            tornel::RunProgress counters;
            std::optional<tornel::ProgressDisplay> display;
            // The bytes are counted as they come, before the minus signs
            // shrink, so that the count ends at the input's size.
            tornel::CountingSource counted(text, counters.bytesRead);
            tornel::ByteSource& read = start != tornel::ProgressStart::Never ? static_cast<tornel::ByteSource&>(counted) : text;
            std::optional<tornel::UnicodeMinusSource> minus;
            if (command.unicodeMinus)
                minus.emplace(read);
            tornel::ByteSource& input = minus ? static_cast<tornel::ByteSource&>(*minus) : read;
            if (start != tornel::ProgressStart::Never) {
                parallel.progress = &counters;
                display.emplace(counters, size, STDERR_FILENO, start);
            }
            if (command.spectrum) {
                tables.Wait();  // the table's rows follow the engine's order tables
                DiscardingSink lines;
                tornel::SpectrumCsvWriter table(command.options, command.rate, sink);
                tornel::RunTransformParallel(command.options, input, lines, parallel, &table);
            } else {
                tornel::RunTransformParallel(command.options, input, sink, parallel);
            }
        }
    } catch (const tornel::EWriteError&) {
        throw;  // an unfinished output file is dropped
    } catch (...) {
        if (wholeOrNothing)
            throw;  // the temporary file is dropped, the old file stays
        sink.Flush();  // the lines of the completed blocks stay
        if (outputFile)
            FinishOutput(*outputFile, command.outputPath);
        throw;
    }
    sink.Flush();
    if (outputFile) {
        // A signal now would come after the file has taken its new content.
        signalsBlocked.emplace();
        FinishOutput(*outputFile, command.outputPath);
        gHasTemporary = 0;
    }
}

void PrintUsageError(const UsageError& error)
{
    std::fprintf(stderr, "tornel-cli: %s\n%s", error.message.c_str(),
                 error.hint ? "Try 'tornel-cli --help' for more information.\n" : "");
}

} // namespace

int main(int argc, char** argv)
{
    FillClosedStandardDescriptors();
    Command command;
    try {
        if (!ParseArguments(argc, argv, command))
            return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const UsageError& error) {
        PrintUsageError(error);
        return 2;
    }
    try {
        Execute(command);
    } catch (const UsageError& error) {
        PrintUsageError(error);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tornel-cli: %s\n", tornel::DisplayMessage(error.what()).c_str());
        return 1;
    }
    return 0;
}
