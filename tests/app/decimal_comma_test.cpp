/*
 * Checks how commas, dashes and grouping blanks in number texts are detected, and how the text is
 * rewritten while it is being read. Detection is tested with tables of short texts and with longer
 * random ones. The rewriting sources are compared with plain whole-string functions, PointReplaced
 * and MinusReplaced, which state the expected result. TrickleSource feeds a source in tiny pieces
 * and ReadAll drains it in random sizes, so a sign or comma may be split at any point. The last
 * tests run the whole calculation over such texts and compare output and error messages.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <ostream>

#include "decimal_comma.h"
#include "run_helpers.h"

namespace tornel {
namespace {

struct DetectCase {
    const char* name;
    const char* text;
    CommaVerdict verdict;
    int line;
    // The line as found, without its outer blanks and line break; for a long line, just a window
    // that starts near the find.
    const char* example;
    // The numbers the example falls into when its commas and blanks separate, joined by " | ". It
    // is empty when the example is cut inside a quote.
    const char* readAs;
};

// Prints just the name, because the texts hold tabs, line breaks and bytes that are not valid
// UTF-8.
std::ostream& operator<<(std::ostream& os, const DetectCase& c) { return os << c.name; }

class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, FindsTheFirstExample)
{
    const DetectCase& c = GetParam();
    const CommaFinding finding = DetectDecimalCommas(c.text);
    EXPECT_EQ(finding.verdict, c.verdict);
    EXPECT_EQ(finding.line, c.line);
    EXPECT_EQ(finding.example, c.example);
    EXPECT_EQ(finding.readAs, c.readAs);
}

// "0,435\t1,27" is meant as two numbers but splits into four: 0, 435, 1 and 27.
constexpr auto kComma = CommaVerdict::DecimalCommas;
// A blank inside a number splits it as well: "1 234,5" falls into 1, 234 and 5.
constexpr auto kGroup = CommaVerdict::DigitGrouping;

// Literals such as "\xA0" "234" are kept in two parts because a hex escape takes in every hex
// digit that follows it. Where a text has both a grouping line and a decimal comma line, the
// earlier one decides verdict and example. A lone "1,5" stays Plain, while "7,5\t1" is reported,
// since the tab already separates the numbers there.
const DetectCase kDetectCases[] = {
    {"Tab", "0,435\t1,27", kComma, 1, "0,435\t1,27", "0 | 435 | 1 | 27"},
    {"Semicolon", "0,435;1,27\r\n", kComma, 1, "0,435;1,27", "0 | 435 | 1 | 27"},
    {"SpaceAndSign", "-1,5 2,25", kComma, 1, "-1,5 2,25", "-1 | 5 | 2 | 25"},
    {"TwoPairsOnALine", "1,5 2,5", kComma, 1, "1,5 2,5", "1 | 5 | 2 | 5"},
    {"OneColumnWithTab", "1\t0\r\n0,5\t0\r\n", kComma, 2, "0,5\t0", "0 | 5 | 0"},
    {"TabBeforeIt", "  2\t-0,75  \r\n", kComma, 1, "2\t-0,75", "2 | -0 | 75"},
    {"NumberedLine", "1 2\r\n3 4\r\n0 1,5 -2,5\r\n", kComma, 3, "0 1,5 -2,5", "0 | 1 | 5 | -2 | 5"},
    {"LinesCountedByLineFeeds", "1 2\n\n7,5\t1", kComma, 3, "7,5\t1", "7 | 5 | 1"},
    {"SpaceGroups", "1 234,5\t2 000,25", kGroup, 1, "1 234,5\t2 000,25", "1 | 234 | 5 | 2 | 000 | 25"},
    {"NoBreakSpaceGroupsUtf8", "x\r\n1\xC2\xA0" "234,5\t2\xC2\xA0" "000,25", kGroup, 2,
     "1\xC2\xA0" "234,5\t2\xC2\xA0" "000,25", "1 | 234 | 5 | 2 | 000 | 25"},
    {"NoBreakSpaceGroupsCp1251", "1\xA0" "234,5\t2\xA0" "000,25", kGroup, 1, "1\xA0" "234,5\t2\xA0" "000,25",
     "1 | 234 | 5 | 2 | 000 | 25"},
    {"NarrowNoBreakSpace", "12\xE2\x80\xAF" "345.5 0", kGroup, 1, "12\xE2\x80\xAF" "345.5 0", "12 | 345.5 | 0"},
    {"NoBreakSpaceGroupsDespiteCommaSeparators", "1\xA0" "234.5, 2\xA0" "000.25", kGroup, 1,
     "1\xA0" "234.5, 2\xA0" "000.25", "1 | 234.5 | 2 | 000.25"},
    {"GroupingLineBeforeDecimalCommaLine", "1 2\r\n10\xA0" "000 0\r\n0,5 1,5", kGroup, 2, "10\xA0" "000 0",
     "10 | 000 | 0"},
    {"DecimalCommaLineBeforeGroupingLine", "0,5 1,5\r\n10\xA0" "000 0", kComma, 1, "0,5 1,5", "0 | 5 | 1 | 5"},
    {"LongLineShowsAWindowAtTheExample",
     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 0,5 1,5 2,5 3,5 4,5 5,5 6,5 7,5 8,5 9,5 10,5",
     kComma, 1, "0,5 1,5 2,5 3,5 4,5 5,5 6,5 7,5 8,5 9,5 10,5", "0 | 5 | 1 | 5 | 2 | 5 | 3 | 5 | 4 | 5 | 5 | 5 | 6 | 5 | 7 | 5 | 8 | 5 | 9 | 5 | 10 | 5"},
    {"DoubleQuotedFields", "\"0,5\";\"-1,25\"", kComma, 1, "\"0,5\";\"-1,25\"", "0 | 5 | -1 | 25"},
    {"ExampleCutInsideAQuote", "'abc 1,5 2,5", kComma, 1, "'abc 1,5 2,5", ""},
    // Separators, never a warning.
    {"CommaSpace", "1, 2", CommaVerdict::Plain, 0, "", ""},
    {"CommaList", "1,2,3,4", CommaVerdict::Plain, 0, "", ""},
    {"PointsAndComma", "1.5,2.5", CommaVerdict::Plain, 0, "", ""},
    {"PointsCommaSpaceSign", "1.5, -2.5", CommaVerdict::Plain, 0, "", ""},
    {"IntegerPairPerLine", "1,2\r\n3,4\r\n-5,6\r\n70,80\r\n", CommaVerdict::Plain, 0, "", ""},
    {"SingleCommaPair", "1,5", CommaVerdict::Plain, 0, "", ""},
    {"CommaBeforeSign", "1,-2 3,-4", CommaVerdict::Plain, 0, "", ""},
    {"TrailingCommas", "1,2,\r\n3,4,\r\n", CommaVerdict::Plain, 0, "", ""},
    {"NumberedCsv", "0,1.5,2.5\r\n1,-0.5,0\r\n", CommaVerdict::Plain, 0, "", ""},
    {"NumberedCsvWithSpaces", "0, 1, 0\r\n1, 0, 1\r\n", CommaVerdict::Plain, 0, "", ""},
    {"IntegersThenPoints", "1,2 3,4\r\n1.5,2.5\r\n", CommaVerdict::Plain, 0, "", ""},
    {"PointsThenIntegers", "1.5,2.5\r\n1,2 3,4\r\n", CommaVerdict::Plain, 0, "", ""},
    {"PointGroupsAreAmbiguous", "1.234,5\t2.000,25", CommaVerdict::Plain, 0, "", ""},
    {"IdentifiersAndExponents", "x1,5 y2,5 1,5e3 2,5e3 1,5-2 3,5-4", CommaVerdict::Plain, 0, "", ""},
    {"PlainText", "1.5\t-2.5\r\n0.00000000\t1.00000000\r\n", CommaVerdict::Plain, 0, "", ""},
    {"PairsInBrackets", "(1,2) (3,4)\r\n[-1,2],[3,4]\r\n{5,6} {7,8}\r\n[1,2;3,4]", CommaVerdict::Plain, 0, "", ""},
    {"HeaderWithComma", "Re, Im\r\n1 2\r\n", CommaVerdict::Plain, 0, "", ""},
    {"SpaceBeforeThreeDigitsWithoutCommas", "1 234\r\n5 678\r\n", CommaVerdict::Plain, 0, "", ""},
    {"NumberedIntegerPairs", "0 100,200\r\n1 300,400\r\n", CommaVerdict::Plain, 0, "", ""},
    {"NoBreakSpaceBetweenNumbers", "1.5\xA0" "2.5 1\xA0" "22 1\xA0" "2345", CommaVerdict::Plain, 0, "", ""},
    {"Utf8LetterEndingInA0", "1\xC3\xA0" "234", CommaVerdict::Plain, 0, "", ""},
    {"Empty", "", CommaVerdict::Plain, 0, "", ""},
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Detection, ::testing::ValuesIn(kDetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Long texts: after the first example the rest is skimmed block by block, so
// a separator shape counts wherever it falls, across block edges too.
TEST(Detection, SeparatorUseAnywhereInALongTextVetoes)
{
    std::mt19937 random(9);
    // Integer pairs such as "12,345", each followed by a tab, semicolon, line break character or
    // space. They neither veto the decimal comma verdict nor add a grouping example, so the
    // inserted shape alone changes the result.
    std::string filler;
    while (filler.size() < 300) {
        filler += std::to_string(random() % 1000) + "," + std::to_string(random() % 100000);
        filler += "\t;\r\n "[random() % 5];
    }
    // Keeps the two marks of one number 70 bytes apart, so a look at near neighbours alone would
    // miss the shape.
    const std::string digits(70, '7');
    // Each shape shows a comma that separates: between numbers with points, in a list of three,
    // before a blank or before a sign.
    const std::string vetoes[] = {"1.5,2.5", "1,2,3",  "7, 8", "7,-8",  "7,",
                                  "3," + digits + ".5", "3." + digits + ",5", "5,5," + digits + "\n"};
    for (const std::string& veto : vetoes) {
        // Counts back from the end of the text. Up to 40 every position is tried, then every
        // second one, and the steps grow to 5 from 160 on, which saves time. The filler has at
        // least 300 bytes, so the first line stays untouched.
        for (size_t at = 0; at <= 200; at += 1 + at / 40) {
            std::string text = "0,5 1,5\n" + filler;
            // The blanks keep the digits of the filler from joining the shape when it lands inside
            // a number.
            text.insert(text.size() - at, " " + veto + " ");
            EXPECT_EQ(DetectDecimalCommas(text).verdict, CommaVerdict::Plain) << veto << " at " << at;
            // Separating commas rule out the decimal comma verdict but not grouping, so a no-break
            // space group at the very end is still found.
            text += "\n3\xA0" "000 1\n";
            EXPECT_EQ(DetectDecimalCommas(text).verdict, CommaVerdict::DigitGrouping) << veto << " at " << at;
        }
    }
    // The long digit run by itself is no veto: this is one comma with digits on both sides.
    EXPECT_EQ(DetectDecimalCommas("0,5 1,5\n" + filler + " 3," + digits + " 1\n").verdict, CommaVerdict::DecimalCommas);
    // Without a veto the first example stands, even though a grouped number follows much later.
    EXPECT_EQ(DetectDecimalCommas("0,5 1,5\n" + filler + filler + "2\xC2\xA0" "000,5\n").line, 1);
}

// Exactly the commas with a digit on both sides become points.
std::string PointReplaced(const std::string& text)
{
    std::string out = text;
    // The neighbours are looked up in the unchanged text, so "5,5,5" becomes "5.5.5" and "5,,5"
    // stays as it is. The first and last characters lack a neighbour and are skipped. Writing i +
    // 1 < size() also holds for an empty text, where size() - 1 would wrap around.
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == ',' && isdigit(static_cast<unsigned char>(text[i - 1])) &&
            isdigit(static_cast<unsigned char>(text[i + 1])))
            out[i] = '.';
    return out;
}

// Hands out the text in pieces of 1 to 7 bytes.
class TrickleSource : public ByteSource {
public:
    // Keeps only a view, so the string passed in must outlive the source.
    TrickleSource(std::string_view text, unsigned seed) : text_(text), random_(seed) {}
    size_t Read(char* dst, size_t n) override
    {
        // For a request above zero the count is 0 only when the text is used up, which is how
        // ReadAll knows the end.
        const size_t count = std::min({n, text_.size(), static_cast<size_t>(random_() % 7 + 1)});
        std::copy_n(text_.data(), count, dst);
        text_.remove_prefix(count);
        return count;
    }

private:
    std::string_view text_;
    std::mt19937 random_;
};

// Asks for 1 to 16 bytes at a time and never for 0, since a result of 0 ends the loop.
std::string ReadAll(ByteSource& source, std::mt19937& random)
{
    std::string text;
    char buffer[16];
    while (const size_t count = source.Read(buffer, random() % sizeof buffer + 1))
        text.append(buffer, count);
    return text;
}

// Texts of digits, commas, points, signs, blanks, line breaks, letters and
// quotes, with now and then a line too long for the tokenizer.
std::string RandomText(std::mt19937& random)
{
    // Repeated characters are drawn more often: a comma comes up in 4 of 27 draws.
    static const char kAlphabet[] = "0123456789,,,,..-- \t\r\ne;x'$";
    std::string text;
    const size_t length = random() % 6000;
    for (size_t i = 0; i < length; ++i) {
        // Roughly two texts in five get such a run, as the length averages 3000.
        if (random() % 5000 == 0)
            text.append(4200, '7');
        // The - 1 leaves out the literal's terminating zero.
        text += kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    return text;
}

// A comma that ends one piece can be decided only when the next byte is known, so the result must
// not depend on where the pieces end.
TEST(DecimalCommaSource, ReadsAsThePointReplacedTextInAnyPieces)
{
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        const std::string text = RandomText(random);
        TrickleSource inner(text, random());
        DecimalCommaSource commas(inner);
        ASSERT_EQ(ReadAll(commas, random), PointReplaced(text)) << text;
    }
}

// A comma at the start or end has a digit on one side at most. It must come through unchanged, and
// the last one must not be lost while waiting for a next byte.
TEST(DecimalCommaSource, CommasAtTheEdgesOfTheText)
{
    for (const std::string text : {",", ",5", "5,", "5,5", ",,", "5,,5", "5,5,5"}) {
        StringSource inner(text);
        DecimalCommaSource commas(inner);
        std::mt19937 random(1);
        EXPECT_EQ(ReadAll(commas, random), PointReplaced(text)) << text;
    }
}

// The sign is dropped from readAs, which shows the harm: "\xE2\x88\x92" "1.5 2" reads as 1.5 and
// 2. A dash with no digit right after it is not a sign.
TEST(UnicodeMinus, FindsTheFirstSignBeforeADigit)
{
    const struct {
        const char* text;
        int line;            // 0: none found
        const char* example;
        const char* readAs;
    } cases[] = {
        {"1 2\n\xE2\x88\x92" "1.5 2\n", 2, "\xE2\x88\x92" "1.5 2", "1.5 | 2"},  // U+2212
        {"0.5\t\xE2\x80\x93" "3\n", 1, "0.5\t\xE2\x80\x93" "3", "0.5 | 3"},     // en dash, UTF-8
        {"1 \x96" "2\r\n", 1, "1 \x96" "2", "1 | 2"},                            // en dash, Windows-1251
        {"1 \xE2\x80\x93 2\n", 0, "", ""},     // a dash between numbers
        {"\xD0\x96" "5\n", 0, "", ""},          // "Ж5" in UTF-8
        {"1 \xE2\x88\x92", 0, "", ""},          // a sign at the end
        {"-1.5 2\n", 0, "", ""},
    };
    for (const auto& c : cases) {
        const CommaFinding finding = FindUnicodeMinus(c.text);
        EXPECT_EQ(finding.line, c.line) << c.text;
        EXPECT_EQ(finding.verdict, c.line ? CommaVerdict::UnicodeMinus : CommaVerdict::Plain) << c.text;
        EXPECT_EQ(finding.example, c.example) << c.text;
        EXPECT_EQ(finding.readAs, c.readAs) << c.text;
    }
}

// The signs replaced by '-' at once: what the filter must deliver in pieces.
std::string MinusReplaced(const std::string& text)
{
    std::string out;
    for (size_t p = 0; p < text.size(); ++p) {
        const auto digitAt = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
        const std::string_view rest = std::string_view(text).substr(p);
        // A single \x96 counts as a dash only at the start or after an ASCII byte. After a higher
        // byte it may be the tail of a UTF-8 letter, as in \xD0\x96.
        const bool ascii = p == 0 || static_cast<unsigned char>(text[p - 1]) < 0x80;
        if ((rest.substr(0, 3) == "\xE2\x88\x92" || rest.substr(0, 3) == "\xE2\x80\x93") && digitAt(p + 3)) {
            out += '-';
            // With the loop's own step this skips all three bytes of the sign.
            p += 2;
        } else if (rest[0] == '\x96' && ascii && digitAt(p + 1)) {
            out += '-';
        } else {
            out += text[p];
        }
    }
    return out;
}

TEST(UnicodeMinusSource, ReadsAsTheSignReplacedTextInAnyPieces)
{
    // Single bytes of the signs are mixed with whole ones, so broken, unfinished and accidentally
    // completed sequences turn up as well.
    static const char* const kPieces[] = {"1", "2", " ", "\n", "\xE2", "\x88", "\x92", "\x80", "\x93", "\x96",
                                          "\xD0", "\xE2\x88\x92", "\xE2\x80\x93", "-", ".", "x"};
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const size_t length = random() % 3000;
        while (text.size() < length)
            text += kPieces[random() % std::size(kPieces)];
        TrickleSource inner(text, random());
        UnicodeMinusSource minus(inner);
        ASSERT_EQ(ReadAll(minus, random), MinusReplaced(text)) << text;
    }
    const std::string large(200000, ' ');  // beyond the filter's buffer
    const std::string text = large + "\x96" "5";
    StringSource inner(text);
    UnicodeMinusSource minus(inner);
    std::mt19937 fixed(1);
    EXPECT_EQ(ReadAll(minus, fixed), large + "-5");
}

TEST(LookAheadSource, ShowsWholeLinesAheadAndPassesEverythingOn)
{
    const std::string text = "12\n345\n67";
    // With limit 5 the bytes "12\n34" are cut back to the last line break. With limit 2 there is
    // no break to cut at, so the part line is shown. With 100 the whole text fits, unfinished last
    // line included.
    const struct {
        size_t limit;
        const char* head;
    } cases[] = {{5, "12\n"}, {2, "12"}, {100, "12\n345\n67"}};
    for (const auto& c : cases) {
        StringSource inner(text);
        LookAheadSource ahead(inner, c.limit);
        EXPECT_EQ(ahead.Head(), c.head) << c.limit;
        std::mt19937 random(3);
        // Looking at the head must not use it up: reading afterwards still starts at the first
        // byte.
        EXPECT_EQ(ReadAll(ahead, random), text) << c.limit;
    }
}

TEST(LookAheadSource, RaisesAReadErrorWhereTheReadingReachesIt)
{
    // Delivers one line on the first read and throws on the second.
    struct FailingSource : ByteSource {
        bool failed = false;
        size_t Read(char* dst, size_t n) override
        {
            if (failed)
                throw std::runtime_error("read error");
            failed = true;
            return std::string_view("1 2\n").copy(dst, n);
        }
    } inner;
    // The limit leaves room for more than the first read gives. An error met while looking ahead
    // must wait until the four good bytes have been handed out.
    LookAheadSource ahead(inner, 100);
    EXPECT_EQ(ahead.Head(), "1 2\n");
    char buffer[100];
    EXPECT_EQ(ahead.Read(buffer, sizeof buffer), 4u);
    EXPECT_THROW(ahead.Read(buffer, sizeof buffer), std::runtime_error);
}

TEST(DecimalCommaRun, EqualsARunOverThePointReplacedText)
{
    using test_support::RunText;
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        const std::string text = RandomText(random);
        RunOptions options;
        // Gives 2, 4 or 8.
        options.blockSize = 1 << (random() % 3 + 1);
        options.numbering = random() % 2;
        options.fft64 = random() % 2;
        // The expected run comes first, while decimalComma is not yet set; both runs otherwise
        // share the same options.
        const test_support::RunResult expected = RunText(options, PointReplaced(text));
        options.decimalComma = true;
        const test_support::RunResult result = RunText(options, text);
        ASSERT_EQ(result.output, expected.output) << text;
        // The message names the invalid number with its commas.
        ASSERT_EQ(PointReplaced(result.error), expected.error) << text;
    }
}

TEST(DecimalCommaRun, NamesAnInvalidNumberAsTheTextHasIt)
{
    // 20000 lines of 10 bytes put the invalid number 200000 bytes into the text, where the message
    // must still quote it with its commas.
    std::string farOn;
    for (int i = 0; i < 20000; ++i)
        farOn += "0,5\t1,25\r\n";
    const std::pair<std::string, const char*> cases[] = {
        {"1,2,3,4", "'1,2,3,4' is not a valid floating point value."},
        {"0,5 1,5-2,5", "'1,5-2,5' is not a valid floating point value."},
        {"1.5,2.5-", "'1.5,2.5-' is not a valid floating point value."},
        {farOn + "7,5-1,2\r\n", "'7,5-1,2' is not a valid floating point value."},
    };
    for (const auto& [text, message] : cases) {
        RunOptions options;
        options.blockSize = 2;
        options.decimalComma = true;
        EXPECT_EQ(test_support::RunText(options, text).error, message) << text.substr(0, 40);
    }
}

TEST(DecimalCommaRun, ReadsSpreadsheetNumbers)
{
    RunOptions options;
    options.blockSize = 2;
    options.decimalComma = true;
    // The first block holds 0.5 - 1.25i and 1.5 + 0i: their sum is 2 - 1.25i, their difference -1
    // - 1.25i. The comma in "1, 2" has no digit after it and stays a separator. That third pair
    // does not fill a block of two, so it adds neither output nor an error.
    const test_support::RunResult result = test_support::RunText(options, "0,5\t-1,25\r\n1,5;0\r\n1, 2");
    EXPECT_EQ(result.output, "2.00000000\t-1.25000000\r\n-1.00000000\t-1.25000000\r\n");
    EXPECT_EQ(result.error, "");
}

} // namespace
} // namespace tornel
