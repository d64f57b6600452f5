#pragma once
#include <string>

namespace menu {

enum class Task { Flash, Read, Verify };

// Whether a run that ended with status may have changed the drive's flash
// chip. Only a flash changes it, and only from its erase on: the ends
// before that point are those --history counts as stopped before any change.
bool MayHaveChanged(Task task, int status);

// What the run did, in a line or two, each ending with "\n"; a status
// above 128 is the signal that ended 73KV.
std::string OutcomeText(Task task, int status, const std::string& backup);

}  // namespace menu
