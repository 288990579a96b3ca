// vx_manpage: writes the manual page of vx into the file named by its one
// argument. The build runs it, so the page comes from the same tables as
// the help.
#include <memory>
#include <string>

#include "engine/manual_page.h"
#include "platform/linux_system.h"
#include "platform/process.h"
#include "platform/stream.h"

int main(int argc, char** argv) {
    vx::platform::LinuxSystem system;
    vx::platform::SystemScope scope(system);
    vx::platform::Stream& err = vx::platform::standard_error();
    if (argc != 2) {
        err.write("usage: vx_manpage FILE\n");
        err.flush();
        vx::platform::exit_process(2);
    }
    int error = 0;
    std::unique_ptr<vx::platform::File> file = system.open(argv[1], vx::platform::OpenMode::write, error);
    bool written = false;
    if (file) {
        vx::platform::Stream page(std::move(file), argv[1]);
        page.write(vx::manual_page());
        written = page.flush();
    }
    if (!written) {
        err.write(std::string("vx_manpage: cannot write ") + argv[1] + "\n");
        err.flush();
        vx::platform::exit_process(1);
    }
    vx::platform::exit_process(0);
}
