#pragma once
// Work on many items, a bounded number at once: `atOnce` workers each take the next item as soon
// as they finish one, so a slow item holds up one worker, never a whole round of them.

#include <cstddef>
#include <functional>

namespace seekmark {

// Runs `work(i)` for every i below `count`, at most `atOnce` at the same time, and returns when
// all have run. `work` is called from several threads; an exception it throws is thrown here
// once every worker has stopped (the items not yet taken are not run).
void RunAtMostAtOnce(std::size_t count, std::size_t atOnce,
                     const std::function<void(std::size_t)>& work);

} // namespace seekmark
