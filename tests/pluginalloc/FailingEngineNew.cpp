// The test program's global operator new and delete: every form, refusing what
// failing_new::Refuse names. Kept apart from the code that calls new, so that no call site
// sees the allocation and the release as a malloc and free pair.

#include "tests/pluginalloc/FailingEngineNew.h"

#include <cstddef>

namespace replaced_new {

bool Refuse(std::size_t, void* caller) {
    return failing_new::Refuse(caller);
}

void* Take(std::size_t size, std::size_t alignment) {
    return failing_new::Take(size, alignment);
}

}  // namespace replaced_new

#include "tests/base/ReplacedGlobalNew.h"
