#include "core/formats/trace_output.h"

#include <stdexcept>

namespace tvr {

void TraceOutput::rewrite(std::uint64_t, std::string_view)
{
    throw std::runtime_error("This output cannot rewrite what it holds");
}

void TraceOutput::cut(std::uint64_t)
{
    throw std::runtime_error("This output cannot be cut back");
}

} // namespace tvr
