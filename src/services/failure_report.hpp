#pragma once
// The two ways the program ends abnormally on the screen: the failure report of a failing
// service and the break report of Ctrl+C at line entry. Both wait for one key; closing the
// channels and the exit are main()'s.
#include "services/console.hpp"
#include "services/failure.hpp"

namespace cobaltine {

inline constexpr const char* module_name = "COBALTIN";

// "Disk full in module COBALTIN at close of channel 3"
std::string failure_line(const Failure& failure);

void show_failure_report(Console& console, const Failure& failure);
void show_break_report(Console& console);

}  // namespace cobaltine
