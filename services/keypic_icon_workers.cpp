#include "services/keypic_icon_workers.h"

#include "services/unfinished_worker.h"

namespace morva {

namespace {

constexpr std::string_view FailurePrefix = "Exception-causing error: ";

}  // namespace

void keypic_decode_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "keypic_decode_worker", {RequestField::Text, RequestField::Text},
                          FailurePrefix);
}

void keypic_shrink_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "keypic_shrink_worker",
                          {RequestField::Text, RequestField::Text, RequestField::Int64, RequestField::Int32,
                           RequestField::Int32},
                          FailurePrefix);
}

void keypic_icon_worker(std::stop_token stop, const rms::QueueRef& queue)
{
    run_unfinished_worker(stop, queue, "keypic_icon_worker",
                          {RequestField::Text, RequestField::Text, RequestField::Int64}, FailurePrefix);
}

}  // namespace morva
