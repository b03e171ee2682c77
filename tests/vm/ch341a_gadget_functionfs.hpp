#pragma once
// The CH341A gadget through configfs and FunctionFS: a gadget of its own on the controller
// it is given, so several at once. It serves until SIGTERM, the host goes away or
// --end-after is reached, and then unplugs the device.
#include "vm/ch341a_gadget_options.hpp"

namespace cobaltine::ch341a::gadget {

int run_functionfs(const GadgetOptions& options);

}  // namespace cobaltine::ch341a::gadget
