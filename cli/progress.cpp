/*
 * Formats a run's figures as one status line and keeps it redrawn on a file descriptor. The
 * constructor takes the start time and, unless the start mode is Never, launches a thread whose
 * loop reads the shared atomic counters, builds the line and writes it after a carriage return.
 * The destructor stops and joins that thread before it draws the last figures itself, so two draws
 * never overlap. The counters are held by reference and must outlive the display.
 */
#include "progress.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tornel {
namespace {

// A regular file at least this large shows the line from the start.
constexpr uint64_t kLargeInput = 32 << 20;
constexpr auto kRedrawPeriod = std::chrono::milliseconds(250);

// Units are decimal: 512000000 gives "512.0 MB" and 1073741824 gives "1.07 GB".
std::string Bytes(uint64_t count)
{
    char text[32];
    if (count < 1000000000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(count) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(count) / 1e9);
    return text;
}

// Drops the fraction of a second, so 67.9 gives "1:07" and 3725 gives "1:02:05". The argument must
// not be negative.
std::string Duration(double seconds)
{
    const auto whole = static_cast<uint64_t>(seconds);
    char text[32];
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(whole / 60),
                      static_cast<unsigned>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned>(whole / 60 % 60), static_cast<unsigned>(whole % 60));
    return text;
}

void WriteAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, p, left);
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // the line is a courtesy; the run goes on without it
        p += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

std::string ProgressLine(const ProgressFigures& figures)
{
    const double rate = figures.seconds > 0 ? static_cast<double>(figures.bytesRead) / figures.seconds : 0;
    std::string line = Bytes(figures.bytesRead);
    if (figures.totalBytes) {
        const uint64_t total = *figures.totalBytes;
        // An empty input counts as done, which also avoids dividing by zero. The division
        // truncates, so 100% appears only once the whole total is read.
        const uint64_t percent = total == 0 ? 100 : std::min<uint64_t>(figures.bytesRead, total) * 100 / total;
        line += " of " + Bytes(total) + " (" + std::to_string(percent) + "%)";
    }
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f MB/s", rate / 1e6);
    line += std::string(", ") + speed + ", " + std::to_string(figures.blocksWritten) +
            (figures.blocksWritten == 1 ? " block, " : " blocks, ") + Duration(figures.seconds) + " elapsed";
    if (figures.totalBytes && rate > 0) {
        // Capping at the total keeps the unsigned difference from wrapping when more bytes were
        // read than expected.
        const uint64_t left = *figures.totalBytes - std::min(figures.bytesRead, *figures.totalBytes);
        // Rounded up, so "0:00 left" appears only when nothing remains: 561741824 bytes at 85.3
        // MB/s take 6.6 s, shown as 0:07.
        line += ", " + Duration(std::ceil(static_cast<double>(left) / rate)) + " left";
    }
    return line;
}

ProgressStart DefaultProgressStart(bool stderrIsTerminal, bool quiet, std::optional<uint64_t> totalBytes)
{
    if (!stderrIsTerminal || quiet)
        return ProgressStart::Never;
    if (!totalBytes)
        return ProgressStart::AfterDelay;
    return *totalBytes >= kLargeInput ? ProgressStart::AtOnce : ProgressStart::Never;
}

double ProgressDisplay::SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ProgressDisplay::ProgressDisplay(const RunProgress& counters, std::optional<uint64_t> totalBytes, int fd,
                                 ProgressStart start, Clock clock)
    : counters_(counters), totalBytes_(totalBytes), fd_(fd), start_(start), clock_(std::move(clock)),
      started_(clock_())
{
    if (start_ != ProgressStart::Never)
        thread_ = std::thread([this] { Loop(); });
}

ProgressDisplay::~ProgressDisplay()
{
    // No thread was started in the Never mode, so there is nothing to stop or draw.
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // After the join, drawn_ and drawnLength_ can be used here without the lock.
    thread_.join();
    // The final figures stay, unless a delayed line never came.
    if (start_ == ProgressStart::AtOnce || drawn_) {
        Draw();
        WriteAll(fd_, "\n");
    }
}

void ProgressDisplay::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A stop during the delay ends the thread with nothing drawn, so a short run leaves no line.
    if (start_ == ProgressStart::AfterDelay &&
        wake_.wait_for(lock, std::chrono::duration<double>(kDelaySeconds), [this] { return stopping_; }))
        return;
    while (!stopping_) {
        Draw();
        // The wait releases the mutex, which is otherwise held even while drawing; the destructor
        // can set stopping_ only then and its notification cuts the wait short.
        wake_.wait_for(lock, kRedrawPeriod, [this] { return stopping_; });
    }
}

void ProgressDisplay::Draw()
{
    ProgressFigures figures;
    figures.bytesRead = counters_.bytesRead.load(std::memory_order_relaxed);
    figures.blocksWritten = counters_.blocksWritten.load(std::memory_order_relaxed);
    figures.totalBytes = totalBytes_;
    figures.seconds = clock_() - started_;
    std::string line = "tornel-cli: " + ProgressLine(figures);
    // Narrower than the terminal, or each redraw would start a new row.
    struct winsize window {};
    // With 80 columns, a line of 80 or more characters is cut to 79. When the descriptor is no
    // terminal the call fails and the line stays whole.
    if (ioctl(fd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 1 && line.size() >= window.ws_col)
        line.resize(window.ws_col - 1u);
    // Back to the line's start, and blanks over what a longer line left.
    const size_t length = line.size();
    if (length < drawnLength_)
        line.append(drawnLength_ - length, ' ');
    // Stores the length without the padding: a 66-character line after one of 70 gets four blanks,
    // and the next is compared with 66.
    drawnLength_ = length;
    drawn_ = true;
    WriteAll(fd_, '\r' + line);
}

} // namespace tornel
