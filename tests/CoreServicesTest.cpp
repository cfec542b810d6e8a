/*
 * Exercises the text conversions, localizer, error throwing, contract dialog and debugger
 * detection of qelcore, along with the helpers that check them. Conversion tests walk tables that
 * pair UTF-8 bytes with UTF-16 units, and a scoped trace names the row that failed. The installed
 * localizer and dialog handler outlast the call that sets them, so tests that replace one put the
 * earlier one back. The debugger tests exist on Linux only: they fork a child, let it answer
 * through its exit status, and skip where the system refuses tracing.
 */
#include <qelcore/qelcore.h>
#include <qelundo/MultiUndoer.h>

#include "support/ExpectThrow.h"
#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using qelcore::utility::AsciiToUTF16;
using qelcore::utility::UTF16String;
using qelcore::utility::UTF16ToUTF8;
using qelcore::utility::UTF8ToUTF16;

UTF16String Units(std::initializer_list<unsigned short> inUnits)
{
    return UTF16String(inUnits);
}

TEST(UTF16String, AsciiToUTF16TakesOneUnitPerCharacter)
{
    EXPECT_EQ(AsciiToUTF16("ab c", 4), Units({ 'a', 'b', ' ', 'c' }));
    // The length argument decides how much is read, not the terminator: a length of 2 takes only
    // the first two of three characters.
    EXPECT_EQ(AsciiToUTF16("abc", 2), Units({ 'a', 'b' }));
    EXPECT_EQ(AsciiToUTF16("", 0), UTF16String());
    // A null pointer or a negative length gives an empty string instead of an error.
    EXPECT_EQ(AsciiToUTF16(nullptr, 5), UTF16String());
    EXPECT_EQ(AsciiToUTF16("abc", -1), UTF16String());
    // A byte above 0x7F is not ASCII, so it becomes U+FFFD rather than the unit 0x00C3.
    EXPECT_EQ(AsciiToUTF16("\xC3", 1), Units({ 0xFFFD }));
}

struct Utf8Case {
    const char* name;
    // A std::string rather than a char pointer, because the embedded nul row needs its length of 3
    // kept past the zero byte.
    std::string utf8;
    std::vector<unsigned short> utf16;
};

TEST(UTF16String, AsciiToUTF16ReportsALengthNoStringCanHoldAsAShortageOfMemory)
{
    // One past max_size is the smallest length that cannot fit. The source holds a single
    // character, so the length has to be rejected before anything is copied. The type matters too:
    // std::length_error, the usual complaint of a standard string, would not pass as
    // std::bad_alloc.
    const auto largest = static_cast<std::int64_t>(UTF16String().max_size());
    for (const std::int64_t length : { largest + 1, INT64_MAX }) {
        SCOPED_TRACE(length);
        EXPECT_THROW(AsciiToUTF16("x", length), std::bad_alloc);
    }
}

TEST(UTF16String, UTF8DecodesWellFormedAndReplacesMalformedInput)
{
    // A sequence that is cut short but valid so far gives one U+FFFD, as E2 82 does. A byte that
    // can't continue its lead ends the sequence at once: 80 may not follow E0, so E0 80 AF gives
    // three. For U+1F600, subtracting 0x10000 leaves 0xF600, whose upper ten bits 0x3D and lower
    // ten bits 0x200 give D83D DE00. Some literals are split because a following letter such as a
    // or b would be read as part of the hex escape.
    const Utf8Case cases[] = {
        { "ascii", "Hi!", { 'H', 'i', '!' } },
        { "two bytes", "\xC3\xBC", { 0x00FC } },
        { "three bytes", "\xE2\x82\xAC", { 0x20AC } },
        { "four bytes", "\xF0\x9F\x98\x80", { 0xD83D, 0xDE00 } },
        { "highest code point", "\xF4\x8F\xBF\xBF", { 0xDBFF, 0xDFFF } },
        { "lone continuation",
            "\x80"
            "a",
            { 0xFFFD, 'a' } },
        { "bad lead", "\xFF", { 0xFFFD } },
        { "overlong two", "\xC0\xAF", { 0xFFFD, 0xFFFD } },
        { "overlong three", "\xE0\x80\xAF", { 0xFFFD, 0xFFFD, 0xFFFD } },
        { "surrogate", "\xED\xA0\x80", { 0xFFFD, 0xFFFD, 0xFFFD } },
        { "above U+10FFFF", "\xF4\x90\x80\x80", { 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD } },
        { "truncated", "a\xE2\x82", { 'a', 0xFFFD } },
        { "interrupted",
            "\xE2\x82"
            "b",
            { 0xFFFD, 'b' } },
        { "embedded nul", std::string("a\0b", 3), { 'a', 0, 'b' } },
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UTF8ToUTF16(c.utf8), UTF16String(c.utf16.begin(), c.utf16.end()));
    }
}

// The first and the last code point that need a surrogate pair, and their
// neighbours, converted both ways.
TEST(UTF16String, SurrogatePairBoundariesConvertBothWays)
{
    // The pair encodes the code point minus 0x10000: U+10001 leaves 1, hence D800 DC01, and
    // U+10FFFE leaves 0xFFFFE, hence DBFF DFFE. U+FFFF is the last that fits in one unit.
    const Utf8Case cases[] = {
        { "U+FFFF", "\xEF\xBF\xBF", { 0xFFFF } },
        { "U+10000", "\xF0\x90\x80\x80", { 0xD800, 0xDC00 } },
        { "U+10001", "\xF0\x90\x80\x81", { 0xD800, 0xDC01 } },
        { "U+10FFFE", "\xF4\x8F\xBF\xBE", { 0xDBFF, 0xDFFE } },
        { "U+10FFFF", "\xF4\x8F\xBF\xBF", { 0xDBFF, 0xDFFF } },
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UTF16String utf16(c.utf16.begin(), c.utf16.end());
        EXPECT_EQ(UTF8ToUTF16(c.utf8), utf16);
        EXPECT_EQ(UTF16ToUTF8(utf16), c.utf8);
    }
}

// The last and first code point of each encoded length, and the lowest and
// highest second byte that each lead byte allows, converted both ways.
TEST(UTF16String, LengthAndSecondByteBoundariesConvertBothWays)
{
    // U+D7FF and U+E000 enclose the surrogate block, which is why ED allows a second byte only up
    // to 9F. For U+3FFFF, subtracting 0x10000 leaves 0x2FFFF, which splits into 0xBF and 0x3FF and
    // so gives D8BF DFFF.
    const Utf8Case cases[] = {
        { "U+007F", "\x7F", { 0x007F } },
        { "U+0080", "\xC2\x80", { 0x0080 } },
        { "U+07FF", "\xDF\xBF", { 0x07FF } },
        { "U+0800", "\xE0\xA0\x80", { 0x0800 } },
        { "U+D7FF", "\xED\x9F\xBF", { 0xD7FF } },
        { "U+E000", "\xEE\x80\x80", { 0xE000 } },
        { "U+3FFFF", "\xF0\xBF\xBF\xBF", { 0xD8BF, 0xDFFF } },
        { "U+100000", "\xF4\x80\x80\x80", { 0xDBC0, 0xDC00 } },
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UTF16String utf16(c.utf16.begin(), c.utf16.end());
        EXPECT_EQ(UTF8ToUTF16(c.utf8), utf16);
        EXPECT_EQ(UTF16ToUTF8(utf16), c.utf8);
    }
    // The same boundary for the ASCII conversion: 7F is kept, 80 is the first byte replaced.
    EXPECT_EQ(AsciiToUTF16("\x7F\x80", 2), Units({ 0x007F, 0xFFFD }));
}

// The bytes just outside what a lead byte allows are replaced.
TEST(UTF16String, BytesJustOutsideTheAllowedRangesAreReplaced)
{
    // Decoded without range checks, C1 BF would be U+007F, E0 9F BF U+07FF and F0 8F BF BF U+FFFF,
    // all longer than needed. ED A0 80 would be the surrogate D800, and F4 90 80 80 would be
    // U+110000, past the last code point. In the last row E2 82 becomes one replacement and 7F
    // survives, since the byte that breaks a sequence is decoded afresh.
    const Utf8Case cases[] = {
        { "lead C1", "\xC1\xBF", { 0xFFFD, 0xFFFD } },
        { "lead F5", "\xF5\x80\x80\x80", { 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD } },
        { "E0 then 9F", "\xE0\x9F\xBF", { 0xFFFD, 0xFFFD, 0xFFFD } },
        { "ED then A0", "\xED\xA0\x80", { 0xFFFD, 0xFFFD, 0xFFFD } },
        { "F0 then 8F", "\xF0\x8F\xBF\xBF", { 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD } },
        { "F4 then 90", "\xF4\x90\x80\x80", { 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD } },
        { "continuation C0", "\xC2\xC0", { 0xFFFD, 0xFFFD } },
        { "continuation 7F", "\xE2\x82\x7F", { 0xFFFD, 0x007F } },
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UTF8ToUTF16(c.utf8), UTF16String(c.utf16.begin(), c.utf16.end()));
    }
}

TEST(UTF16String, UTF8RoundTripsAndUnpairedSurrogatesBecomeReplacements)
{
    const std::string text = "G\xC3\xBC"
                             "nter \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16(text)), text);
    // A high surrogate at the very end has no partner to look at and is replaced by EF BF BD, the
    // UTF-8 form of U+FFFD.
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xD800 })), "\xEF\xBF\xBD");
    EXPECT_EQ(UTF16ToUTF8(Units({ 'a', 0xDC00, 'b' })),
        "a\xEF\xBF\xBD"
        "b");
    // Only the unpaired unit is replaced; the unit after it is not swallowed.
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xD800, 'x' })), "\xEF\xBF\xBDx");
    // E000 lies just past the low surrogates DC00 to DFFF, so it does not complete the pair and is
    // encoded as itself.
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xDBFF, 0xE000 })), "\xEF\xBF\xBD\xEE\x80\x80");
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xFFFF })), "\xEF\xBF\xBF");
}

TEST(Localizer, BuiltInReturnsTheTextAfterTheFirstEquals)
{
    const qelcore::config::Localizer* builtIn = qelcore::config::Localizer::Get();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("$$$/a/b=&Undo")), "&Undo");
    // Only the first equals sign separates key from text; later ones belong to the text.
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("$$$/a/b=x=y")), "x=y");
    // Without an equals sign the whole string is the text.
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("no default")), "no default");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("$$$/a/b=")), "");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize(nullptr)), "");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("k=Gr\xC3\xBC\xC3\x9F"
                                            "e")),
        "Gr\xC3\xBC\xC3\x9F"
        "e");
}

// Upper-cases the built-in result, so a test can see from the text alone which localizer ran. Only
// a to z change; other units pass through.
class Shouting : public qelcore::config::Localizer {
public:
    UTF16String Localize(const char* inKey) const override
    {
        // The qualified call runs the base version; an unqualified one would call this override
        // again without end.
        UTF16String text = Localizer::Localize(inKey);
        for (auto& unit : text)
            if (unit >= 'a' && unit <= 'z')
                unit = static_cast<unsigned short>(unit - 'a' + 'A');
        return text;
    }
};

TEST(Localizer, InstallReplacesAndNullRestoresTheBuiltIn)
{
    // Remembered before the install, to check later that null brings back the same object.
    qelcore::config::Localizer* builtIn = qelcore::config::Localizer::Get();
    Shouting shouting;
    qelcore::config::Localizer::Install(&shouting);
    EXPECT_EQ(qelcore::config::Localizer::Get(), &shouting);
    EXPECT_EQ(UTF16ToUTF8(qelcore::config::Localizer::Get()->Localize("k=undo")), "UNDO");
    // Has to happen before shouting goes out of scope, or the installed pointer would dangle. The
    // checks above are EXPECT, not ASSERT, so a failure still reaches this line.
    qelcore::config::Localizer::Install(nullptr);
    EXPECT_EQ(qelcore::config::Localizer::Get(), builtIn);
}

TEST(ThrowError, ThrowsTheLocalisedMessageWithEveryValue)
{
    // An empty value still fills its placeholder, with nothing: ^1 leaves the bare parentheses in
    // the expected message.
    const qelcore::config::ReplacementValue empty;
    const qelcore::config::ReplacementValue name(UTF8ToUTF16("notes.txt"));
    try {
        qelcore::config::ThrowError(
            3, "$$$/t/Missing=Cannot open ^0 (^1)!", 105, -25, true, name, empty, empty, empty);
        FAIL() << "ThrowError returned";
    } catch (const qelcore::config::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot open notes.txt ()!");
        EXPECT_EQ(e.GetLevel(), 3);
        // The key stays as it was passed, default text and carets included, while what() holds the
        // localised text with the values filled in.
        EXPECT_EQ(e.GetKey(), "$$$/t/Missing=Cannot open ^0 (^1)!");
        EXPECT_EQ(e.GetNumber1(), 105u);
        EXPECT_EQ(e.GetNumber2(), -25);
        EXPECT_TRUE(e.GetFlag());
    }
}

TEST(ThrowError, OnlyCaretsFollowedByZeroToThreeArePlaceholders)
{
    const qelcore::config::ReplacementValue empty;
    const qelcore::config::ReplacementValue three(UTF8ToUTF16("3"));
    // Only ^3 is replaced, by the fourth value. A caret before another character, or at the very
    // end, stays in the text.
    EXPECT_THROW_MSG(
        qelcore::config::ThrowError(1, "k=^3 ^4 ^x ^! ^", 0, 0, false, empty, empty, empty, three),
        qelcore::config::Error, "3 ^4 ^x ^! ^");
    // A null key is allowed and gives an empty message, and below an empty key.
    EXPECT_THROW_MSG(
        qelcore::config::ThrowError(1, nullptr, 0, 0, false, empty, empty, empty, empty),
        qelcore::config::Error, "");
    EXPECT_THROW_KEY(
        qelcore::config::ThrowError(1, nullptr, 0, 0, false, empty, empty, empty, empty), "");
}

TEST(ThrowError, MessageGoesThroughTheInstalledLocalizer)
{
    const qelcore::config::ReplacementValue empty;
    Shouting shouting;
    // Declared after shouting and therefore destroyed before it, while the localizer it refers to
    // still exists.
    const qelundo::test::ScopedLocalizer installed(shouting);
    EXPECT_THROW_MSG(
        qelcore::config::ThrowError(0, "k=it failed", 0, 0, false, empty, empty, empty, empty),
        std::runtime_error, "IT FAILED");
}

// The helpers fail on a wrong text, a wrong type and on no exception at all.
void ThrowsOther()
{
    throw std::logic_error("other");
}
void ThrowsNothing()
{ }
void ThrowsKeyed()
{
    const qelcore::config::ReplacementValue empty;
    qelcore::config::ThrowError(0, "$$$/t/K=text", 0, 0, false, empty, empty, empty, empty);
}

TEST(ExpectThrowHelpers, FailOnAWrongTextTypeOrNoException)
{
    EXPECT_THROW_MSG(ThrowsOther(), std::logic_error, "other");
    EXPECT_THROW_KEY(ThrowsKeyed(), "$$$/t/K=text");
    // Passes only if the inner check reports exactly one non-fatal failure whose text contains the
    // given part.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(ThrowsOther(), std::logic_error, "another"),
        "with message \"other\"; expected \"another\"");
    // The text matches here, so the type alone must cause the failure: std::out_of_range derives
    // from std::logic_error, not the other way round.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW_MSG(ThrowsOther(), std::out_of_range, "other"), "something other than");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_THROW_MSG(ThrowsNothing(), std::logic_error, ""), "throws nothing");
    // The expected key is a prefix of the thrown one, which shows that the whole key is compared.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW_KEY(ThrowsKeyed(), "$$$/t/K"), "with key");
}

TEST(ContractDialog, InstalledHandlerGetsTheReportAndPreviousComesBack)
{
    qelundo::test::ScopedContractDialog dialog(/*inAnswer=*/true);
    EXPECT_TRUE(qelcore::debug::BreakAfterContractDialog("x != 0", "file.cpp", 12));
    // ASSERT ends the test here if there is no report, so that the indexing below never touches an
    // empty list.
    ASSERT_EQ(dialog.Reports().size(), 1u);
    EXPECT_EQ(dialog.Reports()[0].condition, "x != 0");
    EXPECT_EQ(dialog.Reports()[0].file, "file.cpp");
    EXPECT_EQ(dialog.Reports()[0].line, 12);
}

// Two handlers with opposite answers, so that both the returned pointer and the dialog's answer
// tell which one is installed.
bool AnswerYes(const char*, const char*, long)
{
    return true;
}
bool AnswerNo(const char*, const char*, long)
{
    return false;
}

TEST(ContractDialog, SettingAHandlerReturnsThePreviousOneWhichCanBePutBack)
{
    using qelcore::debug::BreakAfterContractDialog;
    using qelcore::debug::SetContractDialogHandler;
    const auto original = SetContractDialogHandler(&AnswerYes);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(SetContractDialogHandler(&AnswerNo), &AnswerYes);
    EXPECT_FALSE(BreakAfterContractDialog("c", "f", 1));
    EXPECT_EQ(SetContractDialogHandler(&AnswerYes), &AnswerNo);
    EXPECT_TRUE(BreakAfterContractDialog("c", "f", 1));
    // A null pointer puts the built-in handler back, which is the original one.
    EXPECT_EQ(SetContractDialogHandler(nullptr), &AnswerYes);
    // Installing the original returns what null had put in place, so equality shows that the
    // built-in handler is the original.
    EXPECT_EQ(SetContractDialogHandler(original), original);
    EXPECT_EQ(SetContractDialogHandler(original), original) << "the original came back";
}

TEST(ContractDialog, BuiltInHandlerWritesOneLineAndAnswersFalse)
{
    const auto previous = qelcore::debug::SetContractDialogHandler(nullptr);
    testing::internal::CaptureStderr();
    const bool answer = qelcore::debug::BreakAfterContractDialog("p != 0", "src/X", 121);
    const std::string written = testing::internal::GetCapturedStderr();
    // The earlier handler goes back before the checks, so a failed expectation cannot leave the
    // wrong one installed.
    qelcore::debug::SetContractDialogHandler(previous);
    EXPECT_FALSE(answer);
    EXPECT_EQ(written, "qelcore: contract violated: p != 0 (src/X:121)\n");

    testing::internal::CaptureStderr();
    // A null condition or file is printed as a question mark; the line number is printed even when
    // it is 0.
    qelcore::debug::BreakAfterContractDialog(nullptr, nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "qelcore: contract violated: ? (?:0)\n");
}

#if defined(__linux__)
// Runs IsDebuggerAttached() in a child process, traced by this process or
// not; returns the child's answer, or -1 when it cannot be traced here.
int AnswerOfAChild(bool inTraced)
{
    // The pipe holds the child back until this process has settled whether it is the tracer;
    // otherwise the child could answer too early.
    int go[2];
    if (pipe(go) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        // With its own copy of the write end closed, the child's read ends at end of file if the
        // parent goes away, instead of blocking for ever.
        close(go[1]);
        const bool ready = read(go[0], &byte, 1) == 1 && byte == 'g';
        // Exit status 1 means attached, 0 not attached and 3 told not to answer. _exit skips the
        // exit handlers and buffered output copied from the parent.
        _exit(!ready ? 3 : qelcore::debug::IsDebuggerAttached() ? 1 : 0);
    }
    close(go[0]);
    // PTRACE_SEIZE makes this process the child's tracer without stopping it.
    const bool traced = inTraced && ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0;
    // The byte g lets the child answer. When tracing was wanted but refused, x makes it exit with
    // 3, which becomes -1 below.
    const char byte = traced || !inTraced ? 'g' : 'x';
    const bool written = write(go[1], &byte, 1) == 1;
    close(go[1]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

// A violation that the contract dialog asks to debug stops a process that a
// debugger traces with SIGTRAP, once, and then throws as it does without a
// debugger.
TEST(Debugger, AViolationBreaksIntoAnAttachedDebugger)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // std::exit, not _exit: a coverage build then writes what the child ran.
        std::exit([] {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                return 3;
            raise(SIGSTOP); // until the tracer waits
            // Answering yes is what asks for the break; posting a null action below is the
            // violation.
            qelcore::debug::SetContractDialogHandler(&AnswerYes);
            qelundo::MultiUndoer history(1);
            try {
                history.PostAction(nullptr);
            } catch (const qelcore::config::Error&) {
                return 0;
            } catch (...) {
                return 4;
            }
            return 5;
        }());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was refused tracing has exited with 3 instead of stopping, so the test is
    // skipped, not failed.
    if (!WIFSTOPPED(status))
        GTEST_SKIP() << "this machine does not let a process be traced by its parent";
    // The tracer lets the child go on from each stop without delivering its
    // signal, and leaves it at the trap, so that it ends untraced (the leak
    // check at exit of a sanitized build cannot run in a traced process).
    int traps = 0;
    // Limits the loop, so a child that keeps stopping cannot hang the test run.
    int stops = 0;
    ptrace(PTRACE_CONT, child, nullptr, nullptr);
    // Once detached, the child is no longer reported for stops, so the next waitpid returns when
    // it ends and the loop finishes.
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status) && ++stops < 100) {
        const bool trap = WSTOPSIG(status) == SIGTRAP;
        traps += trap ? 1 : 0;
        ptrace(trap ? PTRACE_DETACH : PTRACE_CONT, child, nullptr, nullptr);
    }
    if (stops >= 100) {
        // The child is still stopped at this point; it is killed and reaped so none is left
        // behind, and the exit check below then fails.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(traps, 1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0: the violation threw qelcore::config::Error";
}

TEST(Debugger, AttachedOnlyWhileTheProcessHasATracer)
{
    EXPECT_EQ(AnswerOfAChild(/*inTraced=*/false), 0);
    const int traced = AnswerOfAChild(/*inTraced=*/true);
    // A result of -1 says the set-up failed, not that detection gave a wrong answer, so it skips
    // the test.
    if (traced < 0)
        GTEST_SKIP() << "this machine does not let a process trace its child";
    EXPECT_EQ(traced, 1);
}
#endif

} // namespace
