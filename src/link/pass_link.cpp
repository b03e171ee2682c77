#include "link/pass_link.hpp"

#include "app/session.hpp"

namespace cobaltine {

PassLink SessionPassLink(Session& session) {
    return PassLink{session.channels.serial(), session.clock, session.speaker,
                    device_type_info(session.state.device_type), [&session] { session.console.refresh(); }};
}

}  // namespace cobaltine
