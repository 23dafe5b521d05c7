#pragma once
// Why an item couldn't be moved to the Trash, as the user reads it in the interface language.

#include "platform/Trash.h"

#include <string>

namespace tarvik::model {

// The sentence for failure, ending in the language's full stop: a trash folder or the folder
// that holds one named in its quotes, the system's reason in the interface language; a refusal
// of the caller's check as the caller worded it.
std::string trashFailureText(const platform::Trash::Failure& failure);

} // namespace tarvik::model
