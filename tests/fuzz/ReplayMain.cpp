// Runs the fuzz target without libFuzzer: over every file of the folders and
// files named on the command line, then over `--random N` inputs made from a
// fixed seed, so that every build of the tests replays the corpus, then over
// `--extended N` such inputs that start with the marker of the groups beyond
// the model.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize);

namespace {

void RunFile(const std::filesystem::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char>(file),
        std::istreambuf_iterator<char>() };
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    long files = 0;
    long random = 0;
    long extended = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--random" && i + 1 < argc) {
            random = std::stol(argv[++i]);
        } else if (argument == "--extended" && i + 1 < argc) {
            extended = std::stol(argv[++i]);
        } else if (std::filesystem::is_directory(argument)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument))
                if (entry.is_regular_file()) {
                    RunFile(entry.path());
                    ++files;
                }
        } else {
            RunFile(argument);
            ++files;
        }
    }
    std::mt19937 generator(20261222);
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<int> byte(0, 255);
    for (long n = 0; n < random; ++n) {
        std::vector<std::uint8_t> input(static_cast<std::size_t>(length(generator)));
        for (auto& b : input)
            b = static_cast<std::uint8_t>(byte(generator));
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    // A generator of its own, so that the inputs above stay as they were.
    std::mt19937 extendedGenerator(20261224);
    for (long n = 0; n < extended; ++n) {
        std::vector<std::uint8_t> input { 0xE7, 0x19 };
        input.resize(2 + static_cast<std::size_t>(length(extendedGenerator)));
        for (std::size_t k = 2; k < input.size(); ++k)
            input[k] = static_cast<std::uint8_t>(byte(extendedGenerator));
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("replayed %ld files, %ld random and %ld extended inputs: no difference from the "
                "model, no broken invariant\n",
        files, random, extended);
    return 0;
}
