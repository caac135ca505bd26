#include "services/copy_workers.h"

#include "services/service_context.h"
#include "services/unfinished_worker.h"

namespace morva {

namespace {

constexpr std::string_view FailurePrefix = "ERROR: VELT exception:";

}  // namespace

void copy_unknown_worker(std::stop_token stop, ServiceContext& context)
{
    run_unfinished_worker(stop, context.subscriptions[CopyUnknownSubscription].queue, "copy_unknown_worker",
                          {RequestField::Text, RequestField::Text}, FailurePrefix);
}

void copy_file_worker(std::stop_token stop, ServiceContext& context)
{
    run_unfinished_worker(stop, context.subscriptions[CopyFileSubscription].queue, "copy_file_worker",
                          {RequestField::Text, RequestField::Text}, FailurePrefix);
}

}  // namespace morva
