#include "program_session.hpp"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace cobaltine::bench {

namespace {

constexpr int prompt_row = 22;
constexpr std::string_view prompt = "Select which number:";
constexpr int type_row = 3;

}  // namespace

WorkFolder::WorkFolder(std::string_view purpose) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("cobaltine-bench-" + std::string(purpose) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

WorkFolder::~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string chip_pattern(std::size_t size) {
    std::mt19937 numbers(24256);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(numbers() & 0xFF);
    return bytes;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

e2e::PtySession::Condition row_shows(int row, std::string text) {
    return [row, text = std::move(text)](const e2e::PtySession& s) {
        return s.row_text(row).find(text) != std::string::npos;
    };
}

ProgramSession::ProgramSession(const std::string& com1, const std::filesystem::path& folder) {
    e2e::Options options;
    options.program = e2e::bin_path("cobaltine");
    options.environment = {{"COBALTINE_COM1", com1}, {"COBALTINE_COM2", "none"}, {"COMSPEC", ""}};
    options.working_directory = folder.string();
    started_ = Clock::now();
    pty_ = std::make_unique<e2e::PtySession>(options);
}

void ProgramSession::wait_for(std::string_view what, const e2e::PtySession::Condition& condition,
                              std::chrono::milliseconds timeout) {
    const ::testing::AssertionResult result = pty_->wait_until(what, condition, timeout);
    if (!result) throw std::runtime_error(result.message());
}

bool ProgramSession::at_menu() const {
    return pty_->row_text(prompt_row) == prompt && pty_->row_text(1).find("Cobaltine") != std::string::npos;
}

void ProgramSession::wait_for_menu() {
    wait_for("the main menu at its prompt", [this](const e2e::PtySession&) { return at_menu(); });
}

void ProgramSession::select_type(char key, std::string_view type_name) {
    wait_for_menu();
    pty_->send("T\r");
    wait_for("the type dialog", [](const e2e::PtySession& s) { return s.contains("Type select (ESC=Cancel)"); });
    pty_->send(std::string(1, key));
    const std::string shown = "Type: " + std::string(type_name);
    wait_for("the menu with " + shown, [this, shown](const e2e::PtySession& s) {
        return at_menu() && s.row_text(type_row).find(shown) != std::string::npos;
    });
}

Clock::time_point ProgramSession::enter_choice(std::string_view choice) {
    wait_for_menu();
    pty_->send(choice);
    const std::string echo = std::string(prompt) + " " + std::string(choice);
    wait_for("the typed choice", [echo](const e2e::PtySession& s) { return s.row_text(prompt_row) == echo; });
    const Clock::time_point entered = Clock::now();
    pty_->send("\r");
    return entered;
}

Seconds ProgramSession::timed_command(std::string_view choice, int row, std::string_view done_text,
                                      std::chrono::milliseconds timeout) {
    const Clock::time_point entered = enter_choice(choice);
    wait_for(std::string(done_text) + " on row " + std::to_string(row), row_shows(row, std::string(done_text)),
             timeout);
    return Clock::now() - entered;
}

void ProgramSession::load(std::string_view file_name, std::string_view end_address) {
    enter_choice("2");
    wait_for("the file name prompt", [](const e2e::PtySession& s) { return s.contains("File name:"); });
    pty_->send(std::string(file_name) + "\r");
    const std::string end = "End address: " + std::string(end_address);
    wait_for(end, [end](const e2e::PtySession& s) { return s.contains(end); });
    dismiss();
}

void ProgramSession::dismiss() {
    pty_->send(" ");
    wait_for_menu();
}

void ProgramSession::quit() {
    wait_for_menu();
    pty_->send("Q\r");
    if (!pty_->wait_exit(std::chrono::seconds(10))) throw std::runtime_error("the program did not end after Q");
}

}  // namespace cobaltine::bench
