/*
 * Checks the progress line in three steps: the text made from given figures, the choice of when to
 * show it, and the bytes a ProgressDisplay writes to a file. The display test shares its counters
 * and a hand-set clock with the display, so the figures on the last line are known in advance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "progress.h"

namespace {

using tornel::ProgressFigures;
using tornel::ProgressLine;
using tornel::ProgressStart;

TEST(ProgressLine, ShowsWhatIsKnown)
{
    // The percentage is cut, not rounded: 512000000 of 1073741824 is 47.7% and shows as 47%. The
    // rest, 561.7 MB at 85.3 MB/s, takes 6.6 s and shows as 0:07. With nothing read there is no
    // rate to go by, so no time left is shown; a total of 0 counts as 100%.
    const struct {
        ProgressFigures figures;
        std::string line;
    } cases[] = {
        {{512000000, 1073741824, 31250, 6}, "512.0 MB of 1.07 GB (47%), 85.3 MB/s, 31250 blocks, 0:06 elapsed, 0:07 left"},
        {{512000000, std::nullopt, 31250, 6}, "512.0 MB, 85.3 MB/s, 31250 blocks, 0:06 elapsed"},
        {{0, 50000000, 0, 0}, "0.0 MB of 50.0 MB (0%), 0.0 MB/s, 0 blocks, 0:00 elapsed"},
        {{50000000, 50000000, 1, 0.5}, "50.0 MB of 50.0 MB (100%), 100.0 MB/s, 1 block, 0:00 elapsed, 0:00 left"},
        {{12000000000, 24000000000, 7, 4000}, "12.00 GB of 24.00 GB (50%), 3.0 MB/s, 7 blocks, 1:06:40 elapsed, 1:06:40 left"},
        {{10, 0, 0, 1}, "0.0 MB of 0.0 MB (100%), 0.0 MB/s, 0 blocks, 0:01 elapsed, 0:00 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressLine(c.figures), c.line);
}

TEST(ProgressLine, ShownByDefaultOnATerminalForLongRuns)
{
    using tornel::DefaultProgressStart;
    EXPECT_EQ(DefaultProgressStart(true, false, 100u << 20), ProgressStart::AtOnce);
    EXPECT_EQ(DefaultProgressStart(true, false, 1u << 20), ProgressStart::Never);
    EXPECT_EQ(DefaultProgressStart(true, false, std::nullopt), ProgressStart::AfterDelay);
    EXPECT_EQ(DefaultProgressStart(false, false, 100u << 20), ProgressStart::Never);
    EXPECT_EQ(DefaultProgressStart(false, false, std::nullopt), ProgressStart::Never);
    EXPECT_EQ(DefaultProgressStart(true, true, 100u << 20), ProgressStart::Never);
}

// What the display writes: lines redrawn after a CR, blanks over a longer
// line's rest, the last line ended by a line break; nothing when a delayed
// line never came.
TEST(ProgressDisplay, LastLineStaysOnALineOfItsOwn)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    const auto written = [&] {
        std::string text(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
        pread(fd, text.data(), text.size(), 0);
        return text;
    };
    tornel::RunProgress counters;
    // Atomic, so the test can move the clock while a display may be reading it.
    std::atomic<double> now{100};
    {
        // The display must be destroyed before the file is read, since its last line is written by
        // then. The clock goes from 100 to 102, so 4 MB in 2 s gives 2.0 MB/s.
        tornel::ProgressDisplay display(counters, 4000000, fd, ProgressStart::AtOnce, [&] { return now.load(); });
        counters.bytesRead = 4000000;
        counters.blocksWritten = 3;
        now = 102;
    }
    const std::string last = "tornel-cli: 4.0 MB of 4.0 MB (100%), 2.0 MB/s, 3 blocks, 0:02 elapsed, 0:00 left\n";
    const std::string text = written();
    ASSERT_GE(text.size(), last.size());
    // Only the end is compared, as the number of redraws before it depends on timing.
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(text.front(), '\r');

    ftruncate(fd, 0);
    {
        tornel::ProgressDisplay display(counters, std::nullopt, fd, ProgressStart::AfterDelay, [&] { return now.load(); });
    }
    EXPECT_EQ(written(), "");
    std::fclose(file);
}

} // namespace
