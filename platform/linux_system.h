// The system vx runs on: files, directories, names and the process, over
// the Linux system calls.
#pragma once

#include <string>
#include <vector>

#include "platform/linux_terminal.h"
#include "platform/system.h"

namespace vx::platform {

class LinuxSystem final : public System {
public:
    LinuxSystem();
    ~LinuxSystem() override;

    std::unique_ptr<Directory> open_directory(Directory* parent, std::string_view name, int& error) override;
    std::unique_ptr<File> open_in(Directory* parent, std::string_view name, OpenMode mode, int& error) override;
    std::unique_ptr<DirectoryListing> list_open_directory(Directory& directory) override;
    File& standard_file(StandardFile which) override;
    std::unique_ptr<DirectoryListing> list_directory(std::string_view name) override;
    std::optional<FileStatus> status(std::string_view name) override;
    std::optional<FileStatus> link_status_in(Directory* parent, std::string_view name) override;
    int make_directory(std::string_view name) override;
    int remove_file(std::string_view name) override;
    int rename_no_replace(std::string_view from, std::string_view to) override;
    int rename_replace(std::string_view from, std::string_view to) override;
    int sync_directory(std::string_view name) override;
    int sync_open_directory(Directory& directory) override;
    std::string resolve_links(std::string_view name) override;
    int create_temporary_directory(std::string_view directory, std::string_view prefix, std::string& name) override;
    int remove_directory(std::string_view name) override;
    std::unique_ptr<File> create_temporary(std::string_view directory, std::string_view prefix, std::string& name,
                                           int& error) override;
    std::string current_directory() override;
    std::string executable_path() override;
    Terminal* terminal() override;
    Clock& clock() override { return clock_; }
    // sched_getaffinity: the processors the process may run on.
    int processor_count() override;
    // getrlimit: the soft limit of RLIMIT_NOFILE.
    std::size_t open_file_limit() override;
    // Puts the terminal's mode back, then ends the process.
    [[noreturn]] void exit(int code) override;

    // The process environment entries, NAME=value, in their order.
    static std::vector<std::string> environment_entries();

private:
    std::unique_ptr<File> standard_[3];
    std::unique_ptr<LinuxTerminal> terminal_;
    bool terminal_opened_ = false;
    MonotonicClock clock_;
};

}  // namespace vx::platform
