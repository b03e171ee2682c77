#pragma once
// The subcommands' passes. Each fills its part of the result; a pass that found a fault
// sets the failed status.
#include "cli/job_result.hpp"
#include "cli/pass_run.hpp"

namespace cobaltine::cli {

void read_pass(PassRun& run, JobResult& result);
void program_pass(PassRun& run, JobResult& result);  // the file's bytes
void erase_pass(PassRun& run, JobResult& result);    // FFh everywhere
void verify_pass(PassRun& run, JobResult& result);   // goes on past each difference, keeping them all
void blank_pass(PassRun& run, JobResult& result);
void dump_pass(PassRun& run, JobResult& result);  // the lines go out as they fill
void info_pass(PassRun& run, JobResult& result);  // the answer to "F"

}  // namespace cobaltine::cli
