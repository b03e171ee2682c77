#pragma once
// The CH341A gadget's two ways onto the kernel's gadget side: gadgetfs (one controller,
// the descriptors and endpoints configured by the program) and FunctionFS through configfs
// (a gadget of its own on any controller, so several CH341As at once). Each serves until
// SIGTERM, the host goes away or --end-after is reached, and then unplugs the device.
#include "vm/ch341a_gadget_options.hpp"

namespace cobaltine::ch341a::gadget {

int run_gadgetfs(const GadgetOptions& options);
int run_functionfs(const GadgetOptions& options);

}  // namespace cobaltine::ch341a::gadget
