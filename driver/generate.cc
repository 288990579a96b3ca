// vx_generate: writes one of the files made from the program's tables at
// build time, the manual page or a shell's completion, into the file named
// by its second argument: vx_generate man|zsh|fish FILE.
#include <memory>
#include <string>
#include <string_view>

#include "engine/manual_page.h"
#include "engine/shell_completion.h"
#include "platform/linux_system.h"
#include "platform/process.h"
#include "platform/stream.h"

int main(int argc, char** argv) {
    vx::platform::LinuxSystem system;
    vx::platform::SystemScope scope(system);
    vx::platform::Stream& err = vx::platform::standard_error();
    const std::string_view kind = argc == 3 ? argv[1] : "";
    std::string text;
    if (kind == "man") text = vx::manual_page();
    else if (kind == "zsh") text = vx::zsh_completion();
    else if (kind == "fish") text = vx::fish_completion();
    if (text.empty()) {
        err.write("usage: vx_generate man|zsh|fish FILE\n");
        err.flush();
        vx::platform::exit_process(2);
    }
    int error = 0;
    std::unique_ptr<vx::platform::File> file = system.open(argv[2], vx::platform::OpenMode::write, error);
    bool written = false;
    if (file) {
        vx::platform::Stream out(std::move(file), argv[2]);
        out.write(text);
        written = out.flush();
    }
    if (!written) {
        err.write(std::string("vx_generate: cannot write ") + argv[2] + "\n");
        err.flush();
        vx::platform::exit_process(1);
    }
    vx::platform::exit_process(0);
}
