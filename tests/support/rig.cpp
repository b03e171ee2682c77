#include "support/rig.hpp"

#include <sstream>
#include <stdexcept>

#include "app/startup.hpp"
#include "main/commands.hpp"
#include "services/cp437.hpp"
#include "services/failure.hpp"
#include "services/link_settings.hpp"

namespace cobaltine::testing {

class Rig::Ports final : public PortProvider {
public:
    Ports(const RigPorts& options, Clock& clock) {
        if (options.com1) boxes_[0] = std::make_unique<sim::SimBox>(*options.com1, clock);
        if (options.com2) boxes_[1] = std::make_unique<sim::SimBox>(*options.com2, clock);
    }
    std::unique_ptr<SerialPort> open(int com, const LinkSettings& settings) override {
        sim::SimBox* b = box(com);
        if (!b) fail(FailureKind::unavailable, failure_text::device_unavailable, "open serial port");
        return b->open(settings);
    }
    PortHardware* hardware(int com) override {
        sim::SimBox* b = box(com);
        return b ? &b->hardware() : nullptr;
    }
    sim::SimBox* box(int com) {
        if (com < 1 || com > 2) return nullptr;
        return boxes_[static_cast<std::size_t>(com - 1)].get();
    }

private:
    std::unique_ptr<sim::SimBox> boxes_[2];
};

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

Rig::Rig(RigPorts ports)
    : previous_dir_(std::filesystem::current_path()),
      ports_(std::make_unique<Ports>(ports, clock)),
      services_(std::make_unique<SessionServices>(*ports_, clock, terminal, tones)),
      console(services_->console),
      speaker(services_->speaker),
      channels(&services_->channels),
      io_ports(&services_->io_ports),
      session(services_->session) {
    std::filesystem::current_path(dir_.path());
}

Rig::~Rig() {
    try {
        channels->close_all();
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::current_path(previous_dir_, ec);
}

void Rig::type(std::string_view keys) { terminal.push_keys(keys); }

void Rig::start_up() { StartUp(session); }

bool Rig::menu_pass() { return MainMenuPass(session, menu_commands()); }

bool Rig::choose(std::string_view choice) {
    type_line(choice);
    return menu_pass();
}

std::string Rig::row(int r) const { return console.screen().row_text(r); }

std::string Rig::screen_text() const {
    std::string text;
    for (int r = 1; r <= Screen::rows; ++r) text += console.screen().row_text(r) + "\n";
    return text;
}

std::string Rig::picture(int first, int last, int left, int right) const {
    std::string text;
    for (int r = first; r <= last; ++r) {
        std::string codes = console.screen().row_codes(r).substr(static_cast<std::size_t>(left - 1),
                                                                 static_cast<std::size_t>(right - left + 1));
        codes.erase(codes.find_last_not_of(' ') + 1);
        text += cp437::to_utf8(codes) + "\n";
    }
    return text;
}

double Rig::seconds() const { return std::chrono::duration<double>(clock.now()).count(); }

sim::SimBox& Rig::box(int com) {
    sim::SimBox* b = ports_->box(com);
    if (!b) throw std::logic_error("no box on that port");
    return *b;
}

std::vector<std::string> Rig::timed_log_lines(int com) const { return split_lines(ports_->box(com)->log_text()); }

std::vector<std::string> Rig::log_lines(int com) const {
    std::vector<std::string> lines = timed_log_lines(com);
    for (std::string& line : lines) line.erase(0, line.find(' ') + 1);
    return lines;
}

std::vector<std::string> Rig::log_after_start_up(int com) const {
    std::vector<std::string> lines = log_lines(com);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(start_up_log_lines, lines.size())));
    return lines;
}

std::string Rig::read_file(const std::string& name) const { return dir_.read(name); }

void Rig::write_file(const std::string& name, std::string_view data) const { dir_.write(name, data); }

bool Rig::file_exists(const std::string& name) const { return dir_.exists(name); }

std::string type_key(DeviceType type) { return std::string(1, chips::chip(type).key); }

}  // namespace cobaltine::testing
