#include <qelcore/qelcore.h>

#include "support/Recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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
    EXPECT_EQ(AsciiToUTF16("abc", 2), Units({ 'a', 'b' }));
    EXPECT_EQ(AsciiToUTF16("", 0), UTF16String());
    EXPECT_EQ(AsciiToUTF16(nullptr, 5), UTF16String());
    EXPECT_EQ(AsciiToUTF16("abc", -1), UTF16String());
    EXPECT_EQ(AsciiToUTF16("\xC3", 1), Units({ 0xFFFD }));
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::vector<unsigned short> utf16;
};

TEST(UTF16String, UTF8DecodesWellFormedAndReplacesMalformedInput)
{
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

TEST(UTF16String, UTF8RoundTripsAndUnpairedSurrogatesBecomeReplacements)
{
    const std::string text = "G\xC3\xBC"
                             "nter \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16(text)), text);
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xD800 })), "\xEF\xBF\xBD");
    EXPECT_EQ(UTF16ToUTF8(Units({ 'a', 0xDC00, 'b' })),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xD800, 'x' })), "\xEF\xBF\xBDx");
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xDBFF, 0xE000 })), "\xEF\xBF\xBD\xEE\x80\x80");
    EXPECT_EQ(UTF16ToUTF8(Units({ 0xFFFF })), "\xEF\xBF\xBF");
}

TEST(Localizer, BuiltInReturnsTheTextAfterTheFirstEquals)
{
    const qelcore::config::Localizer* builtIn = qelcore::config::Localizer::Get();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("$$$/a/b=&Undo")), "&Undo");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("$$$/a/b=x=y")), "x=y");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("no default")), "no default");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("$$$/a/b=")), "");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize(nullptr)), "");
    EXPECT_EQ(UTF16ToUTF8(builtIn->Localize("k=Gr\xC3\xBC\xC3\x9F"
                                            "e")),
        "Gr\xC3\xBC\xC3\x9F"
        "e");
}

class Shouting : public qelcore::config::Localizer {
public:
    UTF16String Localize(const char* inKey) const override
    {
        UTF16String text = Localizer::Localize(inKey);
        for (auto& unit : text)
            if (unit >= 'a' && unit <= 'z')
                unit = static_cast<unsigned short>(unit - 'a' + 'A');
        return text;
    }
};

TEST(Localizer, InstallReplacesAndNullRestoresTheBuiltIn)
{
    qelcore::config::Localizer* builtIn = qelcore::config::Localizer::Get();
    Shouting shouting;
    qelcore::config::Localizer::Install(&shouting);
    EXPECT_EQ(qelcore::config::Localizer::Get(), &shouting);
    EXPECT_EQ(UTF16ToUTF8(qelcore::config::Localizer::Get()->Localize("k=undo")), "UNDO");
    qelcore::config::Localizer::Install(nullptr);
    EXPECT_EQ(qelcore::config::Localizer::Get(), builtIn);
}

TEST(ThrowError, ThrowsTheLocalisedMessageWithEveryValue)
{
    const qelcore::config::ReplacementValue empty;
    const qelcore::config::ReplacementValue name(UTF8ToUTF16("notes.txt"));
    try {
        qelcore::config::ThrowError(
            3, "$$$/t/Missing=Cannot open ^0 (^1)!", 105, -25, true, name, empty, empty, empty);
        FAIL() << "ThrowError returned";
    } catch (const qelcore::config::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot open notes.txt ()!");
        EXPECT_EQ(e.GetLevel(), 3);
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
    try {
        qelcore::config::ThrowError(1, "k=^3 ^4 ^x ^", 0, 0, false, empty, empty, empty, three);
        FAIL() << "ThrowError returned";
    } catch (const qelcore::config::Error& e) {
        EXPECT_STREQ(e.what(), "3 ^4 ^x ^");
    }
    try {
        qelcore::config::ThrowError(1, nullptr, 0, 0, false, empty, empty, empty, empty);
        FAIL() << "ThrowError returned";
    } catch (const qelcore::config::Error& e) {
        EXPECT_STREQ(e.what(), "");
        EXPECT_EQ(e.GetKey(), "");
    }
}

TEST(ThrowError, MessageGoesThroughTheInstalledLocalizer)
{
    const qelcore::config::ReplacementValue empty;
    Shouting shouting;
    const qelundo::test::ScopedLocalizer installed(shouting);
    try {
        qelcore::config::ThrowError(0, "k=it failed", 0, 0, false, empty, empty, empty, empty);
        FAIL() << "ThrowError returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "IT FAILED");
    }
}

TEST(ContractDialog, InstalledHandlerGetsTheReportAndPreviousComesBack)
{
    qelundo::test::ScopedContractDialog dialog(/*inAnswer=*/true);
    EXPECT_TRUE(qelcore::debug::BreakAfterContractDialog("x != 0", "file.cpp", 12));
    ASSERT_EQ(dialog.Reports().size(), 1u);
    EXPECT_EQ(dialog.Reports()[0].condition, "x != 0");
    EXPECT_EQ(dialog.Reports()[0].file, "file.cpp");
    EXPECT_EQ(dialog.Reports()[0].line, 12);
}

TEST(ContractDialog, BuiltInHandlerWritesOneLineAndAnswersFalse)
{
    const auto previous = qelcore::debug::SetContractDialogHandler(nullptr);
    testing::internal::CaptureStderr();
    const bool answer = qelcore::debug::BreakAfterContractDialog("p != 0", "src/X", 121);
    const std::string written = testing::internal::GetCapturedStderr();
    qelcore::debug::SetContractDialogHandler(previous);
    EXPECT_FALSE(answer);
    EXPECT_EQ(written, "qelcore: contract violated: p != 0 (src/X:121)\n");

    testing::internal::CaptureStderr();
    qelcore::debug::BreakAfterContractDialog(nullptr, nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "qelcore: contract violated: ? (?:0)\n");
}

TEST(Debugger, AttachedMeansTheProcessHasATracer)
{
    // Read independently of the library: the tests may themselves run under
    // a tracer (a debugger, a sandbox).
    bool traced = false;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0)
            traced = std::stol(line.substr(10)) != 0;
    EXPECT_EQ(qelcore::debug::IsDebuggerAttached(), traced);
}

} // namespace
