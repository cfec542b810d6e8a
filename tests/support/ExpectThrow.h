// EXPECT_THROW that also checks what was thrown: the message of any
// std::exception, or the key of a qelcore Error.
//
//     EXPECT_THROW_MSG(history.Undo(), InjectedFailure, "UndoSelf(A2)");
//     EXPECT_THROW_KEY(ThrowIt(), "$$$/t/Missing=Cannot open ^0");
#pragma once

#include <qelcore/Error.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qelundo::test::detail {

/// What a statement did: threw the expected type (with its text), threw
/// something else, or returned.
struct Thrown {
    enum class Kind { kExpected, kOther, kNothing } kind = Kind::kNothing;
    std::string text; ///< what() or the key of the expected exception
};

/// Runs `inStatement` and reports what it threw; `inText` reads the text of
/// an exception of type E.
template <typename E, typename Statement, typename Text>
Thrown Catch(Statement&& inStatement, Text&& inText)
{
    try {
        inStatement();
    } catch (const E& e) {
        return { Thrown::Kind::kExpected, inText(e) };
    } catch (...) {
        return { Thrown::Kind::kOther, {} };
    }
    return {};
}

/// Passes when `inThrown` is the expected exception with `inExpected` as text.
inline ::testing::AssertionResult Check(const char* inStatement, const char* inType,
    const char* inWhat, const Thrown& inThrown, const std::string& inExpected)
{
    switch (inThrown.kind) {
    case Thrown::Kind::kNothing:
        return ::testing::AssertionFailure()
            << inStatement << " throws nothing; expected " << inType;
    case Thrown::Kind::kOther:
        return ::testing::AssertionFailure()
            << inStatement << " throws something other than " << inType;
    case Thrown::Kind::kExpected:
        break;
    }
    if (inThrown.text != inExpected)
        return ::testing::AssertionFailure()
            << inStatement << " throws " << inType << " with " << inWhat << " \"" << inThrown.text
            << "\"; expected \"" << inExpected << "\"";
    return ::testing::AssertionSuccess();
}

} // namespace qelundo::test::detail

/// Expects `statement` to throw `type` (or a class derived from it) whose
/// what() equals `message`.
#define EXPECT_THROW_MSG(statement, type, message)                                                 \
    EXPECT_TRUE(::qelundo::test::detail::Check(#statement, #type, "message",                       \
        ::qelundo::test::detail::Catch<type>(                                                      \
            [&] { statement; }, [](const type& inE) { return std::string(inE.what()); }),          \
        message))

/// Expects `statement` to throw qelcore::config::Error with the message key `key`.
#define EXPECT_THROW_KEY(statement, key)                                                           \
    EXPECT_TRUE(::qelundo::test::detail::Check(#statement, "qelcore::config::Error", "key",        \
        ::qelundo::test::detail::Catch<::qelcore::config::Error>(                                  \
            [&] { statement; }, [](const ::qelcore::config::Error& inE) { return inE.GetKey(); }), \
        key))
