#pragma once

#include <functional>
#include <string_view>

// Work that must end before the console can start (the first start on a
// store from before reading identities), on a thread of its own, while a
// window shows text and how much is done: the event loop runs meanwhile, so
// the window is drawn and answers. Returns once the work has ended, and
// throws what the work threw.
using ProgressReport = std::function<void(long long done, long long total)>;
void run_with_progress_window(std::string_view title, std::string_view text,
                              const std::function<void(const ProgressReport&)>& work);
