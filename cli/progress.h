#pragma once
// The status line of a long run: one line on standard error, redrawn in
// place a few times a second by a thread of its own from the run's counters.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "parallel_run.h"

namespace tornel {

// What the line shows at one moment.
struct ProgressFigures {
    uint64_t bytesRead = 0;
    std::optional<uint64_t> totalBytes;  // known for a regular file
    uint64_t blocksWritten = 0;
    double seconds = 0;  // since the run started
};

// The line, without its prefix and line break, e.g. "512.0 MB of 1.07 GB
// (47%), 85.3 MB/s, 31250 blocks, 0:06 elapsed, 0:07 left".
std::string ProgressLine(const ProgressFigures& figures);

// When the line is first drawn, if at all.
enum class ProgressStart { Never, AtOnce, AfterDelay };

// Without --progress or --no-progress: only on a terminal, not with -q,
// for a regular file of some tens of megabytes at once, for any other input
// once the run has taken a while.
ProgressStart DefaultProgressStart(bool stderrIsTerminal, bool quiet, std::optional<uint64_t> totalBytes);

// Draws the line from the counters while it lives; the last line stays,
// ended by a line break, so that what follows starts on a line of its own.
class ProgressDisplay {
public:
    using Clock = std::function<double()>;  // seconds, never going back

    ProgressDisplay(const RunProgress& counters, std::optional<uint64_t> totalBytes, int fd, ProgressStart start,
                    Clock clock = SteadySeconds);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    static double SteadySeconds();
    // The wait before the first line when it starts after a delay.
    static constexpr double kDelaySeconds = 2;

private:
    void Loop();
    void Draw();

    const RunProgress& counters_;
    std::optional<uint64_t> totalBytes_;
    int fd_;
    ProgressStart start_;
    Clock clock_;
    double started_;
    size_t drawnLength_ = 0;  // of the line on screen, to blank what a shorter one leaves
    bool drawn_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tornel
