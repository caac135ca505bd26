#include "services/folder_workers.h"

#include "services/unfinished_worker.h"

namespace morva {

namespace {

constexpr std::string_view FailurePrefix = "ERROR: ";

}  // namespace

void folder_new_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "folder_new_worker", {RequestField::Text, RequestField::Text}, FailurePrefix);
}

void folder_open_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "folder_open_worker", {RequestField::Text}, FailurePrefix);
}

void unknown_delete_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "unknown_delete_worker", {RequestField::Text}, FailurePrefix);
}

}  // namespace morva
