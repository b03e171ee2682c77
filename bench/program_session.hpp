#pragma once
// The real program in a pseudo-terminal read back by libvterm, driven as a user would:
// wait for the menu, type a choice, time a command from its Enter to the text that ends it.
// Every wait is a wait for the screen; a wait that does not come true throws.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/e2e_harness.hpp"

namespace cobaltine::bench {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A fresh working folder, removed again at the end.
class WorkFolder {
public:
    explicit WorkFolder(std::string_view purpose);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Bytes that look like a used chip: every value, FFh included, in no simple order.
std::string chip_pattern(std::size_t size);
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

class ProgramSession {
public:
    // com1: what COBALTINE_COM1 names ("none", a terminal path, sim:...); COM2 is always none.
    ProgramSession(const std::string& com1, const std::filesystem::path& folder);

    e2e::PtySession& pty() { return *pty_; }
    pid_t pid() const { return pty_->pid(); }
    Clock::time_point started() const { return started_; }

    void wait_for(std::string_view what, const e2e::PtySession::Condition& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The main menu waits at its prompt, nothing typed yet.
    void wait_for_menu();
    bool at_menu() const;
    // T, the dialog's key, and back at the menu with the type shown.
    void select_type(char key, std::string_view type_name);
    // Types the choice, waits for its echo and returns the moment its Enter goes out.
    Clock::time_point enter_choice(std::string_view choice);
    // The choice typed and timed from its Enter until `row` shows `done_text`.
    Seconds timed_command(std::string_view choice, int row, std::string_view done_text,
                          std::chrono::milliseconds timeout = std::chrono::minutes(4));
    // Load (2) of the file into the buffer, until its end address is shown, and the menu again.
    void load(std::string_view file_name, std::string_view end_address);
    // A key for the command's closing wait, then the menu again.
    void dismiss();
    void quit();

private:
    std::unique_ptr<e2e::PtySession> pty_;
    Clock::time_point started_;
};

// True when the text is on the given row.
e2e::PtySession::Condition row_shows(int row, std::string text);

}  // namespace cobaltine::bench
