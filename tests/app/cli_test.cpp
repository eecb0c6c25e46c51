#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tornel-cli-test-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // Runs tornel-cli with args (shell syntax) and the given standard input.
    CliResult Run(const std::string& args, const std::string& input = "") const
    {
        Write("stdin", input);
        const std::string command = std::string(TORNEL_CLI) + " " + args + " < '" + Path("stdin") +
                                    "' > '" + Path("stdout") + "' 2> '" + Path("stderr") + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(Path("stdout")),
                ReadFile(Path("stderr"))};
    }

    std::string dir_;
};

TEST_F(Cli, TransformsStandardInputAndFiles)
{
    const char* expected = "4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n";
    CliResult result = Run("-n 2", "1 2\n3 4\n5 6\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");

    Write("in.txt", "1 2\r3 4");
    EXPECT_EQ(Run("--size 2 '" + Path("in.txt") + "'").out, expected);
    EXPECT_EQ(Run("--size=2 -", "1 2 3 4").out, expected);
    EXPECT_EQ(Run("-n 2 --fft64", "1 2 3 4").out, expected);

    EXPECT_EQ(Run("-n 2 -o '" + Path("out.txt") + "'", "1 2 3 4").out, "");
    EXPECT_EQ(ReadFile(Path("out.txt")), expected);
}

TEST_F(Cli, OptionsReachTheRun)
{
    EXPECT_EQ(Run("-n 2 --ifft", "4 6 -2 -2").out,
              "1.00000000\t2.00000000\r\n3.00000000\t4.00000000\r\n");
    EXPECT_EQ(Run("-n 2 --numbered", "7 1 0 9 2 0").out,
              "0\t3.00000000\t0.00000000\r\n1\t-1.00000000\t0.00000000\r\n");
    const std::string impulse = "0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0";
    EXPECT_NE(Run("-n 8", impulse).out, Run("-n 8 --no-reorder-fft", impulse).out);
    EXPECT_EQ(Run("-n 8 --no-reorder-ifft", impulse).out, Run("-n 8", impulse).out);
    EXPECT_NE(Run("-n 8 --ifft --no-reorder-ifft", impulse).out, Run("-n 8 --ifft", impulse).out);
    EXPECT_EQ(Run("-n 4 --fft64", "0 0 1 0 2 0 3 0").out,
              "6.00000000\t0.00000000\r\n-2.00000000\t2.00000000\r\n"
              "-2.00000000\t0.00000000\r\n-2.00000000\t-2.00000000\r\n");
    EXPECT_EQ(Run("-n 3 --fft64", "1 0 1 0 1 0").out,
              "3.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n");
}

TEST_F(Cli, RunErrorsKeepCompletedBlocksAndExitWithOne)
{
    const struct {
        std::string args, input, out, err;
    } cases[] = {
        {"-n 2", "1 0 1 0\r\n3.5e38 0", "2.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n",
         "Floating point overflow.\n"},
        {"-n 2", "1e5000", "", "'1e5000' is not a valid floating point value.\n"},
        {"-n 2", "1\n2\n3\nIt's\n", "", "Invalid string constant on line 4.\n"},
        {"-n 2", std::string(4094, '1') + "\n", "", "Line too long on line 1.\n"},
        {"-n 2 --fft64", "1 0 1 0", "2.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n", ""},
        {"-n 2 --spectrum", "1 0 1 0\r\n3.5e38 0",
         "block,frequency,re,im,magnitude,phase_deg\n0,-0.5,0,0,0,0\n0,0,2,0,2,0\n",
         "Floating point overflow.\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = Run(c.args, c.input);
        EXPECT_EQ(result.out, c.out) << c.args << " " << c.input;
        EXPECT_EQ(result.err, c.err) << c.args << " " << c.input;
        EXPECT_EQ(result.status, c.err.empty() ? 0 : 1) << c.args << " " << c.input;
    }
}

TEST_F(Cli, LargePrimeFactorStopsWithTheEnginesMessage)
{
    std::string input;
    for (int i = 0; i < 1031; ++i)
        input += "1 0\n";
    const CliResult result = Run("-n 1031 --fft64", input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Prime factor for FFT length too large. "
                          "Change value for cMaxPrimeFactor in FFTs unit.\n");
}

TEST_F(Cli, NulByteIsAnErrorNotTheEnd)
{
    const CliResult result = Run("-n 2", std::string("1 0 1 0\n5 \0 6 7 8", 17));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "2.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n");
    EXPECT_EQ(result.err, "NUL character in text on line 2.\n");
}

TEST_F(Cli, GeneratesTestBlocks)
{
    EXPECT_EQ(Run("-n 2 --generate re").out, "0.00000000\t0.00000000\r\n1.00000000\t0.00000000\r\n");
    EXPECT_EQ(Run("-n 2 --numbered --generate reim").out,
              "0\t0.00000000\t0.00000000\r\n1\t1.00000000\t1.00000000\r\n");
}

TEST_F(Cli, UsageErrorsExitWithTwo)
{
    for (const char* args : {"-n 3", "-n 32768", "-n 0", "-n x", "--fft64 -n 2000000", "--bogus",
                             "-n", "--generate sine", "a b", "--spectrum --ifft",
                             "--spectrum --generate re", "--rate 100", "--spectrum --rate 0",
                             "--spectrum --rate x", "--spectrum --rate inf", "-j 0", "--jobs x",
                             "-j"}) {
        const CliResult result = Run(args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(result.out, "") << args;
        EXPECT_NE(result.err.find("tornel-cli: "), std::string::npos) << args << result.err;
    }
    EXPECT_EQ(Run("--help").status, 0);
    EXPECT_NE(Run("--help").out.find("--no-reorder-ifft"), std::string::npos);
    EXPECT_EQ(Run("--version").out.rfind("tornel-cli ", 0), 0u);
}

TEST_F(Cli, JobsGiveTheSameBytes)
{
    // Enough text for several chunks, a fault near the end: every -j writes
    // the same blocks and reports the same line.
    std::string input;
    for (int i = 0; i < 60000; ++i)
        input += std::to_string(i % 977) + ".125\t-" + std::to_string(i % 13) + "\r\n";
    const std::string faulty = input + "1 2 'open\r\n";
    for (const std::string& text : {input, faulty}) {
        for (const std::string mode : {" -n 64", " -n 64 --spectrum --rate 8000"}) {
            const CliResult one = Run("-j 1" + mode, text);
            for (const char* jobs : {"-j 2", "--jobs=3", ""}) {
                const CliResult many = Run(jobs + mode, text);
                EXPECT_EQ(many.status, one.status) << jobs << mode;
                EXPECT_EQ(many.out, one.out) << jobs << mode;
                EXPECT_EQ(many.err, one.err) << jobs << mode;
            }
        }
    }
    EXPECT_EQ(Run("-j 2 -n 64", faulty).err, "Invalid string constant on line 60001.\n");
}

// The table of a 4-point tone exp(+2*pi*i*n/4) at 48 kHz: one line at
// +12 kHz, whichever engine and order computed it.
TEST_F(Cli, SpectrumTableShowsToneAtItsFrequency)
{
    const std::string tone = "1 0 0 1 -1 0 0 -1";
    const std::string table = "block,frequency,re,im,magnitude,phase_deg\n"
                              "0,-24000,0,0,0,0\n"
                              "0,-12000,0,0,0,0\n"
                              "0,0,0,0,0,0\n"
                              "0,12000,4,0,4,0\n";
    for (const char* engine : {"", "--no-reorder-fft", "--fft64"}) {
        const CliResult result = Run(std::string("-n 4 --spectrum --rate 48000 ") + engine, tone);
        EXPECT_EQ(result.status, 0) << engine;
        EXPECT_EQ(result.out, table) << engine;
        EXPECT_EQ(result.err, "") << engine;
    }
    EXPECT_EQ(Run("-n 2 --spectrum", "1 2 3 4 0.1 0 0 0").out,
              "block,frequency,re,im,magnitude,phase_deg\n"
              "0,-0.5,-2,-2,2.8284271247461903,-135\n"
              "0,0,4,6,7.211102550927978,56.309932474020215\n"
              "1,-0.5,0.1,0,0.10000000149011612,0\n"
              "1,0,0.1,0,0.10000000149011612,0\n");
}

TEST_F(Cli, FileErrorsAreReported)
{
    CliResult result = Run("-n 2 '" + Path("missing.txt") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot open file \"" + Path("missing.txt") +
                              "\". No such file or directory.\n");

    result = Run("-n 2 -o '" + Path("no/such/dir.txt") + "'", "1 2 3 4");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot create file \"" + Path("no/such/dir.txt") +
                              "\". No such file or directory.\n");

    result = Run("-n 2 -o /dev/full", "1 2 3 4");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot write to \"/dev/full\". No space left on device.\n");
}

TEST_F(Cli, WarnsAboutDecimalCommasAndLeavesTheOutputAlone)
{
    const std::string commaHint = "; --decimal-comma reads a comma between two digits as a decimal point\n";
    const struct {
        std::string input, warning, error;
    } cases[] = {
        {"0,435\t1,27\n", "tornel-cli: line 1 looks like decimal commas: \"0,435\\t1,27\" is read as the numbers "
                          "0 | 435 | 1 | 27" + commaHint, ""},
        // Line numbers count the line breaks as the run does, a lone CR too.
        {"1 2\r0,5;1\r\n", "tornel-cli: line 2 looks like decimal commas: \"0,5;1\" is read as the numbers "
                           "0 | 5 | 1" + commaHint, ""},
        {"1\xC2\xA0" "234,5 0\n", "tornel-cli: line 1 looks like digit grouping: \"1\xC2\xA0" "234,5 0\" is read "
                                  "as the numbers 1 | 234 | 5 | 0; digit groups are always read as separate "
                                  "numbers (--decimal-comma reads only decimal commas)\n", ""},
        // The warning comes before the run starts; a run error keeps its status.
        {"0,5 1,5\nIt's\n", "tornel-cli: line 1 looks like decimal commas: \"0,5 1,5\" is read as the numbers "
                            "0 | 5 | 1 | 5" + commaHint, "Invalid string constant on line 2.\n"},
        {"1.5, -2.5\n1,2,3,4\n1,2\n", "", ""},
    };
    for (const auto& c : cases) {
        const CliResult quiet = Run("-n 2 -q", c.input);
        const CliResult result = Run("-n 2", c.input);
        EXPECT_EQ(result.err, c.warning + c.error) << c.input;
        EXPECT_EQ(quiet.err, c.error) << c.input;
        EXPECT_EQ(result.out, quiet.out) << c.input;
        EXPECT_EQ(result.status, quiet.status) << c.input;
        EXPECT_EQ(result.status, c.error.empty() ? 0 : 1) << c.input;
    }
}

TEST_F(Cli, DecimalCommaOptionReadsCommasBetweenDigitsAsPoints)
{
    const CliResult result = Run("-n 2 --decimal-comma", "0,5\t-1,25\n1,5;0\n1, 2\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, Run("-n 2", "0.5\t-1.25\n1.5;0\n1, 2\n").out);
    EXPECT_EQ(Run("--decimal-comma -n 2", "1,5 2,5 3,5 4,5").out,
              "5.00000000\t7.00000000\r\n-2.00000000\t-2.00000000\r\n");
}

TEST_F(Cli, DecimalCommasGiveTheSameBytesWithAnyJobs)
{
    std::string input;
    for (int i = 0; i < 60000; ++i)
        input += std::to_string(i % 977) + "," + std::to_string(i % 89) + "\t-" + std::to_string(i % 13) + ",25\n";
    const CliResult one = Run("-n 4 --decimal-comma -j 1", input);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(Run("-n 4 --decimal-comma -j 2", input).out, one.out);
    const CliResult warned = Run("-n 4 -j 2", input);
    EXPECT_EQ(warned.out, Run("-n 4 -j 1", input).out);
    EXPECT_EQ(warned.err.rfind("tornel-cli: line 1 looks like decimal commas", 0), 0u) << warned.err;
}

} // namespace
