// Seeded random sessions through real input, checked against the model of
// the states the user has seen (SessionModel.h).
#include "SessionModel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qelundo::imgui::test {
namespace {

TEST(ImGuiSessionModel, RandomSessionsMatchTheModel)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        Session session([&random](int inLow, int inHigh) {
            return std::uniform_int_distribution<int>(inLow, inHigh)(random);
        });
        std::vector<std::string> trace;
        for (int step = 0; step < 40; ++step) {
            trace.push_back(session.Step());
            const std::string difference = session.Check();
            if (difference.empty())
                continue;
            std::string text = "seed " + std::to_string(seed) + ":";
            for (const std::string& entry : trace)
                text += " " + entry + ";";
            FAIL() << difference << " after" << text;
        }
    }
}

} // namespace
} // namespace qelundo::imgui::test
