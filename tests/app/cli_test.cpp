/*
 * Runs the tornel-cli program as a separate process and checks its exit status, output bytes,
 * error text and effect on files. The fixture gives a test its own temporary folder, which holds
 * the input, the captured streams and the output files. Run stores the input in a file and hands
 * over to RunWith, which builds a shell command and reads the captured streams back. Tests that
 * need a signal, an open pipe or memory figures fork and exec the program themselves. The
 * expectations tell a failed run (status 1) from a usage error (status 2). Checks of folder
 * permissions adapt to whether the tests run as root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// status is the exit code the shell passes on, or -1 when the shell did not exit normally. out and
// err hold the raw bytes, so "\r\n" and "\n" stay distinct in comparisons.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Binary mode keeps line breaks and NUL bytes as they are. A file that cannot be opened gives an
// empty string, so a comparison with "" does not prove that the file exists.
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
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
        // pointer to a literal. The result points into this array; dir_ takes a copy before the
        // array goes out of scope.
        char pattern[] = "/tmp/tornel-cli-test-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    // Write permission comes back first: without root, rm could not empty the folder that
    // FileInReadOnlyFolder leaves with mode 0555.
    void TearDown() override { std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str()); }

    // The path is not quoted. Callers that paste it into a shell command add the single quotes,
    // while system calls take it as it is.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a later run opens it. An existing file is cut to the new content, and a
        // missing parent folder is not reported.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // Runs tornel-cli with args (shell syntax) and the given standard input,
    // after the shell commands of prefix.
    CliResult Run(const std::string& args, const std::string& input = "", const std::string& prefix = "") const
    {
        // Input goes through a file, not the command line, so it may hold quotes, NUL bytes and
        // megabytes of text. The file stays after the run, and some tests feed it to a second
        // command.
        Write("stdin", input);
        return RunWith(args + " < '" + Path("stdin") + "'", prefix);
    }

    // Runs tornel-cli with args, which redirect its standard input.
    CliResult RunWith(const std::string& args, const std::string& prefix = "") const
    {
        // prefix is joined without a separator, so it must end in a space or "; ". The shell opens
        // both redirections itself before it starts the command, so a prefix that switches to
        // another user does not need that user to have write access to the captured files.
        const std::string command = prefix + std::string(TORNEL_CLI) + " " + args + " > '" + Path("stdout") +
                                    "' 2> '" + Path("stderr") + "'";
        const int status = std::system(command.c_str());
        // Both streams are read at once into the result because the next run overwrites the two
        // files. Results of several runs can therefore be kept and compared.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(Path("stdout")),
                ReadFile(Path("stderr"))};
    }

    // The shell prefix that runs what follows as a user who is not root, and
    // the owner to give the files that user must write; without root the
    // test's own user, whom a folder's mode then binds.
    static bool Root() { return geteuid() == 0; }
    // The trailing space lets the program's path follow directly. Clearing the groups matters too:
    // group rights kept from root could otherwise still open files to the new user.
    static std::string AsUser() { return Root() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

    // A folder the user of AsUser() cannot write to, holding name with bytes
    // that user may write; returns the file's path.
    std::string FileInReadOnlyFolder(const std::string& name, const std::string& bytes) const
    {
        // mkdtemp creates the folder with mode 0700, so another user could not even reach the
        // files below it without this.
        chmod(dir_.c_str(), 0755);
        mkdir(Path("ro").c_str(), 0755);
        // The file must be written before the folder loses its write permission below; without
        // root, creating it afterwards would fail.
        Write("ro/" + name, bytes);
        const std::string path = Path("ro/" + name);
        // An explicit chmod is needed because the umask trims the mode a new file gets.
        chmod(path.c_str(), 0666);
        // As root the folder stays root's with mode 0755, which already keeps the other user from
        // creating or renaming files in it. Without root the test's user owns the folder, so the
        // owner's write bit has to go instead.
        if (Root())
            chown(path.c_str(), 65534, 65534);
        else
            chmod(Path("ro").c_str(), 0555);
        return path;
    }

    // The names in the test's folders (its own, "ro" and "tmp") other than
    // those given: files left behind.
    std::vector<std::string> OtherFiles(const std::vector<std::string>& known) const
    {
        // Names are relative to the test's folder, such as "ro/out.txt", and known must use the
        // same form. Folders themselves are not reported, so an empty "tmp" does not count as left
        // behind. The order of the result is unspecified; callers compare it with an empty list.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
            const std::string name = entry.path().lexically_relative(dir_).string();
            if (!entry.is_directory() && std::find(known.begin(), known.end(), name) == known.end())
                names.push_back(name);
        }
        return names;
    }

    // Where the runs keep their temporary files when the output's folder
    // cannot take them.
    std::string TmpDir() const
    {
        mkdir(Path("tmp").c_str(), 01777);
        // mkdir applies the umask, so the mode is set again. The folder must be writable for
        // everyone, since the run may happen as the user of AsUser().
        chmod(Path("tmp").c_str(), 01777);
        return Path("tmp");
    }

    std::string dir_;
};

TEST_F(Cli, TransformsStandardInputAndFiles)
{
    // The two points 1+2i and 3+4i give their sum 4+6i and their difference -2-2i.
    const char* expected = "4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n";
    // The third point, 5+6i, does not fill a block of two and leaves no trace in the output or the
    // status.
    CliResult result = Run("-n 2", "1 2\n3 4\n5 6\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");

    // A lone CR parts the lines here, and the last line has no line break at all; both must still
    // give a full block.
    Write("in.txt", "1 2\r3 4");
    EXPECT_EQ(Run("--size 2 '" + Path("in.txt") + "'").out, expected);
    EXPECT_EQ(Run("--size=2 -", "1 2 3 4").out, expected);
    EXPECT_EQ(Run("-n 2 --fft64", "1 2 3 4").out, expected);

    EXPECT_EQ(Run("-n 2 -o '" + Path("out.txt") + "'", "1 2 3 4").out, "");
    EXPECT_EQ(ReadFile(Path("out.txt")), expected);
}

TEST_F(Cli, OptionsReachTheRun)
{
    // The inverse divides by the size: (4+6i + -2-2i) / 2 = 1+2i and (4+6i - (-2-2i)) / 2 = 3+4i,
    // which undoes the transform of the first test.
    EXPECT_EQ(Run("-n 2 --ifft", "4 6 -2 -2").out,
              "1.00000000\t2.00000000\r\n3.00000000\t4.00000000\r\n");
    // With --numbered the first of three columns is an index. The 7 and 9 of the input are
    // dropped, the values 1 and 2 give 3 and -1, and the output counts its own lines from 0.
    EXPECT_EQ(Run("-n 2 --numbered", "7 1 0 9 2 0").out,
              "0\t3.00000000\t0.00000000\r\n1\t-1.00000000\t0.00000000\r\n");
    // The impulse sits at point 1, not point 0. At point 0 the transform would be 1 at all
    // frequencies, and a change of order could not be seen.
    const std::string impulse = "0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0";
    EXPECT_NE(Run("-n 8", impulse).out, Run("-n 8 --no-reorder-fft", impulse).out);
    // Each no-reorder option acts on its own direction alone: the inverse one leaves a forward run
    // unchanged, and the next line shows that it does change an inverse run.
    EXPECT_EQ(Run("-n 8 --no-reorder-ifft", impulse).out, Run("-n 8", impulse).out);
    EXPECT_NE(Run("-n 8 --ifft --no-reorder-ifft", impulse).out, Run("-n 8 --ifft", impulse).out);
    // For the points 0, 1, 2, 3 the first result is the sum, 6, and the second is 0 - i - 2 + 3i =
    // -2+2i, so the forward direction uses the negative exponent.
    EXPECT_EQ(Run("-n 4 --fft64", "0 0 1 0 2 0 3 0").out,
              "6.00000000\t0.00000000\r\n-2.00000000\t2.00000000\r\n"
              "-2.00000000\t0.00000000\r\n-2.00000000\t-2.00000000\r\n");
    // Size 3 is accepted here only because of --fft64; the usage error test has the same size
    // refused without it.
    EXPECT_EQ(Run("-n 3 --fft64", "1 0 1 0 1 0").out,
              "3.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n");
}

TEST_F(Cli, RunErrorsKeepCompletedBlocksAndExitWithOne)
{
    // err holds the message without the program's name; an empty one means that the run must
    // succeed. 3.5e38 lies above the largest float, about 3.4e38, but within a double, so it is an
    // overflow, while 1e5000 exceeds a double as well and is reported as no valid value. In the
    // overflow rows the block before the fault must still be printed.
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
        EXPECT_EQ(result.err, c.err.empty() ? "" : "tornel-cli: " + c.err) << c.args << " " << c.input;
        EXPECT_EQ(result.status, c.err.empty() ? 0 : 1) << c.args << " " << c.input;
    }
}

// A size the engine cannot do is refused before any input is read.
TEST_F(Cli, SizeBeyondTheEnginesPrimeFactorsIsAUsageError)
{
    // 1031 and 1048573 are primes and 2062 is 2 * 1031, so each size has a factor above 1021. The
    // input is empty, which means that the refusal can only come from the size.
    for (const char* args : {"-n 1031 --fft64", "--fft64 --size=2062", "-n 1048573 --fft64"}) {
        const CliResult result = Run(args, "");
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_NE(result.err.find("--fft64 takes prime factors up to 1021\n"), std::string::npos) << result.err;
    }
    // 1021 is the largest factor allowed, alone or doubled to 2042. Neither input fills a block,
    // so these runs succeed without computing one.
    EXPECT_EQ(Run("-n 1021 --fft64", "").status, 0);
    EXPECT_EQ(Run("-n 2042 --fft64", "1 0 1 0").status, 0);
}

TEST_F(Cli, NulByteIsAnErrorNotTheEnd)
{
    const CliResult result = Run("-n 2", std::string("1 0 1 0\n5 \0 6 7 8", 17));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "2.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n");
    EXPECT_EQ(result.err, "tornel-cli: NUL character in text on line 2.\n");
}

TEST_F(Cli, GeneratesTestBlocks)
{
    // The generated real part is the point's index, 0 and then 1. With "reim" the imaginary part
    // takes the same value.
    EXPECT_EQ(Run("-n 2 --generate re").out, "0.00000000\t0.00000000\r\n1.00000000\t0.00000000\r\n");
    EXPECT_EQ(Run("-n 2 --numbered --generate reim").out,
              "0\t0.00000000\t0.00000000\r\n1\t1.00000000\t1.00000000\r\n");
}

TEST_F(Cli, UsageErrorsExitWithTwo)
{
    // Several rows are valid values in a wrong setting: 3 is not a power of two, 2000000 is 2^7 *
    // 5^6 and so is refused for its size rather than its prime factors, and --rate needs
    // --spectrum. "a b" gives two input files.
    for (const char* args : {"-n 3", "-n 32768", "-n 0", "-n x", "--fft64 -n 2000000", "--bogus",
                             "-n", "--generate sine", "a b", "--spectrum --ifft",
                             "--spectrum --generate re", "--rate 100", "--spectrum --rate 0",
                             "--spectrum --rate x", "--spectrum --rate inf", "-j 0", "--jobs x",
                             "-j"}) {
        const CliResult result = Run(args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(result.out, "") << args;
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the prefix.
        EXPECT_EQ(result.err.rfind("tornel-cli: ", 0), 0u) << args << result.err;
        EXPECT_NE(result.err.find("\nTry 'tornel-cli --help' for more information.\n"), std::string::npos)
            << args << result.err;
    }
    EXPECT_EQ(Run("--help").status, 0);
    EXPECT_NE(Run("--help").out.find("--no-reorder-ifft"), std::string::npos);
    EXPECT_EQ(Run("--version").out.rfind("tornel-cli ", 0), 0u);
}

// Option errors name the option as written; no abbreviation is taken, so
// none can pick an engine or a direction.
TEST_F(Cli, OptionsMustBeWrittenInFull)
{
    // "--ff" fits two options and is ambiguous, while "--fft" is itself a full name and must be
    // taken although it also begins "--fft64". "- --si=2" shows that options are still checked
    // after an operand, and "-qx" that the fault is found inside a group of short options.
    const struct {
        std::string args, message;
    } cases[] = {
        {"--fft6", "option '--fft6' is an abbreviation; write it in full: '--fft64'"},
        {"--if", "option '--if' is an abbreviation; write it in full: '--ifft'"},
        {"--ff", "option '--ff' is ambiguous; possibilities: '--fft' '--fft64'"},
        {"- --si=2", "option '--si' is an abbreviation; write it in full: '--size'"},
        {"--size", "option '--size' requires an argument"},
        {"--generate", "option '--generate' requires an argument"},
        {"--ifft=1", "option '--ifft' doesn't allow an argument"},
        {"--bogus=1", "unrecognized option '--bogus=1'"},
        {"-n", "option requires an argument -- 'n'"},
        {"-qx", "invalid option -- 'x'"},
    };
    for (const auto& c : cases) {
        const CliResult result = Run(c.args, "1 2 3 4");
        EXPECT_EQ(result.status, 2) << c.args;
        EXPECT_EQ(result.out, "") << c.args;
        EXPECT_EQ(result.err, "tornel-cli: " + c.message + "\nTry 'tornel-cli --help' for more information.\n");
    }
    // --fft names the forward direction, the default.
    const std::string input = "1 2 3 4 5 6 7 8";
    EXPECT_EQ(Run("-n 4 --fft", input).out, Run("-n 4", input).out);
    EXPECT_EQ(Run("-n 4 --fft --fft64", input).out, Run("-n 4 --fft64", input).out);
    // This difference gives the comparison of --fft with the default its force: if --fft were
    // taken for --fft64, that earlier line would fail.
    EXPECT_NE(Run("-n 4 --fft", input).out, Run("-n 4 --fft64", input).out);
    // When both directions are given, the later one wins.
    EXPECT_EQ(Run("-n 4 --ifft --fft", input).out, Run("-n 4", input).out);
}

// However many threads are asked for, the run takes no more than the
// processors it may use, and the memory of their pieces with them.
TEST_F(Cli, JobsAreBoundedByTheProcessors)
{
    std::string input;
    for (int i = 0; i < 300000; ++i)
        input += std::to_string(i % 977) + ".125\t-" + std::to_string(i % 13) + "\r\n";
    Write("in.txt", input);
    // Starts the program directly, without a shell, so that the figures wait4 returns belong to
    // this one process. Returns its peak resident memory, which Linux counts in kilobytes.
    const auto peakKilobytes = [&](const char* jobs) {
        const pid_t cli = fork();
        if (cli == 0) {
            // The child limits itself to one processor before exec, and the limit carries over
            // into the program. With 1024 jobs asked for, it should then need about as much memory
            // as with one.
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(0, &one);
            sched_setaffinity(0, sizeof one, &one);
            execl(TORNEL_CLI, TORNEL_CLI, "-n", "64", "-j", jobs, "-o", "/dev/null", Path("in.txt").c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit keeps the child from running the test program's
            // own cleanup a second time, and 127 makes the status check in the parent fail.
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(cli, &status, 0, &usage);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << jobs;
        return usage.ru_maxrss;
    };
    const long one = peakKilobytes("1");
    const long many = peakKilobytes("1024");
    // Half as much again is allowed for variation between runs: with 10000 KB for one job, 1024
    // jobs must stay below 15000 KB.
    EXPECT_LT(many, one + one / 2) << "-j 1: " << one << " KB, -j 1024: " << many << " KB";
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
            // The empty entry leaves the number of jobs to the program's default, which must not
            // change the result either.
            for (const char* jobs : {"-j 2", "--jobs=3", ""}) {
                const CliResult many = Run(jobs + mode, text);
                EXPECT_EQ(many.status, one.status) << jobs << mode;
                EXPECT_EQ(many.out, one.out) << jobs << mode;
                EXPECT_EQ(many.err, one.err) << jobs << mode;
            }
        }
    }
    EXPECT_EQ(Run("-j 2 -n 64", faulty).err, "tornel-cli: Invalid string constant on line 60001.\n");
}

// The table of a 4-point tone exp(+2*pi*i*n/4) at 48 kHz: one line at
// +12 kHz, whichever engine and order computed it.
TEST_F(Cli, SpectrumTableShowsToneAtItsFrequency)
{
    // The points are 1, i, -1 and -i. Lines are 48000 / 4 = 12000 Hz apart and run upwards from
    // -24000, and the four unit values add up to magnitude 4 on the line at +12000.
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
    // Without --rate the frequency is in cycles per sample, so two points give -0.5 and 0. The
    // difference -2-2i has magnitude sqrt(8) and phase -135 degrees. In block 1 the part prints as
    // 0.1, while the magnitude shows the digits of the float nearest 0.1 once it is widened to
    // double.
    EXPECT_EQ(Run("-n 2 --spectrum", "1 2 3 4 0.1 0 0 0").out,
              "block,frequency,re,im,magnitude,phase_deg\n"
              "0,-0.5,-2,-2,2.8284271247461903,-135\n"
              "0,0,4,6,7.211102550927978,56.309932474020215\n"
              "1,-0.5,0.1,0,0.10000000149011612,0\n"
              "1,0,0.1,0,0.10000000149011612,0\n");
}

TEST_F(Cli, FileErrorsAreReported)
{
    // Files that cannot be opened or created give status 1 like other run errors, not the status 2
    // of a wrong command line.
    CliResult result = Run("-n 2 '" + Path("missing.txt") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tornel-cli: Cannot open file \"" + Path("missing.txt") +
                              "\". No such file or directory.\n");

    result = Run("-n 2 -o '" + Path("no/such/dir.txt") + "'", "1 2 3 4");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tornel-cli: Cannot create file \"" + Path("no/such/dir.txt") +
                              "\". No such file or directory.\n");

    // /dev/full can be opened, but writes to it fail as on a full disk, so this reaches the write
    // error and not the create error.
    result = Run("-n 2 -o /dev/full", "1 2 3 4");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tornel-cli: Cannot write to \"/dev/full\". No space left on device.\n");
}

TEST_F(Cli, WarnsAboutDecimalCommasAndLeavesTheOutputAlone)
{
    const std::string commaHint = "; --decimal-comma reads a comma between two digits as a decimal point\n";
    // warning is what a run prints unless -q is given, and error is what it prints either way. The
    // input literals are split after "\xA0" because a hex escape takes in all hex digits that
    // follow, here the 2, 3 and 4. A tab is quoted in the message as a visible \t. The last row
    // holds commas that must not cause a warning.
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
                            "0 | 5 | 1 | 5" + commaHint, "tornel-cli: Invalid string constant on line 2.\n"},
        {"1.5, -2.5\n1,2,3,4\n1,2\n", "", ""},
    };
    for (const auto& c : cases) {
        // The quiet run is the reference: the warning may add text to standard error but must
        // leave the output and the status as they are.
        const CliResult quiet = Run("-n 2 -q", c.input);
        const CliResult result = Run("-n 2", c.input);
        EXPECT_EQ(result.err, c.warning + c.error) << c.input;
        EXPECT_EQ(quiet.err, c.error) << c.input;
        EXPECT_EQ(result.out, quiet.out) << c.input;
        EXPECT_EQ(result.status, quiet.status) << c.input;
        EXPECT_EQ(result.status, c.error.empty() ? 0 : 1) << c.input;
        // Read through a pipe, the head is kept instead of read again.
        const std::string piped = "cat '" + Path("stdin") + "' | " + TORNEL_CLI + " -n 2 > '" + Path("stdout") +
                                  "' 2> '" + Path("stderr") + "'";
        // The "stdin" file still holds this case's input from the runs above. Passing it through
        // cat gives the program a pipe, which it cannot rewind after looking for commas.
        std::system(piped.c_str());
        EXPECT_EQ(ReadFile(Path("stderr")), c.warning + c.error) << c.input;
        EXPECT_EQ(ReadFile(Path("stdout")), quiet.out) << c.input;
    }
    // A file read from where its offset stands: the shell's read takes the
    // first line, the run and its check start at the second.
    Write("stdin", "0,5 1,5\n1 2 3 4\n0,5 1,5\n");
    const std::string afterRead = "{ read -r skipped; " + std::string(TORNEL_CLI) + " -n 2; } < '" +
                                  Path("stdin") + "' > '" + Path("stdout") + "' 2> '" + Path("stderr") + "'";
    std::system(afterRead.c_str());
    EXPECT_EQ(ReadFile(Path("stdout")), "4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n"
                                        "1.00000000\t10.00000000\r\n-1.00000000\t0.00000000\r\n");
    EXPECT_EQ(ReadFile(Path("stderr")), "tornel-cli: line 2 looks like decimal commas: \"0,5 1,5\" is read as "
                                        "the numbers 0 | 5 | 1 | 5" + commaHint);
}

TEST_F(Cli, DecimalCommaOptionReadsCommasBetweenDigitsAsPoints)
{
    const CliResult result = Run("-n 2 --decimal-comma", "0,5\t-1,25\n1,5;0\n1, 2\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The expected output comes from the same text with points written in. The comma in "1, 2" has
    // a space after it and remains a separator, as does the semicolon after 1,5.
    EXPECT_EQ(result.out, Run("-n 2", "0.5\t-1.25\n1.5;0\n1, 2\n").out);
    EXPECT_EQ(Run("--decimal-comma -n 2", "1,5 2,5 3,5 4,5").out,
              "5.00000000\t7.00000000\r\n-2.00000000\t-2.00000000\r\n");
}

// U+2212 and an en dash before a digit: one warning line (none with -q or
// --unicode-minus), and --unicode-minus reads them as '-' with any jobs.
TEST_F(Cli, UnicodeMinusSignsWarnAndReadAsMinusWhenAsked)
{
    const std::string input = "1 2\n\xE2\x88\x92" "1.5\t\xE2\x80\x93" "2\n3 \x96" "4\n";
    const CliResult plain = Run("-n 2", input);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "tornel-cli: line 2 has a minus sign that is not '-': \"\xE2\x88\x92" "1.5\\t\xE2\x80\x93"
                         "2\" is read as the numbers 1.5 | 2; --unicode-minus reads U+2212 and an en dash before "
                         "a digit as '-'\n");
    EXPECT_EQ(plain.out, Run("-n 2", "1 2\n1.5\t2\n3 4\n").out);
    EXPECT_EQ(Run("-n 2 -q", input).err, "");

    const CliResult minus = Run("-n 2 --unicode-minus", input);
    EXPECT_EQ(minus.err, "");
    EXPECT_EQ(minus.out, Run("-n 2", "1 2\n-1.5\t-2\n3 -4\n").out);
    std::string many;
    // The signs take three bytes each, so when the text is divided between threads a cut could
    // fall inside one. The result with two jobs must still match that of one.
    for (int i = 0; i < 50000; ++i)
        many += "\xE2\x88\x92" + std::to_string(i % 97) + " \xE2\x80\x93" + std::to_string(i % 13) + ".5\n";
    const CliResult one = Run("-n 8 --unicode-minus -j 1", many);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(Run("-n 8 --unicode-minus -j 2", many).out, one.out);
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
    // Here commas are separators and the lines hold four numbers instead of two. The output must
    // again not depend on the jobs; only the start of the warning is compared.
    const CliResult warned = Run("-n 4 -j 2", input);
    EXPECT_EQ(warned.out, Run("-n 4 -j 1", input).out);
    EXPECT_EQ(warned.err.rfind("tornel-cli: line 1 looks like decimal commas", 0), 0u) << warned.err;
}

// -o FILE replaces an ordinary file whole, keeping its permissions; what
// else the name stands for stays what it is and gets the bytes in place.
TEST_F(Cli, OutputFileKeepsWhatItReplaces)
{
    const bool root = geteuid() == 0;
    const std::string expected = "4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n";
    const std::string path = Path("out.txt");
    const std::string other = Path("other.txt");
    enum Kind { Ordinary, HardLink, SymbolicLink, Device, Fifo, ReadOnlyFolder };
    const std::pair<Kind, const char*> cases[] = {
        {Ordinary, "ordinary file"}, {HardLink, "file with a second hard link"}, {SymbolicLink, "symbolic link"},
        {Device, "device"}, {Fifo, "FIFO"}, {ReadOnlyFolder, "writable file in a read-only folder"},
    };
    for (const auto& [kind, name] : cases) {
        SCOPED_TRACE(name);
        if ((kind == Device || kind == ReadOnlyFolder) && !root)
            continue;  // needs root: mknod, and a user to become
        // target is the name given to -o. For the symbolic link it is the link itself, while the
        // old content lies in other.txt.
        std::string target = path;
        std::string prefix;
        if (kind == Device) {
            ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0640, makedev(1, 3)), 0);  // as /dev/null
        } else if (kind == Fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0640), 0);
        } else if (kind == ReadOnlyFolder) {
            // A file its user may write in a folder that user may not.
            ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
            ASSERT_EQ(mkdir(Path("ro").c_str(), 0755), 0);
            target = Path("ro/out.txt");
            Write("ro/out.txt", "old\r\n");
            ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
            prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        } else {
            Write(kind == SymbolicLink ? "other.txt" : "out.txt", "old\r\n");
        }
        if (kind == HardLink) {
            ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        } else if (kind == SymbolicLink) {
            ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
        }
        // The device and the FIFO got their modes when they were created. The others get 0640 or
        // 0646, which differ from the 0644 a new file has under the common umask 022, so a
        // replacement that forgot to copy the mode would be noticed.
        if (kind != Device && kind != Fifo) {
            const std::string file = kind == SymbolicLink ? other : target;
            ASSERT_EQ(chmod(file.c_str(), kind == ReadOnlyFolder ? 0646 : 0640), 0);
        }
        struct stat before {};
        // lstat describes a symbolic link itself and not its target. Together with the file type
        // in st_mode, this shows below whether the link was replaced by an ordinary file.
        ASSERT_EQ(lstat(target.c_str(), &before), 0);

        // A FIFO's reader may come after the writer: tornel-cli waits for it.
        std::future<std::string> fromFifo;
        // The reader needs its own thread, started at once: opening either end of a FIFO blocks
        // until the other end is open. A deferred task would start only at get(), after Run, and
        // Run would never return.
        if (kind == Fifo)
            fromFifo = std::async(std::launch::async, [&] { return ReadFile(path); });
        const CliResult result = Run("-n 2 -o '" + target + "'", "1 2 3 4", prefix);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");

        struct stat after {};
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        // For the hard link case the count must stay 2; replacing the file would leave the new one
        // with a count of 1 and cut it off from other.txt.
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (kind == Fifo) {
            EXPECT_EQ(fromFifo.get(), expected);
        }
        if (kind == Ordinary) {
            EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not overwritten
            // Neither the old content nor a temporary file stays behind.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(dir_))
                if (entry.path().filename().string().rfind("out.txt", 0) == 0)
                    names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
        }
        if (kind == Ordinary || kind == HardLink || kind == ReadOnlyFolder) {
            EXPECT_EQ(ReadFile(target), expected);
        }
        if (kind == HardLink || kind == SymbolicLink) {
            EXPECT_EQ(ReadFile(other), expected);
        }
        // The cases reuse the same names, and link, symlink, mkfifo and mknod fail on a name that
        // exists, so everything is removed before the next case.
        std::system(("rm -rf '" + path + "' '" + other + "' '" + Path("ro") + "'").c_str());
    }
}

// A run that cannot write its output, or is killed while writing it, leaves
// the file it would replace as it was, and no other file behind.
TEST_F(Cli, UnfinishedOutputLeavesOldFileWhole)
{
    const std::string path = Path("out.txt");
    const std::string old = "old 1\r\nold 2\r\n";
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += std::to_string(i % 1000) + " 2\n";

    // Files may grow to 32 KB only, and the signal that would end the
    // process is ignored: writes past it fail with "File too large".
    Write("out.txt", old);
    // The limit counts 512-byte units, so 64 of them make the 32 KB. The shell sets the limit and
    // the ignored signal for itself, and the program started by it inherits both. The input file
    // was written by the test and is not bound by the limit.
    const CliResult result = Run("-n 4 -o '" + path + "'", input, "trap '' XFSZ; ulimit -f 64; ");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tornel-cli: Cannot write to \"" + path + "\". File too large.\n");
    // A plain truth check with the size as its message keeps a failure from printing the whole
    // content.
    EXPECT_TRUE(ReadFile(path) == old) << ReadFile(path).size() << " bytes";

    // Killed in the middle: the input comes through a pipe that stays open,
    // and the kill comes once the new content has started to reach the disk.
    int toCli[2];
    ASSERT_EQ(pipe(toCli), 0);
    const pid_t cli = fork();
    if (cli == 0) {
        // The child reads the pipe as standard input and closes both original ends. If it kept the
        // writing end open, it could never see the end of its own input.
        dup2(toCli[0], STDIN_FILENO);
        close(toCli[0]);
        close(toCli[1]);
        execl(TORNEL_CLI, TORNEL_CLI, "-n", "4", "-q", "-j", "1", "-o", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toCli[0]);
    // Watches for a file whose name begins with "out.txt." and that already has bytes in it. This
    // is where the new content collects while out.txt keeps the old.
    const auto newContentWritten = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.path() != path && entry.path().filename().string().rfind("out.txt.", 0) == 0 &&
                entry.file_size() > 0)
                return true;
        return false;
    };
    bool written = false;
    // One round sends about 589 KB, far more than a Linux pipe holds by default, so write returns
    // only after the program has read most of it. The rounds end once output is seen on disk, and
    // the limit of 200 keeps the test from running on if none appears.
    for (int round = 0; round < 200 && !written; ++round) {
        ASSERT_EQ(write(toCli[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        written = newContentWritten();
    }
    // The kill must come before the pipe is closed. Otherwise the program would see the end of its
    // input and could finish and replace the file in the ordinary way.
    kill(cli, SIGKILL);
    close(toCli[1]);
    int status = 0;
    waitpid(cli, &status, 0);
    EXPECT_TRUE(written) << "no output reached the disk before the kill";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(ReadFile(path) == old) << ReadFile(path).size() << " bytes";
}

// An output that is the input, by its name, a hard or a symbolic link, or as
// standard input or output, is refused before anything is read or written.
TEST_F(Cli, OutputThatIsTheInputIsRefused)
{
    const std::string data = "1 2\n3 4\n";
    Write("d", data);
    const std::string d = "'" + Path("d") + "'";
    const std::string hard = "'" + Path("hard") + "'";
    const std::string soft = "'" + Path("soft") + "'";
    ASSERT_EQ(link(Path("d").c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(symlink(Path("d").c_str(), Path("soft").c_str()), 0);
    const std::string readOnly = "'" + FileInReadOnlyFolder("r", data) + "'";
    // Each row reaches one file by two routes: the same name twice, a hard link, a symbolic link
    // or a redirected standard input. The last row does so in a folder where no file can be
    // created, and takes /dev/null as standard input because RunWith supplies none.
    const struct {
        std::string args, prefix;
    } cases[] = {
        {"-n 2 " + d + " -o " + d, ""},
        {"-n 2 " + d + " -o " + hard, ""},
        {"-n 2 " + hard + " --output=" + d, ""},
        {"-n 2 " + soft + " -o " + hard, ""},
        {"-n 2 " + d + " -o " + soft, ""},
        {"-n 2 -o " + d + " < " + d, ""},
        {"-n 2 - -o " + soft + " < " + hard, ""},
        {"-n 2 " + readOnly + " -o " + readOnly + " < /dev/null", AsUser()},
    };
    for (const auto& c : cases) {
        const CliResult result = RunWith(c.args, c.prefix);
        EXPECT_EQ(result.status, 2) << c.args;
        EXPECT_EQ(result.out, "") << c.args;
        EXPECT_NE(result.err.find(": input file is output file\n"), std::string::npos) << c.args << result.err;
        EXPECT_EQ(result.err.rfind("tornel-cli: ", 0), 0u) << result.err;
        EXPECT_EQ(ReadFile(Path("d")), data) << c.args;
        EXPECT_EQ(ReadFile(Path("ro/r")), data) << c.args;
    }
    // Standard output appending to the input would read its own output.
    const int status = std::system((std::string(TORNEL_CLI) + " -n 2 " + d + " >> " + d + " 2> '" +
                                    Path("stderr") + "'").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_EQ(ReadFile(Path("stderr")), "tornel-cli: standard output: input file is output file\n");
    EXPECT_EQ(ReadFile(Path("d")), data);
    EXPECT_EQ(OtherFiles({"d", "hard", "soft", "ro/r", "stdout", "stderr"}), std::vector<std::string>{});
}

// -o FILE is all or nothing: a run that fails leaves FILE as it was, or
// absent, and no temporary file, whatever FILE is and whatever failed.
TEST_F(Cli, FailedRunLeavesOutputAsItWas)
{
    const std::string tmp = TmpDir();
    std::string old, input;
    // The old content has 201 lines, more than the 100 that the good part of the input could
    // produce. If even a part of the new output reached the file, the comparison would fail.
    for (int i = 0; i < 201; ++i)
        old += std::to_string(i) + ".00000000\t0.00000000\r\n";
    for (int i = 0; i < 100; ++i)
        input += std::to_string(i) + " 1\n";
    Write("line101.txt", input + "1 'open\n" + input);
    Write("nul.txt", std::string("1 0 1 0\n5 \0 6 7 8", 17));
    mkdir(Path("folder").c_str(), 0755);
    chmod(dir_.c_str(), 0755);
    // The inputs fail in different ways: a folder cannot be read as text, a NUL byte and an open
    // quote stop the run partway, and "<&-" starts the program with standard input closed.
    const std::string inputs[] = {"'" + Path("folder") + "'", "'" + Path("nul.txt") + "'",
                                  "'" + Path("line101.txt") + "'", "<&-"};
    enum Kind { Absent, Ordinary, HardLink, ReadOnlyFolder };
    for (const Kind kind : {Absent, Ordinary, HardLink, ReadOnlyFolder}) {
        std::string target = Path("out.txt");
        std::vector<std::string> known = {"line101.txt", "nul.txt", "stdout", "stderr"};
        // The assignment has to stand before the setpriv command that is added further down, since
        // the shell takes assignments only ahead of the command word. The variable then passes
        // through setpriv to the program.
        std::string prefix = "TMPDIR='" + tmp + "' ";
        if (kind == Ordinary || kind == HardLink) {
            Write("out.txt", old);
            known.push_back("out.txt");
        }
        if (kind == HardLink) {
            ASSERT_EQ(link(target.c_str(), Path("link.txt").c_str()), 0);
            known.push_back("link.txt");
        } else if (kind == ReadOnlyFolder) {
            target = FileInReadOnlyFolder("out.txt", old);
            known.push_back("ro/out.txt");
            prefix += AsUser();
        }
        for (const std::string& in : inputs) {
            SCOPED_TRACE(in + " to a file of kind " + std::to_string(kind));
            const std::string args = "-n 2 -o '" + target + "' " + in;
            // Run would add its own redirection after "<&-" and so open standard input again; the
            // closed case therefore goes through RunWith.
            const CliResult result = in == "<&-" ? RunWith(args, prefix) : Run(args, "", prefix);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err.rfind("tornel-cli: ", 0), 0u) << result.err;
            if (kind == Absent) {
                EXPECT_FALSE(std::filesystem::exists(target));
            } else {
                EXPECT_TRUE(ReadFile(target) == old) << ReadFile(target).size() << " bytes";
            }
            // Run has created "stdin" by now. The list is only searched, so adding the name again
            // in later rounds does no harm.
            known.push_back("stdin");
            EXPECT_EQ(OtherFiles(known), std::vector<std::string>{});
        }
        // Clears the targets for the next kind, because link fails on an existing name. The chmod
        // comes first so that the read-only folder can be emptied without root.
        std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + Path("ro") + "' '" + Path("out.txt") + "' '" +
                     Path("link.txt") + "'").c_str());
    }
}

// A signal during -o removes the temporary file and ends the run by that
// signal; the old file stays as it was.
TEST_F(Cli, SignalLeavesOutputAsItWas)
{
    const std::string tmp = TmpDir();
    const std::string old = "old 1\r\nold 2\r\n";
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += std::to_string(i % 1000) + " 2\n";
    // A child that ends early must not end the test by a broken pipe.
    const auto previous = signal(SIGPIPE, SIG_IGN);
    enum Kind { Ordinary, HardLink, ReadOnlyFolder };
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        for (const Kind kind : {Ordinary, HardLink, ReadOnlyFolder}) {
            SCOPED_TRACE("signal " + std::to_string(sig) + ", kind " + std::to_string(kind));
            std::string target = Path("out.txt");
            std::vector<std::string> known = {"out.txt"};
            if (kind == ReadOnlyFolder) {
                target = FileInReadOnlyFolder("out.txt", old);
                known = {"ro/out.txt"};
            } else {
                Write("out.txt", old);
            }
            if (kind == HardLink) {
                ASSERT_EQ(link(target.c_str(), Path("link.txt").c_str()), 0);
                known.push_back("link.txt");
            }
            int toCli[2];
            ASSERT_EQ(pipe(toCli), 0);
            const pid_t cli = fork();
            if (cli == 0) {
                // An ignored signal stays ignored across exec. Without this reset the program
                // would start with SIGPIPE ignored, as the test has set it, and the SIGPIPE case
                // would not be a fair one.
                for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
                    signal(s, SIG_DFL);
                setenv("TMPDIR", tmp.c_str(), 1);
                dup2(toCli[0], STDIN_FILENO);
                close(toCli[0]);
                close(toCli[1]);
                // setpriv is run directly and replaces itself with the program, so the process id
                // stays the same and the signal sent below reaches tornel-cli and not a shell in
                // between.
                if (kind == ReadOnlyFolder && Root())
                    execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          TORNEL_CLI, "-n", "4", "-q", "-o", target.c_str(), static_cast<char*>(nullptr));
                else
                    execl(TORNEL_CLI, TORNEL_CLI, "-n", "4", "-q", "-o", target.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            close(toCli[0]);
            // The signal comes once the new content has started to reach the
            // temporary file.
            const auto temporaryWritten = [&] {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
                    const std::string name = entry.path().lexically_relative(dir_).string();
                    // The file may disappear between being listed and being measured. With an
                    // error code such an entry is passed over, where the other form of file_size
                    // would throw.
                    std::error_code gone;
                    const auto size = entry.file_size(gone);
                    if (!gone && size > 0 && std::find(known.begin(), known.end(), name) == known.end())
                        return true;
                }
                return false;
            };
            bool written = false;
            for (int round = 0; round < 200 && !written; ++round) {
                if (write(toCli[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
                    break;
                written = temporaryWritten();
            }
            kill(cli, sig);
            int status = 0;
            // The pipe stays open until the child has ended, so the run cannot reach the end of
            // its input and finish normally before the signal takes effect.
            waitpid(cli, &status, 0);
            close(toCli[1]);
            EXPECT_TRUE(written) << "no output reached a temporary file before the signal";
            // The program must end by the signal itself. Cleaning up and then exiting with a code
            // of its own would not pass, as its parent could not tell that it was interrupted.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_TRUE(ReadFile(target) == old) << ReadFile(target).size() << " bytes";
            // The search includes "tmp", which lies in the test's folder, so a temporary file is
            // found there as well as beside the target.
            EXPECT_EQ(OtherFiles(known), std::vector<std::string>{});
            std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + Path("ro") + "' '" + Path("out.txt") + "' '" +
                         Path("link.txt") + "'").c_str());
        }
    }
    signal(SIGPIPE, previous);
}

// The status line goes to standard error only: the output bytes are the
// same with it and without; without a terminal it shows only when asked
// for; its last state stays above an error message.
TEST_F(Cli, ProgressLineLeavesTheOutputAlone)
{
    std::string input;
    for (int i = 0; i < 60000; ++i)
        input += std::to_string(i % 977) + ".125\t-" + std::to_string(i % 13) + "\r\n";
    const std::string faulty = input + "1 2 'open\r\n";
    for (const char* jobs : {"-j 1", "-j 2"}) {
        for (const std::string& text : {input, faulty}) {
            SCOPED_TRACE(std::string(jobs) + (text == input ? "" : ", faulty"));
            const CliResult plain = Run(std::string(jobs) + " -n 64", text);
            // Standard error goes to a file in these runs, not a terminal, so no status line may
            // appear unless it is asked for.
            EXPECT_EQ(plain.err.find(" blocks, "), std::string::npos) << plain.err;
            const CliResult shown = Run(std::string(jobs) + " -n 64 --progress", text);
            EXPECT_EQ(shown.out, plain.out);
            EXPECT_EQ(shown.status, plain.status);
            // The status line is redrawn with a carriage return, so the text after the last one is
            // its final state, followed by a line break and any error message.
            const size_t lastLine = shown.err.rfind('\r');
            ASSERT_NE(lastLine, std::string::npos) << shown.err;
            const std::string rest = shown.err.substr(lastLine + 1);
            const size_t end = rest.find('\n');
            ASSERT_NE(end, std::string::npos) << rest;
            // Each block of 64 points writes 64 lines, so the line count gives the completed
            // blocks: 60000 / 64 = 937, the 32 points left over not counting. The status line must
            // show that number for the faulty text too.
            const std::string blocks = std::to_string(std::count(plain.out.begin(), plain.out.end(), '\n') / 64) + " blocks, ";
            EXPECT_NE(rest.substr(0, end).find(blocks), std::string::npos) << rest;
            EXPECT_EQ(rest.rfind("tornel-cli: ", 0), 0u) << rest;
            // What follows the status line must be exactly what the run without it wrote: nothing,
            // or the error message.
            EXPECT_EQ(rest.substr(end + 1), plain.err) << rest;

            Write("in.txt", text);
            const CliResult toFile = Run(std::string(jobs) + " -n 64 --progress -o '" + Path("out.txt") + "' '" +
                                         Path("in.txt") + "'");
            EXPECT_EQ(toFile.status, plain.status);
            EXPECT_NE(toFile.err.find(" of "), std::string::npos) << toFile.err;
            // The faulty run fails and so does not put its blocks into out.txt; only the good text
            // has output to compare.
            if (text == input) {
                EXPECT_EQ(ReadFile(Path("out.txt")), plain.out);
            }
            // The later of the two options wins, so standard error is again that of the plain run.
            EXPECT_EQ(Run(std::string(jobs) + " -n 64 --progress --no-progress", text).err, plain.err);
        }
        // The bytes count as read, before the minus signs shrink to one byte.
        std::string minus = input;
        // The search goes on from the replaced position without looping, because none of the three
        // new bytes is a '-'.
        for (size_t at = minus.find('-'); at != std::string::npos; at = minus.find('-', at))
            minus.replace(at, 1, "\xE2\x88\x92");
        Write("minus.txt", minus);
        const CliResult filtered = Run(std::string(jobs) + " -n 64 --unicode-minus --progress -o '" +
                                       Path("out.txt") + "' '" + Path("minus.txt") + "'");
        EXPECT_EQ(filtered.status, 0);
        // There is one sign per line and each shrinks by two bytes, 120000 bytes in all. If the
        // bytes were counted after the change, the run would end short of 100%.
        EXPECT_NE(filtered.err.find("(100%)"), std::string::npos) << filtered.err;
        EXPECT_EQ(ReadFile(Path("out.txt")), Run(std::string(jobs) + " -n 64", input).out);
    }
}

} // namespace
