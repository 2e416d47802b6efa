/*
 * Copies the caller's texts into the record, which then no longer depends on their buffers;
 * described is set last, so a first call that throws leaves it false.
 */
#include "plugin_work_order.h"

namespace {

std::string text_or_empty(const char* text) {
    // Building a std::string from a null pointer is undefined.
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

void describe_work_order(PluginWorkOrder* work_order, const char* generator_name,
                         const char* generator_version, const char* work_order_id,
                         const char* parameters) {
    work_order->generator_name = text_or_empty(generator_name);
    work_order->generator_version = text_or_empty(generator_version);
    work_order->work_order_id = text_or_empty(work_order_id);
    work_order->parameters = text_or_empty(parameters);
    work_order->described = true;
}
