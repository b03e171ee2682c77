#include "placement.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace cobaltine::bench {

namespace {

void pin(pid_t pid, std::optional<int> cpu) {
    if (!cpu) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(*cpu, &set);
    ::sched_setaffinity(pid, sizeof set, &set);  // best effort: an unpinned run is still a run
}

}  // namespace

std::vector<int> usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

void pin_to(pid_t pid, int cpu) {
    // Every thread the process has by now; threads it starts later inherit the processor.
    std::error_code ec;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        pin(static_cast<pid_t>(std::stol(task.path().filename().string())), cpu);
        any = true;
    }
    if (!any) pin(pid, cpu);
}

Placement::Placement() {
    CPU_ZERO(&original_);
    if (::sched_getaffinity(0, sizeof original_, &original_) != 0) return;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 3; ++cpu)
        if (CPU_ISSET(cpu, &original_)) cpus.push_back(cpu);
    if (cpus.size() < 3) return;
    box_cpu_ = cpus[0];
    program_cpu_ = cpus[1];
    watch_cpu_ = cpus[2];
}

Placement::~Placement() { ::sched_setaffinity(0, sizeof original_, &original_); }

void Placement::box(pid_t pid) const { pin(pid, box_cpu_); }
void Placement::program(pid_t pid) const { pin(pid, program_cpu_); }
void Placement::watching() const { pin(0, watch_cpu_); }
void Placement::looping() const { pin(0, program_cpu_); }

std::string Placement::text() const {
    if (!box_cpu_) return "processes not pinned (fewer than three processors)";
    return "box on processor " + std::to_string(*box_cpu_) + ", program and loop on " + std::to_string(*program_cpu_) +
           ", harness on " + std::to_string(*watch_cpu_);
}

}  // namespace cobaltine::bench
