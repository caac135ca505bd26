#include "services/keypic_store_workers.h"

#include "services/service_context.h"
#include "services/unfinished_worker.h"

namespace morva {

namespace {

constexpr std::string_view FailurePrefix = "ERROR: ";

}  // namespace

void keypic_copy_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "keypic_copy_worker", {RequestField::Text, RequestField::Text},
                          FailurePrefix);
}

void keypic_delete_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "keypic_delete_worker", {RequestField::Text}, FailurePrefix);
}

void clipboard_copy_worker(std::stop_token stop, ServiceContext& context)
{
    run_unfinished_worker(stop, context.subscriptions[ClipboardCopySubscription].queue, "clipboard_copy_worker",
                          {RequestField::Text}, FailurePrefix);
}

void clipboard_paste_worker(std::stop_token stop, ServiceContext& context)
{
    run_unfinished_worker(stop, context.subscriptions[ClipboardPasteSubscription].queue, "clipboard_paste_worker",
                          {RequestField::Text}, FailurePrefix);
}

void clipboard_clear_worker(std::stop_token stop, ServiceContext& context)
{
    run_unfinished_worker(stop, context.subscriptions[ClipboardClearSubscription].queue, "clipboard_clear_worker",
                          {RequestField::Tag}, FailurePrefix);
}

}  // namespace morva
