#pragma once
// The table of detection cases that every transport runs: each type with random contents,
// blank, halves that repeat, one 256-byte block's contents in every block, a 24C01/02 that
// ignores its pins, and write-protected of either kind. run_detection_table() runs cobaltine
// detect with and without its write test on each through one transport and checks that no
// answer names a wrong type and no chip changes; it prints the counts for docs/reliability.md.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cobaltine::testing {

struct DetectionCase {
    std::string type;      // "24C02"
    std::string contents;  // "random", "blank", ...
    std::string chip;      // box options but the image: "chip=24c02,select=ignored"
    std::string image;
    bool write_protected = false;
};

std::vector<DetectionCase> detection_cases();

// The report of cobaltine detect --json (with --write-test when asked) on a chip of these
// options whose contents are in image_path.
using DetectRun =
    std::function<nlohmann::json(const std::string& chip, const std::string& image_path, bool write_test)>;

struct DetectionCounts {
    int cases = 0;
    int exact = 0;         // reading alone named the type
    int listed = 0;        // reading alone left a list that holds it
    int wrong = 0;         // a single other type, or a list without it
    int tested_exact = 0;  // the write test named the type
    int changed = 0;       // a chip whose contents did not stay as they were
};

// Runs every case through run, with a test failure for every wrong answer or changed chip.
DetectionCounts run_detection_table(const std::string& transport, const DetectRun& run);

}  // namespace cobaltine::testing
