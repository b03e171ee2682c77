#pragma once
// How a program in the VM reports its cases on the console, for scripts/vm/run-group.sh:
// "CASE name PASS" or "CASE name FAIL why", and "MEASURE name value".
#include <cstdio>
#include <string>

namespace cobaltine::vm {

class CaseReport {
public:
    explicit CaseReport(std::string name) : name_(std::move(name)) {}
    CaseReport(const CaseReport&) = delete;
    CaseReport& operator=(const CaseReport&) = delete;
    ~CaseReport() {
        if (failure_.empty()) {
            std::printf("CASE %s PASS\n", name_.c_str());
        } else {
            std::printf("CASE %s FAIL %s\n", name_.c_str(), failure_.c_str());
        }
        std::fflush(stdout);
    }
    // Records the first failure only: the later ones follow from it.
    bool expect(bool holds, const std::string& what) {
        if (!holds && failure_.empty()) failure_ = what;
        return holds;
    }
    bool failed() const { return !failure_.empty(); }

private:
    std::string name_;
    std::string failure_;
};

inline void measure(const std::string& name, const std::string& value) {
    std::printf("MEASURE %s %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

}  // namespace cobaltine::vm
