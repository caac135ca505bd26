#include "services/encryption_workers.h"

#include "services/service_context.h"
#include "services/unfinished_worker.h"

namespace morva {

namespace {

constexpr std::string_view FailurePrefix = "QuorVane encrypt exception:";

}  // namespace

void encrypt_unknown_worker(std::stop_token stop, ServiceContext& context)
{
    run_unfinished_worker(stop, context.subscriptions[EncryptUnknownSubscription].queue, "encrypt_unknown_worker",
                          {RequestField::Text, RequestField::Text}, FailurePrefix);
}

void encrypt_file_worker(std::stop_token stop, ServiceContext& context)
{
    run_unfinished_worker(stop, context.subscriptions[EncryptFileSubscription].queue, "encrypt_file_worker",
                          {RequestField::Text, RequestField::Text}, FailurePrefix);
}

}  // namespace morva
