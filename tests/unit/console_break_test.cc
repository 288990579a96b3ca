// Ctrl-Break: the handler's exit code and temporary file, the signals it
// answers, and the hold that keeps them back. Each break runs in a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "console/break.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vx {
namespace {

bool exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

std::string make_temp_file() {
    char name[] = "/tmp/vx-break-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) ::close(fd);
    return name;
}

TEST(CtrlBreakDeathTest, EachBreakSignalEndsWithTheCodeAndDeletesTheTemporaryFile) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        const std::string temp = make_temp_file();
        ASSERT_TRUE(exists(temp));
        EXPECT_EXIT(
            {
                set_break_exit_code(7);
                add_pending_temp_file(temp);
                install_ctrl_break();
                raise(signal_number);
                std::_Exit(99);  // not reached
            },
            testing::ExitedWithCode(7), "")
            << signal_number;
        EXPECT_FALSE(exists(temp)) << signal_number;
        std::remove(temp.c_str());
    }
}

TEST(CtrlBreakDeathTest, APendingDirectoryIsDeletedAfterTheFilesInIt) {
    char made[] = "/tmp/vx-break-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string directory = std::string(made) + "/", file = directory + "tmp-a.txt-XXXXXX";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EXIT(
        {
            set_break_exit_code(7);
            // The directory named first: a single pass would find it full.
            add_pending_temp_file(directory);
            add_pending_temp_file(file);
            install_ctrl_break();
            raise(SIGTERM);
            std::_Exit(99);  // not reached
        },
        testing::ExitedWithCode(7), "");
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(directory));
    std::remove(file.c_str());
    ::rmdir(made);
}

// SIGINT is Ctrl-Break and keeps its code (0 by default); the other break
// signals are stops ordered from outside and end as a killed process
// unless a run gave the code; the rest always end as a killed process.
TEST(CtrlBreak, TheCodeOfEachSignal) {
    struct Case {
        int sig;
        bool given;
        int code;
    };
    const Case cases[] = {
        {SIGINT, false, 0},           {SIGINT, true, 7},           {SIGTERM, false, 128 + SIGTERM},
        {SIGTERM, true, 7},           {SIGHUP, false, 128 + SIGHUP}, {SIGQUIT, false, 128 + SIGQUIT},
        {SIGQUIT, true, 7},           {SIGUSR1, true, 128 + SIGUSR1}, {SIGUSR2, false, 128 + SIGUSR2},
        {SIGALRM, true, 128 + SIGALRM}, {SIGVTALRM, false, 128 + SIGVTALRM}, {SIGPROF, true, 128 + SIGPROF},
    };
    const std::int16_t before = break_exit_code();
    const bool before_given = break_exit_code_given();
    for (const Case& c : cases) {
        set_break_exit_code(c.given ? 7 : 0, c.given);
        EXPECT_EQ(break_signal_exit_code(c.sig), c.code) << strsignal(c.sig) << (c.given ? " with a code" : "");
    }
    set_break_exit_code(before, before_given);
}

// The other signals that would end the process get the break handler's
// clean-up; a fault cleans up and then ends the process of its signal.
TEST(CtrlBreakDeathTest, OtherEndingSignalsAndFaultsDeleteTheTemporaryFile) {
    for (int signal_number : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF}) {
        const std::string temp = make_temp_file();
        EXPECT_EXIT(
            {
                set_break_exit_code(7);
                add_pending_temp_file(temp);
                install_ctrl_break();
                raise(signal_number);
                std::_Exit(99);
            },
            testing::ExitedWithCode(128 + signal_number), "")
            << strsignal(signal_number);
        EXPECT_FALSE(exists(temp)) << strsignal(signal_number);
        std::remove(temp.c_str());
    }
    for (int signal_number : {SIGSEGV, SIGBUS, SIGABRT}) {
        const std::string temp = make_temp_file();
        EXPECT_EXIT(
            {
                add_pending_temp_file(temp);
                install_ctrl_break();
                raise(signal_number);
                std::_Exit(99);
            },
            testing::KilledBySignal(signal_number), "")
            << strsignal(signal_number);
        EXPECT_FALSE(exists(temp)) << strsignal(signal_number);
        std::remove(temp.c_str());
    }
}

// A write past the file size limit fails instead of ending the process.
TEST(CtrlBreakDeathTest, TheFileSizeSignalIsIgnored) {
    EXPECT_EXIT(
        {
            install_ctrl_break();
            raise(SIGXFSZ);
            std::_Exit(3);
        },
        testing::ExitedWithCode(3), "");
}

TEST(CtrlBreakDeathTest, TheCodeKeepsItsLowEightBitsAndNoFileIsNeeded) {
    EXPECT_EXIT(
        {
            set_break_exit_code(-1);
            install_ctrl_break();
            raise(SIGINT);
        },
        testing::ExitedWithCode(255), "");
}

TEST(CtrlBreakDeathTest, AHeldSignalActsWhenTheHoldEnds) {
    const std::string marker = make_temp_file();
    std::remove(marker.c_str());
    EXPECT_EXIT(
        {
            set_break_exit_code(5);
            install_ctrl_break();
            {
                platform::BreakSignalHold hold;
                raise(SIGTERM);
                // Still running: the work under the hold is finished.
                std::FILE* f = std::fopen(marker.c_str(), "w");
                if (f != nullptr) std::fclose(f);
            }
            std::_Exit(99);  // not reached: the signal acted
        },
        testing::ExitedWithCode(5), "");
    EXPECT_TRUE(exists(marker));
    std::remove(marker.c_str());
}

TEST(CtrlBreakDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
    for (int signal_number : {SIGHUP, SIGUSR1, SIGABRT}) {
        EXPECT_EXIT(
            {
                std::signal(signal_number, SIG_IGN);
                set_break_exit_code(9);
                install_ctrl_break();
                raise(signal_number);
                std::_Exit(3);
            },
            testing::ExitedWithCode(3), "")
            << strsignal(signal_number);
    }
}

// A host that runs vx in-process and handles an ending signal itself (a
// fuzzer times its inputs with SIGALRM) keeps its handler.
TEST(CtrlBreakDeathTest, AHandlerOfTheHostStays) {
    EXPECT_EXIT(
        {
            std::signal(SIGALRM, [](int) { std::_Exit(4); });
            set_break_exit_code(9);
            install_ctrl_break();
            raise(SIGALRM);
            std::_Exit(3);
        },
        testing::ExitedWithCode(4), "");
}

// While a taker lives, a break signal sent to the process is handed to it
// on its own thread, never to a handler in the thread that made it; when
// it ends, the signals act through the handler again.
TEST(CtrlBreakDeathTest, ATakerTakesTheSignalsOnItsOwnThread) {
    EXPECT_EXIT(
        {
            install_ctrl_break();
            const std::thread::id maker = std::this_thread::get_id();
            std::atomic<int> taken{0};
            std::atomic<bool> elsewhere{false};
            {
                platform::EndingSignalTaker taker([&](int sig) {
                    elsewhere = std::this_thread::get_id() != maker;
                    taken = sig;
                });
                kill(getpid(), SIGTERM);
                for (int i = 0; i < 5000 && taken == 0; ++i) usleep(1000);
            }
            if (taken != SIGTERM || !elsewhere) std::_Exit(98);
            set_break_exit_code(5);
            kill(getpid(), SIGINT);  // the handler again
            std::_Exit(99);
        },
        testing::ExitedWithCode(5), "");
}

// A fatal exit on a thread that may not end the process is thrown to the
// start of that thread, with its message and code.
TEST(FatalExits, AreThrownWhereTheThreadCannotEndTheProcess) {
    std::optional<platform::FatalExit> caught;
    std::thread worker([&] {
        platform::FatalExitsThrown thrown;
        try {
            platform::exit_with_message("\nLack of memory.", 1);
        } catch (const platform::FatalExit& e) {
            caught = e;
        }
    });
    worker.join();
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught->message, "\nLack of memory.");
    EXPECT_EQ(caught->code, 1);
}

TEST(CtrlBreak, TheCodeAndTheTemporaryName) {
    const std::int16_t before = break_exit_code();
    set_break_exit_code(12);
    EXPECT_EQ(break_exit_code(), 12);
    set_break_exit_code(before);

    // Slots are taken and given back; a name the handler could not delete
    // is refused and takes none.
    char name[kTempFileNameCapacity];
    const int a = add_pending_temp_file("/tmp/tmpAbC123");
    const int b = add_pending_temp_file("/tmp/tmpOther");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(pending_temp_file(static_cast<std::size_t>(a), name));
    EXPECT_STREQ(name, "/tmp/tmpAbC123");
    EXPECT_EQ(pending_temp_file_count(), 2u);
    clear_pending_temp_file(a);
    EXPECT_FALSE(pending_temp_file(static_cast<std::size_t>(a), name));
    EXPECT_TRUE(pending_temp_file(static_cast<std::size_t>(b), name));
    EXPECT_STREQ(name, "/tmp/tmpOther");
    clear_pending_temp_file(b);
    EXPECT_EQ(add_pending_temp_file(std::string(kTempFileNameCapacity, 'a')), -1);
    EXPECT_EQ(add_pending_temp_file(std::string("a\0b", 3)), -1);
    EXPECT_EQ(add_pending_temp_file(""), -1);
    const int longest = add_pending_temp_file(std::string(kTempFileNameCapacity - 1, 'a'));
    EXPECT_GE(longest, 0);
    clear_pending_temp_file(longest);
    EXPECT_EQ(pending_temp_file_count(), 0u);
    // Every slot taken: one more finds none.
    std::vector<int> taken;
    for (std::size_t i = 0; i < kTempFileSlots; ++i) taken.push_back(add_pending_temp_file("/tmp/tmpMany"));
    EXPECT_EQ(std::count(taken.begin(), taken.end(), -1), 0);
    EXPECT_EQ(add_pending_temp_file("/tmp/tmpOneMore"), -1);
    for (int slot : taken) clear_pending_temp_file(slot);
    EXPECT_EQ(pending_temp_file_count(), 0u);
}

}  // namespace
}  // namespace vx
