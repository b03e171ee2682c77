#pragma once
// The menu's observer of a pass: each address the pass works on shows in the COUNTER box,
// so when a pass gives up, the counter keeps the address it gave up at.
#include "app/menu_regions.hpp"
#include "device/passes.hpp"

namespace cobaltine {

template <class Observer = PassObserver>
class CounterObserver : public Observer {
public:
    explicit CounterObserver(Session& session) : session_(session) {}
    void at_address(int address) override { AddressCounter(session_, address); }

protected:
    Session& session_;
};

}  // namespace cobaltine
