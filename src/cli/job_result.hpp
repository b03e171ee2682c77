#pragma once
// What one port's work did and found, for the report, the table and the JSON.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/checksums.hpp"
#include "cli/contents_kinds.hpp"
#include "device/passes.hpp"

namespace cobaltine::cli {

struct JobResult {
    std::string port;
    int status = 0;                             // an ExitStatus
    std::string problem;                        // why the port could not do the work
    int addresses_done = 0;                     // of the pass's addresses
    int next_address = 0;                       // the chip's address the pass would have done next
    int total = 0;                              // the addresses of the pass
    bool stopped = false;                       // Ctrl+C
    std::optional<int> stopped_at;              // the address that was next
    std::optional<CheckFailure> write_failure;  // program, erase
    std::vector<CheckFailure> differences;      // verify: every one, in address order
    std::optional<int> first_not_blank;         // blank
    int not_blank_answer = -1;
    std::size_t missing = 0;  // read: addresses with no answer
    std::optional<int> first_missing;
    std::string image;                    // read: the device's bytes, one per chip address (FFh outside the range)
    std::string firmware;                 // info: the answer to "F", printable
    std::vector<std::string> dump_lines;  // dump --json: the lines, kept for the object
    std::string link;                     // device jobs: "fast", "plain" (not offered) or "fell back to 9600"
    bool box_speaks_fast_link = false;    // the box answered "N" with the fast link's hello
    TransportReport transport;            // where the plain commands took over; the addresses retried
    PageTally pages;                      // program, erase: the pages written and those left alone
    std::string warning;                  // read, verify: what the contents suggest ("" for nothing)
    bool sha256_differs = false;          // verify --sha256: the chip's is another
    std::string backup;                   // program, erase: the file that keeps the old contents
    std::optional<Checksums> checksums;   // read, program, verify, dump: of the range's bytes, when all are known
    std::optional<Contents> contents;     // read, verify, dump: an EDID or SPD the range holds
    std::string type_check;               // read, verify: what the type check saw against the type
    std::string type_check_untold;        // what the type check could not tell
};

}  // namespace cobaltine::cli
