/*
 * Lets a worker whose handling is not built yet still drain its queue one request at a time.
 * run_unfinished_worker gives run_worker_loop a handler that receives each field in the given
 * order, turns each into text through read_field and logs them joined by commas. Failures that
 * escape are logged with the given prefix.
 */
#include "services/unfinished_worker.h"

#include "services/service_log.h"
#include "services/worker_loop.h"

#include <fmt/format.h>

#include <vector>

namespace morva {

namespace {

std::string read_field(RequestReader& reader, RequestField field)
{
    // Numbers are written in decimal, so fields {Text, Int64} that receive "a.txt" and 42 log
    // "<worker> received: a.txt, 42".
    switch (field) {
    case RequestField::Text:
        return reader.text();
    case RequestField::Int64:
        return fmt::format("{}", reader.int64());
    case RequestField::Int32:
        return fmt::format("{}", reader.int32());
    case RequestField::Tag:
        return reader.tag();
    }
    return {};
}

}  // namespace

void run_unfinished_worker(std::stop_token stop, const rms::QueueRef& queue, std::string_view worker,
                           std::initializer_list<RequestField> request, std::string_view failurePrefix)
{
    const std::vector<RequestField> fields(request);
    run_worker_loop(
        stop, queue,
        [&](RequestReader& reader) {
            std::vector<std::string> values;
            for (const RequestField field : fields)
                values.push_back(read_field(reader, field));
            publish_log(fmt::format("{} received: {}", worker, fmt::join(values, ", ")));
        },
        log_failure_with(std::string(failurePrefix)));
}

}  // namespace morva
