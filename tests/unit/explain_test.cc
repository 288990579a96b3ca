// --explain read in-process: what it says of settings that no end-to-end
// case reaches.
#include <gtest/gtest.h>

#include <string>

#include "engine/explain.h"
#include "fake_system.h"

namespace vx {
namespace {

// Filewise modes above 4 act as mode 3 and are explained as such.
TEST(Explain, FilewiseModesAboveFourAreModeThree) {
    fake::FakeSystem system;
    platform::SystemScope scope(system);
    for (const char* mode : {"-{5", "-{7", "-{32767"}) {
        ProcessContext process;
        const std::string out = explain_run(system, process, {"vx", mode, "-X13", "-fa.txt"}, {});
        EXPECT_NE(out.find("  writes one output file for each input, without asking (" + std::string(mode) + ")\n"),
                  std::string::npos)
            << out;
    }
}

}  // namespace
}  // namespace vx
