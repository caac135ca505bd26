/*
 * Publishes a request group paced by the shared backlog and patience limits.
 */
#include "services/paced_requests.h"

namespace morva {

void publish_request(std::initializer_list<rms::Event> events) {
  rms::publish_group_paced(events, rms::Pace{RequestBacklog, RequestPatience});
}

}  // namespace morva
