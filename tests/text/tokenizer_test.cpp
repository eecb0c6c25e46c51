// The tokenizer of the sample text format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "byte_source.h"
#include "errors.h"
#include "sample_text.h"

namespace tornel {
namespace {

using Kind = Tokenizer::Kind;

// A copied token: the text is owned, so it stays valid after the tokenizer moves on. Equality
// includes the line number, so each comparison also checks the line counting.
struct Tok {
    Kind kind;
    std::string text;
    int line;
    bool operator==(const Tok& o) const
    {
        return kind == o.kind && text == o.text && line == o.line;
    }
};

const char* KindName(Kind k)
{
    switch (k) {
    case Kind::End: return "End";
    case Kind::Number: return "Number";
    case Kind::HexNumber: return "HexNumber";
    case Kind::Identifier: return "Identifier";
    case Kind::String: return "String";
    case Kind::Symbol: return "Symbol";
    }
    // Reached only when the value is none of the listed kinds; the switch has no default.
    return "?";
}

// Prints a token for failure messages. Bytes outside printable ASCII come out as \x escapes, and
// the text is cut at 40 bytes so that a token of thousands of characters stays readable.
std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    os << KindName(t.kind) << " \"";
    for (const char c : t.text.substr(0, 40)) {
        // Where char is signed, a byte such as 0xE9 would be negative; the cast makes the range
        // test and the hex output work on 233.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127)
            os << "\\x" << std::hex << static_cast<int>(u) << std::dec;
        else
            os << c;
    }
    // The full size follows a cut text, so two long tokens that differ only in length can still be
    // told apart: 4093 characters end in ...(4093).
    if (t.text.size() > 40)
        os << "...(" << t.text.size() << ")";
    return os << "\" line " << t.line;
}

// Hands out at most `chunk` bytes per Read; counts the calls after the end.
class ChunkSource : public ByteSource {
public:
    // The text is viewed, not copied, so the string must outlive the source. The chunk must not be
    // 0, or Read would return 0 with text still left.
    ChunkSource(std::string_view text, size_t chunk) : text_(text), chunk_(chunk) {}
    size_t Read(char* dst, size_t n) override
    {
        // Counts the calls that find nothing left. The call that hands out the last bytes is not
        // counted, because the view is still non-empty when it starts.
        if (text_.empty())
            ++readsAtEnd;
        // The smallest of the room, the chunk and the rest of the text; it becomes 0 once the text
        // is used up.
        const size_t count = std::min({n, chunk_, text_.size()});
        std::copy(text_.begin(), text_.begin() + count, dst);
        text_.remove_prefix(count);
        return count;
    }
    int readsAtEnd = 0;

private:
    std::string_view text_;
    size_t chunk_;
};

// The outcome of one run. An error does not empty the list: the tokens delivered before it are
// compared as well.
struct Result {
    std::vector<Tok> tokens;
    std::string error;  // the EParserError message, empty when none
    bool operator==(const Result& o) const { return tokens == o.tokens && error == o.error; }
};

std::ostream& operator<<(std::ostream& os, const Result& r)
{
    os << r.tokens.size() << " tokens";
    for (size_t i = 0; i < r.tokens.size() && i < 12; ++i)
        os << "\n  " << r.tokens[i];
    return os << "\n  error: \"" << r.error << "\"";
}

// The tokenizer stands on its first token as soon as it is constructed, so the loop looks at the
// kind before it calls Next. Tokens go straight into the caller's result, which keeps those
// already collected when Next throws. End itself is not stored.
Result Drain(Tokenizer& tokens, Result& r)
{
    for (; tokens.kind() != Kind::End; tokens.Next())
        r.tokens.push_back({tokens.kind(), std::string(tokens.text()), tokens.line()});
    return r;
}

// Tokenizes the text; chunk 0 reads through a StringSource (all at once).
Result Tokenize(const std::string& text, size_t chunk = 0)
{
    Result r;
    try {
        if (chunk == 0) {
            // The source is declared before the tokenizer that reads from it, so it is destroyed
            // after it.
            StringSource source(text);
            Tokenizer tokens(source);
            Drain(tokens, r);
        } else {
            ChunkSource source(text, chunk);
            Tokenizer tokens(source);
            Drain(tokens, r);
        }
    } catch (const EParserError& e) {
        // Any other exception type passes through and fails the test.
        r.error = e.what();
    }
    return r;
}

// Shorthands for the expected tokens in the tables, one per kind; the line defaults to 1, so only
// tokens on later lines spell it out.
Tok N(std::string t, int line = 1) { return {Kind::Number, std::move(t), line}; }
Tok H(std::string t, int line = 1) { return {Kind::HexNumber, std::move(t), line}; }
Tok I(std::string t, int line = 1) { return {Kind::Identifier, std::move(t), line}; }
Tok S(std::string t, int line = 1) { return {Kind::String, std::move(t), line}; }
Tok Y(std::string t, int line = 1) { return {Kind::Symbol, std::move(t), line}; }

// One row of the token table. The name becomes part of the test name, so it must be unique and
// hold only letters, digits or underscores. The tokens are those expected before the error, if
// there is one.
struct TokenCase {
    std::string name;
    std::string input;
    std::vector<Tok> tokens;
    std::string error;
};

std::ostream& operator<<(std::ostream& os, const TokenCase& c) { return os << c.name; }

// Takes the length explicitly, because building a string from a bare pointer would stop at the
// first NUL. The literal "1 \0 2" with length 5 keeps all five bytes.
std::string Bytes(const char* data, size_t n) { return std::string(data, n); }

const std::vector<TokenCase>& TokenCases()
{
    // Token texts are the raw source: quotes and doubled quotes stay, so 'It''s' is expected with
    // both inner quotes. The exception is a type letter after a number, which is consumed but left
    // out: "2c5" gives 2 and 5. Only LF advances the line. A literal such as "1\xe9" "2" is split
    // because a hex escape would otherwise swallow the following digit.
    static const std::vector<TokenCase> cases = {
        {"Empty", "", {}, ""},
        {"OnlyBlanks", " \t\r\n\x01\x1f\x20\x0b\x0c", {}, ""},
        {"TwoNumbers", "1 2", {N("1"), N("2")}, ""},
        {"SampleLine", "-123.45678901\t0.00012345\r\n", {N("-123.45678901"), N("0.00012345")}, ""},
        {"LineCounter", "1\r\n2\r\n\r\n3", {N("1"), N("2", 2), N("3", 4)}, ""},
        {"LoneCrDoesNotCount", "1\r2\r\r3", {N("1"), N("2"), N("3")}, ""},
        {"LoneLfCounts", "1\n2\n\n3\n", {N("1"), N("2", 2), N("3", 4)}, ""},
        {"Comma", "1,5 2,5", {N("1"), Y(","), N("5"), N("2"), Y(","), N("5")}, ""},
        {"Plus", "+2", {Y("+"), N("2")}, ""},
        {"LeadingPoint", ".5", {Y("."), N("5")}, ""},
        {"TrailingPoint", "5.", {N("5.")}, ""},
        {"MinusPoint", "-.5", {N("-.5")}, ""},
        {"BareExponent", "1e", {N("1e")}, ""},
        {"TypeLetterD", "2.5d", {N("2.5")}, ""},
        {"TypeLetterS", "3S", {N("3")}, ""},
        {"TypeLetters", "1c 2C 3d 4D 5s 6S", {N("1"), N("2"), N("3"), N("4"), N("5"), N("6")}, ""},
        {"TypeLetterSplits", "2c5", {N("2"), N("5")}, ""},
        {"OneTypeLetterOnly", "1dd 12cd", {N("1"), I("d"), N("12"), I("d")}, ""},
        {"TypeLetterAfterExponent", "1.5e-3D2", {N("1.5e-3"), N("2")}, ""},
        {"HexPrefixIsZero", "0x1F", {N("0"), I("x1F")}, ""},
        {"IdentifierThenNumber", "x1.5", {I("x1"), Y("."), N("5")}, ""},
        {"NumberRuns", "1-2 1.5+2 1.2.3 1.5-2.5", {N("1-2"), N("1.5+2"), N("1.2.3"), N("1.5-2.5")}, ""},
        {"Minus", " - ", {N("-")}, ""},
        {"MinusForms", "--1 -e5 -E+ -", {N("--1"), N("-e5"), N("-E+"), N("-")}, ""},
        {"NumberThenLetters", "-123abc 1e5x", {N("-123"), I("abc"), N("1e5"), I("x")}, ""},
        {"DigitsOnlyAfterStart", "7e5E-+.9", {N("7e5E-+.9")}, ""},
        {"Hex", "$1F $ $1G $abcdefABCDEF09", {H("$1F"), H("$"), H("$1"), I("G"), H("$abcdefABCDEF09")}, ""},
        {"HexStopsAtOtherLetters", "$1Fx", {H("$1F"), I("x")}, ""},
        {"Identifiers", "_a1 A_b z9_ _", {I("_a1"), I("A_b"), I("z9_"), I("_")}, ""},
        {"QuotedString", "'abc'", {S("'abc'")}, ""},
        {"DoubledQuote", "'It''s' x", {S("'It''s'"), I("x")}, ""},
        {"QuoteAtEndOfPart", "'a'''", {S("'a'''")}, ""},
        {"EmptyQuoted", "'' ''''", {S("''"), S("''''")}, ""},
        {"HashParts", "#13#10 # #x", {S("#13#10"), S("#"), S("#"), I("x")}, ""},
        {"MixedParts", "#65'a'#66'b''c' 'a' 'b'", {S("#65'a'#66'b''c'"), S("'a'"), S("'b'")}, ""},
        {"StringThenIdentifier", "'a'b", {S("'a'"), I("b")}, ""},
        {"StringWithBlanksAndHighBytes", "'a b\t\xe9\x01'", {S("'a b\t\xe9\x01'")}, ""},
        {"UnclosedAtEnd", "'abc", {}, "Invalid string constant on line 1"},
        {"UnclosedAtCr", "1\r\n'ab\r\ncd'", {N("1")}, "Invalid string constant on line 2"},
        {"UnclosedAtLf", "'ab\ncd'", {}, "Invalid string constant on line 1"},
        {"DoubledQuoteThenEnd", "'a''", {}, "Invalid string constant on line 1"},
        {"HashThenUnclosed", "#13'x", {}, "Invalid string constant on line 1"},
        {"ItsOnLine4", "1\r\n2\r\n3\r\nIt's", {N("1"), N("2", 2), N("3", 3), I("It", 4)},
         "Invalid string constant on line 4"},
        {"HighBytesSeparate", "1\xe9" "2 \xc3\xa9 3\xff\x80", {N("1"), Y("\xe9"), N("2"), Y("\xc3"), Y("\xa9"), N("3"), Y("\xff"), Y("\x80")}, ""},
        {"Symbols", "()[]{};:=<>!?@%^&*/\\|~`\"\x7f",
         {Y("("), Y(")"), Y("["), Y("]"), Y("{"), Y("}"), Y(";"), Y(":"), Y("="), Y("<"), Y(">"), Y("!"),
          Y("?"), Y("@"), Y("%"), Y("^"), Y("&"), Y("*"), Y("/"), Y("\\"), Y("|"), Y("~"), Y("`"),
          Y("\""), Y("\x7f")}, ""},
        {"NumberedLines", "0\t1.00000000\t0.00000000\r\n1\t2.00000000\t0.00000000\r\n",
         {N("0"), N("1.00000000"), N("0.00000000"), N("1", 2), N("2.00000000", 2), N("0.00000000", 2)}, ""},
        // NUL: never a silent end of the text
        {"NulAlone", Bytes("\0", 1), {}, "NUL character in text on line 1"},
        {"NulBetweenNumbers", Bytes("1 \0 2", 5), {N("1")}, "NUL character in text on line 1"},
        {"NulOnLine3", Bytes("1\r\n\r\n\0", 6), {N("1")}, "NUL character in text on line 3"},
        {"NulEndsNumber", Bytes("12\0", 3), {N("12")}, "NUL character in text on line 1"},
        {"NulEndsIdentifier", Bytes("abc\0def", 7), {I("abc")}, "NUL character in text on line 1"},
        {"NulEndsHex", Bytes("$1F\0", 4), {H("$1F")}, "NUL character in text on line 1"},
        {"NulEndsHashPart", Bytes("#12\0", 4), {S("#12")}, "NUL character in text on line 1"},
        {"NulInQuotedPart", Bytes("'ab\0c'", 6), {}, "Invalid string constant on line 1"},
        {"NulAfterTypeLetter", Bytes("2d\0", 3), {N("2")}, "NUL character in text on line 1"},
    };
    return cases;
}

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, Tokens)
{
    // The same result is expected however the bytes arrive. With one byte per read, tokens, CR LF
    // pairs and doubled quotes are all split between reads; with three, the splits fall at other
    // places.
    const TokenCase& c = GetParam();
    const Result expected{c.tokens, c.error};
    EXPECT_EQ(Tokenize(c.input), expected);
    EXPECT_EQ(Tokenize(c.input, 1), expected);
    EXPECT_EQ(Tokenize(c.input, 3), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenTable, ::testing::ValuesIn(TokenCases()),
                         [](const ::testing::TestParamInfo<TokenCase>& info) {
                             return info.param.name;
                         });

// Calls Next beyond the end and checks that the tokenizer stays at End and does not ask the source
// again.
TEST(Tokenizer, EndStaysEndWithoutReadingAgain)
{
    const std::string text = "1\n2\n";
    ChunkSource source(text, 1);
    Tokenizer tokens(source);
    // No Next has been called yet: construction alone must deliver the first token. The two calls
    // below move to the 2 and then to End.
    ASSERT_EQ(tokens.kind(), Kind::Number);
    tokens.Next();
    tokens.Next();
    EXPECT_EQ(tokens.kind(), Kind::End);
    EXPECT_EQ(tokens.line(), 3);
    EXPECT_TRUE(tokens.text().empty());
    tokens.Next();
    tokens.Next();
    EXPECT_EQ(tokens.kind(), Kind::End);
    // Exactly one call may find the source empty, the one that discovers the end; the two extra
    // Next calls must not add another.
    EXPECT_EQ(source.readsAtEnd, 1);
}

TEST(Tokenizer, ErrorMessagesDisplay)
{
    // The thrown message has no full stop; the displayed form ends in one.
    EXPECT_EQ(DisplayMessage(Tokenize("'x").error), "Invalid string constant on line 1.");
    EXPECT_EQ(DisplayMessage(Tokenize(std::string(5000, 'a')).error), "Line too long on line 1.");
}

// ---------------------------------------------------------------------------
// The 4096-byte buffer

struct LineCase {
    std::string name;
    std::string input;
    std::string error;  // empty: the whole text is read
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name; }

// A line of one repeated character. The default letter makes it a single identifier, '7' a single
// number and ' ' a line without tokens.
std::string Line(size_t n, char c = 'a') { return std::string(n, c); }

const std::vector<LineCase>& LineCases()
{
    static const std::vector<LineCase> cases = {
        // CR LF lines: 4093 characters fit, 4094 do not
        {"CrLf4093", "1\r\n" + Line(4093) + "\r\n2\r\n", ""},
        {"CrLf4094", "1\r\n" + Line(4094) + "\r\n2\r\n", "Line too long on line 2"},
        {"CrLf4095", "1\r\n" + Line(4095) + "\r\n2\r\n", "Line too long on line 2"},
        {"FirstLine4093", Line(4093) + "\r\n2", ""},
        {"FirstLine4094", Line(4094) + "\r\n2", "Line too long on line 1"},
        {"OnlyLine4093CrLf", Line(4093) + "\r\n", ""},
        {"OnlyLine4094CrLf", Line(4094) + "\r\n", "Line too long on line 1"},
        {"Line4093AtLine3", "1\r\n22\r\n" + Line(4093) + "\r\n" + Line(4093) + "\r\n3", ""},
        {"Line4094AtLine3", "1\r\n22\r\n" + Line(4093) + "\r\n" + Line(4094) + "\r\n3",
         "Line too long on line 4"},
        // a last line without a line break: 4095 characters fit, 4096 do not
        {"Last4095", "1\r\n" + Line(4095), ""},
        {"Last4096", "1\r\n" + Line(4096), "Line too long on line 2"},
        {"Only4095", Line(4095), ""},
        {"Only4096", Line(4096), "Line too long on line 1"},
        {"Only9000", Line(9000), "Line too long on line 1"},
        // LF alone: the LF may stand at offset 4094
        {"Lf4094", Line(4094) + "\n2\n", ""},
        {"Lf4095", Line(4095) + "\n2\n", "Line too long on line 1"},
        // an LF at offset 0 does not count
        {"LfAtOffset0", "\n" + Line(4095) + "\n", "Line too long on line 1"},
        // long number, identifier and string tokens that fit
        {"LongNumber", "1\r\n" + Line(4093, '7') + "\r\n", ""},
        {"LongString", "'" + Line(4091, 'q') + "'\r\n" + "'x'", ""},
        {"LongBlankLine", Line(4093, ' ') + "\r\n1", ""},
        {"LongBlankLineTooLong", Line(4094, ' ') + "\r\n1", "Line too long on line 1"},
    };
    return cases;
}

class LineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTable, BufferRule)
{
    const LineCase& c = GetParam();
    // The read in one go is checked against the table for its error, then serves as the expected
    // result for the chunked reads, tokens included.
    const Result whole = Tokenize(c.input);
    EXPECT_EQ(whole.error, c.error);
    EXPECT_EQ(Tokenize(c.input, 1), whole);
    EXPECT_EQ(Tokenize(c.input, 4096), whole);
    EXPECT_EQ(Tokenize(c.input, 1000), whole);
    // The table lists no tokens, so completeness is checked by counting: the token texts together
    // must be as long as all non-blank bytes of the input. For the first case both sums are 1 +
    // 4093 + 1 = 4095. This works only while the inputs contain no type letter after a number,
    // since such a letter is in no token text.
    if (c.error.empty()) {
        // Every line's token is there with its full text.
        size_t letters = 0;
        for (const Tok& t : whole.tokens)
            letters += t.text.size();
        size_t nonBlank = 0;
        for (const char ch : c.input)
            nonBlank += static_cast<unsigned char>(ch) > 32;
        EXPECT_EQ(letters, nonBlank);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineTable, ::testing::ValuesIn(LineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return info.param.name;
                         });

TEST(Tokenizer, LongLineTokensAreWhole)
{
    // The minus sign and 4092 digits again make 4093 characters, so both long lines are at the
    // limit and each must come back as one token.
    const Result r = Tokenize("1\r\n" + Line(4093, '7') + "\r\n-" + Line(4092, '5') + "\r\n");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.tokens.size(), 3u);
    EXPECT_EQ(r.tokens[1], N(Line(4093, '7'), 2));
    EXPECT_EQ(r.tokens[2], N("-" + Line(4092, '5'), 3));
}

// ---------------------------------------------------------------------------
// Long texts across many buffer fills

// A plain tokenizer over the whole text, without the buffer (so without
// "Line too long"): the reference for texts whose lines all fit.
Result ReferenceTokenize(const std::string& s)
{
    Result r;
    int line = 1;
    size_t i = 0;
    // Gives 0 beyond the end, so the scanning loops can look ahead without a bounds check: 0
    // belongs to no character class and stops them.
    auto at = [&](size_t k) -> unsigned char { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    // strchr also finds the terminating NUL of the set. Without the test for 0, the end of the
    // text would count as a member and the number loop would not stop.
    auto inSet = [](unsigned char c, const char* set) {
        return c != 0 && std::strchr(set, c) != nullptr;
    };
    auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    for (;;) {
        while (i < s.size() && at(i) >= 1 && at(i) <= 32) {
            // CR is skipped as a blank and only LF counts, so CR LF is one line break and a lone
            // CR none.
            if (at(i) == '\n')
                ++line;
            ++i;
        }
        // Must come before the test for 0 below, because the lookup returns 0 both for a real NUL
        // and beyond the end.
        if (i >= s.size())
            return r;
        const unsigned char c = at(i);
        if (c == 0) {
            r.error = "NUL character in text on line " + std::to_string(line);
            return r;
        }
        const size_t start = i;
        Kind kind;
        size_t length;
        // A digit or minus starts a number, and then any mix of digits and the characters .eE+-
        // continues it, with no check of the form. Hence "1.5-2.5" is one token, while "+2" starts
        // with a symbol.
        if (digit(c) || c == '-') {
            ++i;
            while (digit(at(i)) || inSet(at(i), ".eE+-"))
                ++i;
            // Taken before the type letter is skipped, which keeps the letter out of the text. For
            // "2c5" the length is 1, the scan goes on at index 2, and 5 becomes the next token.
            length = i - start;
            if (inSet(at(i), "cCdDsS"))
                ++i;
            kind = Kind::Number;
        } else if (c == '$') {
            ++i;
            while (std::isxdigit(at(i)))
                ++i;
            // A lone $ is a valid token of length 1.
            length = i - start;
            kind = Kind::HexNumber;
        } else if (alpha(c)) {
            ++i;
            while (alpha(at(i)) || digit(at(i)))
                ++i;
            length = i - start;
            kind = Kind::Identifier;
        } else if (c == '#' || c == '\'') {
            // Joins # parts and quoted parts as long as they touch: #65'a'#66 is one token, while
            // a blank between two parts starts a new one. The first pass always finds a part,
            // since the branch was entered on one of the two characters.
            for (;;) {
                if (at(i) == '#') {
                    ++i;
                    while (digit(at(i)))
                        ++i;
                } else if (at(i) == '\'') {
                    ++i;
                    for (;;) {
                        // A NUL inside quotes and the end of the text both read as 0 here, so both
                        // report an unclosed string and not the NUL error.
                        const unsigned char q = at(i);
                        if (q == 0 || q == '\r' || q == '\n') {
                            r.error = "Invalid string constant on line " + std::to_string(line);
                            // Returns before the token is stored, so an unclosed string leaves
                            // only the tokens before it.
                            return r;
                        }
                        ++i;
                        if (q == '\'') {
                            // A quote closes the part unless another follows. In 'It''s' the quote
                            // after t is followed by a second one, so both are consumed and the
                            // part runs on to the quote after s.
                            if (at(i) != '\'')
                                break;
                            ++i;
                        }
                    }
                } else {
                    break;
                }
            }
            length = i - start;
            kind = Kind::String;
        } else {
            ++i;
            length = 1;
            kind = Kind::Symbol;
        }
        // No token can contain an LF, so the current line is also the line the token started on.
        r.tokens.push_back({kind, s.substr(start, length), line});
    }
}

std::string RandomText(uint64_t seed, size_t size, bool withLongLines)
{
    // The seed fixes the whole text, so a failing run can be repeated.
    std::mt19937_64 random(seed);
    // Each piece has an even number of quotes, so no string is open where two pieces meet and a
    // line break cannot cut one. None holds a NUL either, so the text tokenizes without an error.
    const char* pieces[] = {"-123.45678901", "0.00012345", "1.5", "1,5", "+2", ".5", "5.", "-.5", "1e",
                            "2.5d", "3S", "2c5", "0x1F", "x1.5", "1e5000", "$1F", "'It''s'", "#13#10",
                            "'a b'", "abc_9", "-", "\xc3\xa9", "\xff", "(", ";", "16383.00000000",
                            "1-2", "_", "'x'#9'y'", "9999999999999999999999"};
    const char* blanks[] = {" ", "\t", "  ", "\x01", "\x1f"};
    // CR LF is listed three times to make it the most frequent break; a lone CR is among them
    // although it does not count as a line.
    const char* breaks[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
    std::string text;
    size_t lineLength = 0;
    while (text.size() < size) {
        // Decides the kind of piece: below 12 a line break, below 40 a blank, below 55 a random
        // number, otherwise one of the fixed pieces.
        const uint64_t r = random() % 100;
        std::string piece;
        if (withLongLines && random() % 2000 == 0) {
            // a line that just fits (CR LF after 4093 characters)
            text += "\r\n";
            // Gives 4090 to 4093 digits, the upper end being the longest line that still fits with
            // CR LF.
            const size_t n = 4090 + random() % 4;
            for (size_t k = 0; k < n; ++k)
                text += static_cast<char>('0' + random() % 10);
            text += "\r\n";
            lineLength = 0;
            continue;
        }
        // A break is also forced after more than 300 characters, which keeps ordinary lines short.
        if (r < 12 || lineLength > 300) {
            piece = breaks[random() % 5];
            lineLength = 0;
        } else if (r < 40) {
            piece = blanks[random() % 5];
        } else if (r < 55) {
            // a random number in the "%1.8f" style
            piece = std::to_string(static_cast<int64_t>(random() % 2000000) - 1000000) + "." +
                    std::to_string(10000000 + random() % 90000000);
        } else {
            piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        text += piece;
        lineLength += piece.size();
        // About half of the numbers and fixed pieces get a blank after them. The others run into
        // the next piece and form combinations that are not in the list.
        if (r >= 40 && random() % 2)
            text += ' ';
    }
    return text;
}

TEST(Tokenizer, LongTextAcrossManyFills)
{
    for (const bool longLines : {false, true}) {
        const std::string text = RandomText(longLines ? 2 : 1, 400000, longLines);
        SCOPED_TRACE(longLines ? "with 4093-character lines" : "short lines");
        const Result reference = ReferenceTokenize(text);
        // The next two checks guard the comparison itself: an early error or a nearly empty token
        // list would let the runs agree without testing much.
        ASSERT_EQ(reference.error, "");
        ASSERT_GT(reference.tokens.size(), 20000u);
        const Result whole = Tokenize(text);
        ASSERT_EQ(whole.error, "");
        // Compared as a plain truth value, so a mismatch is reported without printing the two
        // results.
        EXPECT_TRUE(whole == reference);
        EXPECT_TRUE(Tokenize(text, 1) == reference);
        // One byte less than the buffer, so the ends of reads and of buffer fills drift apart;
        // 10007 is more than two buffers.
        EXPECT_TRUE(Tokenize(text, 4095) == reference);
        EXPECT_TRUE(Tokenize(text, 10007) == reference);
    }
}

// Short random texts over an alphabet of every kind of byte (NUL, quotes,
// '#', CR, LF, blanks, digits, number characters, letters, high bytes):
// tokens and errors as the plain reference gives them, whatever the reads.
TEST(Tokenizer, RandomBytesMatchReference)
{
    // Repeated entries raise the share of quotes, minus signs and blanks. The array is a list of
    // characters, not a string literal, so its size has no extra terminator and the NUL in it is
    // one of the choices.
    const char alphabet[] = {'\0', '\'', '\'', '#', '\r', '\n', ' ', '\t', '\x01', '0', '5', '9',
                             '-', '+', '.', 'e', 'E', 'd', 'S', 'c', '$', 'F', 'a', 'x', '_', 'Z',
                             ',', ';', '\x7f', '\x80', '\xc3', '\xff', '1', '2', '-', ' '};
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        // At most 119 bytes, far below the line limit, which the reference does not know.
        const size_t length = random() % 120;
        std::string text;
        for (size_t k = 0; k < length; ++k)
            text += alphabet[random() % sizeof alphabet];
        const Result reference = ReferenceTokenize(text);
        // Stops at the first mismatch; the printed number tells which text of the seeded sequence
        // it was.
        ASSERT_EQ(Tokenize(text), reference) << "text #" << i;
        ASSERT_EQ(Tokenize(text, 1), reference) << "text #" << i;
    }
}

TEST(Tokenizer, NulAfterManyFills)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "1\r\n";
    // Appending the literal "\0" directly would add nothing, so the NUL is added as a string of
    // explicit length 1.
    text += std::string("\0", 1) + "2\r\n";
    for (const size_t chunk : {size_t(0), size_t(1), size_t(4096)}) {
        const Result r = Tokenize(text, chunk);
        // The 2 after the NUL must not appear: the error ends the token stream there.
        EXPECT_EQ(r.tokens.size(), 3000u);
        EXPECT_EQ(r.error, "NUL character in text on line 3001");
    }
}

TEST(Tokenizer, ErrorLinesAfterManyFills)
{
    std::string text;
    for (int i = 0; i < 2500; ++i)
        text += "1.25\t-2.5\r\n";
    // "It" ends at the quote, which then opens a string that the CR leaves unclosed, on the line
    // after the 2500 good ones.
    const std::string quoted = text + "1 It's\r\n";
    EXPECT_EQ(Tokenize(quoted, 1).error, "Invalid string constant on line 2501");
    const std::string longLine = text + Line(5000) + "\r\n";
    const Result r = Tokenize(longLine, 1);
    EXPECT_EQ(r.error, "Line too long on line 2501");
    // Two numbers from each of the 2500 lines; the overlong line adds no partial token.
    EXPECT_EQ(r.tokens.size(), 5000u);
}

} // namespace
} // namespace tornel
