#include "support/detection_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "support/patterns.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::testing {

namespace {

struct TypeSize {
    const char* name;
    std::size_t size;
};

constexpr TypeSize types[] = {{"24C00", 16},     {"24C01", 128},    {"24C02", 256},    {"24C04", 512},
                              {"24C08", 1024},   {"24C16", 2048},   {"24C32", 4096},   {"24C64", 8192},
                              {"24C128", 16384}, {"24C256", 32768}, {"24C512", 65536}, {"24CM01", 131072},
                              {"24CM02", 262144}};

std::string repeated(const std::string& part, std::size_t size) {
    std::string out;
    while (out.size() < size) out += part;
    return out.substr(0, size);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool holds(const nlohmann::json& list, const std::string& type) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

}  // namespace

std::vector<DetectionCase> detection_cases() {
    std::vector<DetectionCase> out;
    unsigned seed = 1;
    for (const TypeSize& t : types) {
        const std::string chip = "chip=" + lower(t.name);
        const std::string random = random_bytes(t.size, seed++);
        out.push_back({t.name, "random", chip, random});
        out.push_back({t.name, "blank", chip, std::string(t.size, '\xFF')});
        out.push_back({t.name, "halves that repeat", chip, repeated(random.substr(0, t.size / 2), t.size)});
        if (t.size > 256)
            out.push_back({t.name, "one block in every block", chip, repeated(random.substr(0, 256), t.size)});
        if (t.size == 128 || t.size == 256)
            out.push_back({t.name, "ignores its pins", chip + ",select=ignored", random});
        out.push_back({t.name, "write-protected, data acknowledged", chip + ",wp=ack", random, true});
        out.push_back({t.name, "write-protected, data not acknowledged", chip + ",wp=nack", random, true});
    }
    return out;
}

DetectionCounts run_detection_table(const std::string& transport, const DetectRun& run) {
    DetectionCounts counts;
    for (const DetectionCase& c : detection_cases()) {
        SCOPED_TRACE(transport + ": " + c.type + ", " + c.contents);
        TempDir dir("cobaltine-detect-table");
        dir.write("chip.bin", c.image);
        ++counts.cases;

        const nlohmann::json reading = run(c.chip, dir.file("chip.bin"), false);
        const nlohmann::json& left = reading["candidates"];
        const bool exact = reading["type"] == c.type;
        const bool listed = !exact && left.size() > 1 && holds(left, c.type);
        counts.exact += exact ? 1 : 0;
        counts.listed += listed ? 1 : 0;
        counts.wrong += exact || listed ? 0 : 1;
        EXPECT_TRUE(exact || listed) << reading.dump(2);

        const nlohmann::json tested = run(c.chip, dir.file("chip.bin"), true);
        const bool tested_exact = tested["type"] == c.type;
        counts.tested_exact += tested_exact ? 1 : 0;
        if (c.write_protected) {
            // Writes that do not take can part nothing; the list still holds the type.
            const bool fine = tested_exact || (tested["candidates"].size() > 1 && holds(tested["candidates"], c.type));
            counts.wrong += fine ? 0 : 1;
            EXPECT_TRUE(fine) << tested.dump(2);
        } else {
            counts.wrong += tested_exact ? 0 : 1;
            EXPECT_TRUE(tested_exact) << tested.dump(2);
            EXPECT_EQ(tested["restored"], true);
        }
        const bool same = dir.read("chip.bin") == c.image;
        counts.changed += same ? 0 : 1;
        EXPECT_TRUE(same) << "detection changed the chip";
    }
    std::cout << "| " << transport << " | " << counts.cases << " | " << counts.exact << " | " << counts.listed << " | "
              << counts.tested_exact << " | " << counts.wrong << " | " << counts.changed << " |\n";
    return counts;
}

}  // namespace cobaltine::testing
