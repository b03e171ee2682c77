#include "link/target.hpp"

#include "app/port_map.hpp"

namespace cobaltine {

Target ResolveTarget(PortMap* map, int com, SerialPort& opened) {
    if (map != nullptr) {
        if (adapters::AdapterBox* adapter = map->adapter(com)) return BusLine{*adapter};
    }
    return BoxLine{opened};
}

}  // namespace cobaltine
