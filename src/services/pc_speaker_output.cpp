#include "services/pc_speaker_output.hpp"

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace cobaltine {

namespace {

bool supports_tone(int fd) {
    unsigned long bits = 0;
    if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0) return false;
    return (bits >> SND_TONE) & 1UL;
}

std::vector<std::string> speaker_candidates() {
    std::vector<std::string> paths;
    glob_t found{};
    if (glob("/dev/input/by-path/*pcspkr*", 0, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
    globfree(&found);
    return paths;
}

}  // namespace

std::unique_ptr<PcSpeakerOutput> PcSpeakerOutput::open_default() {
    for (const std::string& path : speaker_candidates())
        if (auto output = open_device(path)) return output;
    return nullptr;
}

std::unique_ptr<PcSpeakerOutput> PcSpeakerOutput::open_device(const std::string& path) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.is_open() || !supports_tone(fd.get())) return nullptr;
    return adopt(fd.release());
}

PcSpeakerOutput::PcSpeakerOutput(int fd) : fd_(fd), stopper_([this] { stop_when_due(); }) {}

PcSpeakerOutput::~PcSpeakerOutput() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        write_tone(0);
    }
    changed_.notify_all();
    stopper_.join();
}

void PcSpeakerOutput::start_tone(int frequency, Duration length) {
    {
        std::lock_guard lock(mutex_);
        write_tone(frequency);
        stop_at_ = std::chrono::steady_clock::now() + length;
    }
    changed_.notify_all();
}

void PcSpeakerOutput::silence() {
    {
        std::lock_guard lock(mutex_);
        write_tone(0);
        stop_at_.reset();
    }
    changed_.notify_all();
}

void PcSpeakerOutput::write_tone(int frequency) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = frequency;
    // A speaker that refuses an event only costs the sound; the program goes on.
    while (::write(fd_.get(), &event, sizeof event) < 0 && errno == EINTR) {
    }
}

void PcSpeakerOutput::stop_when_due() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
        if (!stop_at_) {
            changed_.wait(lock);
            continue;
        }
        changed_.wait_until(lock, *stop_at_);
        // Woken by a new tone, a silence or the deadline: stop only what is due.
        if (stop_at_ && std::chrono::steady_clock::now() >= *stop_at_) {
            write_tone(0);
            stop_at_.reset();
        }
    }
}

}  // namespace cobaltine
