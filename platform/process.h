// The ways out of the process that bypass a run's normal return.
#pragma once

#include <string>
#include <string_view>

namespace vx::platform {

// Flushes every stream, writes the message on standard error and ends the
// process with the code (the caller sees its low 8 bits).
[[noreturn]] void exit_with_message(std::string_view message, int code);

// Flushes every stream and ends the process.
[[noreturn]] void exit_process(int code);

// A fatal exit taken on a thread that cannot end the process itself (a
// worker: the other threads are still writing): thrown to the start of the
// thread, which hands it to the one that can.
struct FatalExit {
    std::string message;  // written on standard error before the end; may be empty
    int code;
};

// While it lives, the two exits above throw FatalExit on this thread
// instead of ending the process.
class FatalExitsThrown {
public:
    FatalExitsThrown();
    ~FatalExitsThrown();
    FatalExitsThrown(const FatalExitsThrown&) = delete;
    FatalExitsThrown& operator=(const FatalExitsThrown&) = delete;

private:
    bool outer_;
};

// What the two exits above do last, before the process ends: the console
// sets it to delete a pending temporary file, as a break does.
void set_exit_cleanup(void (*cleanup)());

}  // namespace vx::platform
