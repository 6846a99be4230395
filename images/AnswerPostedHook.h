// Tests only: a pause on a background worker (a decode, a disk lookup) right after it has handed its
// answer to the main thread, while its work item still holds what it was given. A test uses it to let
// the main thread handle the answer and let go of everything first. The program never sets it.
#pragma once

#include <functional>
#include <string_view>

/// Runs `hook` (empty: nothing) on the worker after each decode or disk lookup has posted its answer,
/// with the worker's name ("web images decoding", "image cache lookups").
void setAnswerPostedHookForTesting(std::function<void(std::string_view worker)> hook);
/// Called by the workers; runs the hook if one is set.
void answerPostedOnWorker(std::string_view worker);
